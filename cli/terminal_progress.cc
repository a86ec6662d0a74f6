// Progress and messages of quorvel-check on standard error.
#include "cli/terminal_progress.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "check/report/report_lines.h"
#include "cli/console.h"
#include "platform/text/language.h"
#include "platform/text/text_encoding.h"
#include "texts/run_texts.h"

using check::Tr;

namespace cli {
namespace {

// Redrawing on every window would cost more than checking it.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Why a path that is no regular file was left alone: the OS's own reason when it could not
// look at the path (or list the folder), else what the path names.
std::string WhyNotAFile(check::FileKind kind, std::error_code os_error) {
  return os_error ? os_error.message() : std::string(check::NotAFileWords(kind));
}

}  // namespace

void TerminalProgress::SetCurrentFileText(std::string_view text) {
  file_ = check::TerminalText(text);
  last_draw_ = {};  // a new file is shown at once
}

void TerminalProgress::SetStatusText(std::string_view text) { status_ = text; }

void TerminalProgress::ShowProgress(bool visible) {
  visible_ = visible;
  if (!visible) Clear();
}

void TerminalProgress::SetProgress(std::int64_t percent) {
  percent_ = std::clamp<std::int64_t>(percent, 0, 100);
}

void TerminalProgress::HandlePendingEvents() {
  if (!show_progress_ || !visible_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  Draw();
}

void TerminalProgress::Draw() {
  PrintError("\r\033[K{}  {}  {}%", file_, status_, percent_);
  line_shown_ = true;
}

void TerminalProgress::Clear() {
  if (!line_shown_) return;
  PrintError("\r\033[K");
  line_shown_ = false;
}

void TerminalProgress::FileBegins(std::string_view file_name) {
  SetCurrentFileText(texts::FileBeginsText(file_name));
}

void TerminalProgress::FrameReached(std::int64_t frame_number) {
  SetStatusText(texts::FrameNumberText(frame_number));
}

void TerminalProgress::PathEnds() {
  SetStatusText(Tr(texts::kPathEndsText));
  SetCurrentFileText("");
}

void TerminalProgress::ShowError(check::InputFault fault, std::string_view path,
                                 std::error_code os_error) {
  Clear();
  const char* text = texts::InputFaultText(fault);
  const std::string shown = check::TerminalText(path);
  if (os_error) {
    PrintError("quorvel-check: {}: {} ({})\n", text, shown, os_error.message());
  } else {
    PrintError("quorvel-check: {}: {}\n", text, shown);
  }
}

void TerminalProgress::NoteNotAFile(std::string_view path, check::FileKind kind,
                                    std::error_code os_error) {
  Clear();
  PrintError(fmt::runtime(Tr("quorvel-check: предупреждение: {}: {}; файл не проверен\n")),
             check::TerminalText(path), WhyNotAFile(kind, os_error));
}

void TerminalProgress::NoteNoFrames(std::string_view path) {
  Clear();
  PrintError(fmt::runtime(Tr("quorvel-check: предупреждение: {}: {}\n")), check::TerminalText(path),
             Tr(check::kNoFramesText));
}

void TerminalProgress::NoteUnchecked(std::string_view path, std::string_view what) {
  Clear();
  PrintError(fmt::runtime(Tr("quorvel-check: предупреждение: {}: {}\n")), check::TerminalText(path),
             what);
}

}  // namespace cli
