// The painter made by the pictures' module, loaded once, with the first painter asked for, from
// the places painter.h names.
#include <array>
#include <system_error>

#include "pictures/painter.h"
#include "platform/file_kind.h"
#include "platform/os/file.h"
#include "platform/os/module.h"
#include "platform/os/paths.h"
#include "platform/text/language.h"

using check::Tr;

namespace pictures {
namespace {

// The module's entry point and its path, or why there is none.
struct Module {
  PainterEntry entry = nullptr;
  std::string path;
  std::string why;
};

// The places to look, in order, from the folder of the executable's real path.
std::array<std::string, 2> PlacesFrom(const std::string& program_dir) {
  std::string installed = QUORVEL_PICTURES_DIR;  // the libdir's folder, of the prefix or absolute
  if (!installed.starts_with('/')) {
    const std::size_t slash = program_dir.rfind('/');
    installed = program_dir.substr(0, slash == std::string::npos ? 0 : slash) + "/" + installed;
  }
  return {check::os::JoinPath(program_dir, kModuleName),
          check::os::JoinPath(installed, kModuleName)};
}

Module Load() {
  std::array<std::string, 2> places;
  try {
    places = PlacesFrom(check::os::ProgramDir());
  } catch (const std::system_error& error) {
    return {nullptr, {}, std::string(Tr("модуль изображений не найден: ")) + error.what()};
  }
  for (const std::string& place : places) {
    std::error_code error;
    if (check::os::KindOf(place, error) != check::FileKind::kRegularFile) continue;
    Module module{nullptr, place, {}};
    void* loaded = check::os::LoadModule(place, module.why);
    if (loaded == nullptr) {
      module.why = Tr("модуль изображений не загружен: ") + module.why;
      return module;
    }
    module.entry = reinterpret_cast<PainterEntry>(check::os::ModuleFunction(loaded, kPainterEntry));
    if (module.entry == nullptr) {
      module.why = Tr("модуль изображений ") + place + Tr(" без входа ") + kPainterEntry;
    }
    return module;
  }
  return {nullptr,
          {},
          Tr("модуль изображений не найден: нет ни ") + places[0] + Tr(", ни ") + places[1]};
}

// The words of module.cc's refusals in the language spoken; another interface's refusal by
// its two parts around the numbers.
std::string RefusalText(const std::string& text) {
  const std::string_view other = check::Mark("другой версии: интерфейс модуля ");
  const std::string_view needs = check::Mark(", а программе нужен ");
  const std::size_t middle = text.find(needs);
  if (text.starts_with(other) && middle != std::string::npos) {
    return Tr(other.data()) + text.substr(other.size(), middle - other.size()) + Tr(needs.data()) +
           text.substr(middle + needs.size());
  }
  return Tr(text.c_str());
}

}  // namespace

bool CanDrawPictures() { return true; }

std::unique_ptr<FramePainter> MakePainter(std::string* why) {
  static const Module module = Load();
  std::string refusal = module.why;
  if (module.entry != nullptr) {
    std::array<char, 512> text{};
    void* made = module.entry(kPainterInterface, text.data(), text.size());
    if (made != nullptr) return std::unique_ptr<FramePainter>(static_cast<FramePainter*>(made));
    // The module's refusal in its own words, translated where they are this version's: one of
    // another version may say anything.
    refusal = Tr("модуль изображений ") + module.path + ": " + RefusalText(text.data());
  }
  if (why != nullptr) *why = refusal;
  return nullptr;
}

}  // namespace pictures
