// Progress and messages of quorvel-check on standard error.
#include "cli/terminal_progress.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

namespace cli {
namespace {

// Redrawing on every window would cost more than checking it.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

void TerminalProgress::SetCurrentFileText(std::string_view text) {
  file_ = text;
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
  fmt::print(stderr, "\r\033[K{}  {}  {}%", file_, status_, percent_);
  std::fflush(stderr);
  line_shown_ = true;
}

void TerminalProgress::Clear() {
  if (!line_shown_) return;
  fmt::print(stderr, "\r\033[K");
  std::fflush(stderr);
  line_shown_ = false;
}

void TerminalProgress::ShowError(std::string_view text, std::string_view path,
                                 std::error_code os_error) {
  Clear();
  if (os_error) {
    fmt::print(stderr, "quorvel-check: {}: {} ({})\n", text, path, os_error.message());
  } else {
    fmt::print(stderr, "quorvel-check: {}: {}\n", text, path);
  }
}

void TerminalProgress::NoteNotAFile(std::string_view path) {
  Clear();
  fmt::print(stderr,
             "quorvel-check: предупреждение: {}: не обычный файл (его нет, или это папка, канал "
             "или устройство); файл не проверен\n",
             path);
}

}  // namespace cli
