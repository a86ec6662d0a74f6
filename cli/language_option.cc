// --language, read ahead of the other options and again in its row of the table.
#include "cli/language_option.h"

#include <fmt/format.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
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

// The option's help in the language spoken, naming the languages there are. Kept for the
// program's whole run, as a table's texts are: one text a language.
std::string_view LanguageHelp() {
  static std::map<std::string, std::string, std::less<>> helps;
  const std::string_view spoken = check::CurrentLanguage();
  auto it = helps.find(spoken);
  if (it == helps.end()) {
    std::string help =
        fmt::format(fmt::runtime(Tr("язык сообщений, справки и отчёта: {} (по умолчанию -\n"
                                    "как language= в файле настроек, а без него ru)")),
                    LanguageList());
    it = helps.emplace(std::string(spoken), std::move(help)).first;
  }
  return it->second;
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
          LanguageHelp(),
          [wrong = std::move(wrong)](std::string_view, std::string value) {
            if (check::KnownLanguage(value)) return;
            wrong(fmt::format(fmt::runtime(Tr("неизвестный язык {} (есть: {})")),
                              check::TerminalText(value), LanguageList()));
          },
          Tr("нужен язык")};
}

}  // namespace cli
