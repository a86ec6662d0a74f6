// The painter made by the pictures' module, loaded once, with the first painter asked for, from
// the places painter.h names.
#include <array>
#include <system_error>

#include "pictures/painter.h"
#include "platform/file_kind.h"
#include "platform/os/file.h"
#include "platform/os/module.h"
#include "platform/os/paths.h"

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
    return {nullptr, {}, std::string("модуль изображений не найден: ") + error.what()};
  }
  for (const std::string& place : places) {
    std::error_code error;
    if (check::os::KindOf(place, error) != check::FileKind::kRegularFile) continue;
    Module module{nullptr, place, {}};
    void* loaded = check::os::LoadModule(place, module.why);
    if (loaded == nullptr) {
      module.why = "модуль изображений не загружен: " + module.why;
      return module;
    }
    module.entry = reinterpret_cast<PainterEntry>(check::os::ModuleFunction(loaded, kPainterEntry));
    if (module.entry == nullptr) {
      module.why = "модуль изображений " + place + " без входа " + kPainterEntry;
    }
    return module;
  }
  return {nullptr, {}, "модуль изображений не найден: нет ни " + places[0] + ", ни " + places[1]};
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
    refusal = "модуль изображений " + module.path + ": " + text.data();
  }
  if (why != nullptr) *why = refusal;
  return nullptr;
}

}  // namespace pictures
