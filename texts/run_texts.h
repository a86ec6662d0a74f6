// The words a check run is shown in by both front ends: the window's two labels while it goes
// on and its error boxes, which quorvel-check's status line and messages read as the window
// does. Below the front ends, where the texts of more than one of them live.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "check/progress_display.h"
#include "platform/text/language.h"

namespace texts {

// The file label while a file is checked: this, then the file's name without its folder.
inline constexpr const char* kFileBeginsText = check::Mark("Обрабатывается файл ");
// The status label while a file is checked: this, then the number of the last frame found.
inline constexpr const char* kFrameNumberText = check::Mark("Кадр номер ");
// The status label after each path, and so after a run until the next one.
inline constexpr const char* kPathEndsText = check::Mark("Готово");
// The caption of the box that tells a file could not be read.
inline constexpr char kInputFaultTitle[] = "Error";

inline std::string FileBeginsText(std::string_view file_name) {
  return std::string(check::Tr(kFileBeginsText)).append(file_name);
}

inline std::string FrameNumberText(std::int64_t frame_number) {
  return check::Tr(kFrameNumberText) + std::to_string(frame_number);
}

// The text of the box that tells a file could not be read.
inline const char* InputFaultText(check::InputFault fault) {
  switch (fault) {
    case check::InputFault::kNotOpened:
      return check::Tr("Не удалось открыть входной файл");
    case check::InputFault::kReadFailed:
      break;
  }
  return check::Tr("Ошибка чтения входного файла");
}

}  // namespace texts
