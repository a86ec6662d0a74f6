// --language, read ahead of the other options and again in its row of the table.
#include "cli/language_option.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>

#include "cli/console.h"
#include "platform/text/language.h"
#include "platform/text/text_encoding.h"
#include "settings/settings.h"

using check::Tr;

namespace cli {
namespace {

constexpr std::string_view kName = "--language";

// The value of the last --language in `args`, or nullopt.
std::optional<std::string> GivenLanguage(const std::vector<std::string>& args) {
  std::optional<std::string> given;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") break;
    if (arg == kName && i + 1 < args.size()) {
      given = args[++i];
    } else if (arg.starts_with("--language=")) {
      given = std::string(arg.substr(kName.size() + 1));
    }
  }
  return given;
}

std::string LanguageList() {
  std::string list;
  for (const std::string_view language : check::Languages()) {
    list.append(list.empty() ? "" : ", ").append(language);
  }
  return list;
}

}  // namespace

void SpeakChosenLanguage(const std::vector<std::string>& args, const std::string& settings_dir) {
  const std::optional<std::string> given = GivenLanguage(args);
  if (given && check::SetLanguage(*given)) return;
  check::SetLanguage(settings::LoadLanguage(settings_dir));
}

Option LanguageOption(std::function<void(std::string_view message)> wrong) {
  return {{kName},
          Tr("ЯЗЫК"),
          Tr("язык сообщений, справки и отчёта: ru или en (по умолчанию -\n"
             "как language= в файле настроек, а без него ru)"),
          [wrong = std::move(wrong)](std::string_view, std::string value) {
            if (check::KnownLanguage(value)) return;
            wrong(fmt::format(fmt::runtime(Tr("неизвестный язык {} (есть: {})")),
                              check::TerminalText(value), LanguageList()));
          },
          Tr("нужен язык")};
}

}  // namespace cli
