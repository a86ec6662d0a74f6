// settings.ini: a small INI reader and line-preserving writer, and the options on top of it.
// Written here rather than taken from a library because the libraries at hand either only read
// or rewrite the whole file from their own model, losing the user's comments, spacing and line
// ends, while this file must come back exactly as it was apart from the lines we own.
#include "settings/settings.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/os/paths.h"
#include "platform/os/whole_file.h"
#include "platform/text/language.h"
#include "scan/recording.h"

namespace settings {
namespace {

constexpr std::string_view kFileName = "settings.ini";
constexpr std::string_view kSection = "common";
constexpr std::string_view kIncludeNormal = "includenormal";
constexpr std::string_view kDetailed = "detailed";
constexpr std::string_view kFileSize = "filesize";
constexpr std::string_view kAllFormats = "allformats";
constexpr std::string_view kLanguage = "language";

// A CR counts as a blank too: a file cut before its last LF leaves one at the very end.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// One line of the file. `content` excludes the line end; `end` is the offset just past it.
struct Line {
  std::size_t begin;
  std::size_t content_end;
  std::size_t end;

  std::string_view ContentIn(std::string_view text) const {
    return text.substr(begin, content_end - begin);
  }
};

enum class LineKind { kSection, kKey, kOther };

struct Parsed {
  LineKind kind = LineKind::kOther;
  std::string_view name;     // section or key name, trimmed
  std::size_t value_at = 0;  // for a key: offset in the line's content just past the '='
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  // A UTF-8 byte-order mark some editors put first is not part of the first line's text.
  if (text.starts_with("\xEF\xBB\xBF")) begin = 3;
  while (begin < text.size()) {
    const std::size_t newline = text.find('\n', begin);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    std::size_t content_end = newline == std::string_view::npos ? text.size() : newline;
    if (newline != std::string_view::npos && content_end > begin && text[content_end - 1] == '\r') {
      --content_end;
    }
    lines.push_back({begin, content_end, end});
    begin = end;
  }
  return lines;
}

Parsed ParseLine(std::string_view content) {
  Parsed parsed;
  const std::string_view trimmed = Trim(content);
  if (trimmed.starts_with('[')) {
    std::string_view name = trimmed.substr(1);
    name = name.substr(0, name.find(']'));
    parsed.kind = LineKind::kSection;
    parsed.name = Trim(name);
  } else if (!trimmed.starts_with(';')) {
    const std::size_t equals = content.find('=');
    if (equals != std::string_view::npos) {
      parsed.kind = LineKind::kKey;
      parsed.name = Trim(content.substr(0, equals));
      parsed.value_at = equals + 1;
    }
  }
  return parsed;
}

// Where a section lies: its header line and the first line after it that is not its own.
struct SectionSpan {
  std::size_t header;
  std::size_t end;
};

std::optional<SectionSpan> FindSection(std::string_view text, const std::vector<Line>& lines,
                                       std::string_view section) {
  std::optional<SectionSpan> found;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view content = lines[i].ContentIn(text);
    const Parsed parsed = ParseLine(content);
    if (parsed.kind != LineKind::kSection) continue;
    if (found) {
      found->end = i;
      return found;
    }
    if (SameName(parsed.name, section)) found = SectionSpan{i, lines.size()};
  }
  return found;
}

// Ends `out`'s last line if it has no LF yet: a lone CR there is completed, not doubled.
void EndLastLine(std::string& out, std::string_view eol) {
  if (out.empty() || out.back() == '\n') return;
  out.append(out.back() == '\r' ? "\n" : eol);
}

std::string_view LineEndOf(std::string_view text) {
  const std::size_t newline = text.find('\n');
  if (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') return "\r\n";
  return "\n";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

WriteError::WriteError(const std::string& path, std::error_code os_error)
    : FileError("Unable to write to " + path, path, os_error, Reason::kHidden) {}

std::string SettingsPath(const std::string& dir) { return check::os::JoinPath(dir, kFileName); }

bool ParseProfileInt(std::string_view text, int& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    i += 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  const std::string_view digits = text.substr(i);
  if (digits.empty()) return false;

  if (hex) {
    if (digits.size() > 8) return false;
    std::uint32_t bits = 0;
    for (const char c : digits) {
      const int digit = HexDigit(c);
      if (digit < 0) return false;
      bits = bits << 4 | static_cast<std::uint32_t>(digit);
    }
    // All 32 bits count, so $FFFFFFFF is -1; a sign negates modulo 2^32.
    if (negative) bits = 0u - bits;
    value = static_cast<std::int32_t>(bits);
    return true;
  }

  std::int64_t magnitude = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > std::int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) magnitude = -magnitude;
  if (magnitude > INT32_MAX) return false;
  value = static_cast<int>(magnitude);
  return true;
}

std::string ReadProfileString(std::string_view text, std::string_view section,
                              std::string_view key) {
  const std::vector<Line> lines = SplitLines(text);
  const std::optional<SectionSpan> span = FindSection(text, lines, section);
  if (!span) return {};
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    const std::string_view content = lines[i].ContentIn(text);
    const Parsed parsed = ParseLine(content);
    if (parsed.kind != LineKind::kKey || !SameName(parsed.name, key)) continue;
    std::string_view value = Trim(content.substr(parsed.value_at));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return {};
}

std::string WriteProfileString(std::string_view text, std::string_view section,
                               std::string_view key, std::string_view value) {
  const std::vector<Line> lines = SplitLines(text);
  const std::string_view eol = LineEndOf(text);
  const std::string entry = std::string(key).append("=").append(value);
  std::string out;
  out.reserve(text.size() + entry.size() + section.size() + 8);

  const std::optional<SectionSpan> span = FindSection(text, lines, section);
  if (!span) {
    out.append(text);
    EndLastLine(out, eol);
    // A blank line keeps the new section apart from whatever the user had last.
    if (!lines.empty() && !Trim(lines.back().ContentIn(text)).empty()) {
      out.append(eol);
    }
    return out.append("[").append(section).append("]").append(eol).append(entry).append(eol);
  }

  std::size_t insert_after = span->header;  // the section's last entry, or its header
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    const std::string_view content = lines[i].ContentIn(text);
    const Parsed parsed = ParseLine(content);
    if (parsed.kind != LineKind::kKey) continue;
    if (SameName(parsed.name, key)) {
      // Keep the key as the user spelled it and any blanks after '='; replace the value only.
      std::size_t value_at = parsed.value_at;
      while (value_at < content.size() && IsBlank(content[value_at])) ++value_at;
      const std::size_t cut = lines[i].begin + value_at;
      return out.append(text.substr(0, cut))
          .append(value)
          .append(text.substr(lines[i].content_end));
    }
    insert_after = i;
  }

  const Line& anchor = lines[insert_after];
  out.append(text.substr(0, anchor.end));
  EndLastLine(out, eol);  // the anchor may be the file's last line, without an end
  out.append(entry).append(eol);
  return out.append(text.substr(anchor.end));
}

check::CheckOptions LoadOptions(const std::string& dir) {
  std::error_code os_error;
  const std::string text =
      check::os::ReadWhole(SettingsPath(dir), kMaxFileSize, os_error).value_or(std::string());
  const auto option = [&](std::string_view key, bool default_value) {
    int value = 0;
    if (!ParseProfileInt(ReadProfileString(text, kSection, key), value)) return default_value;
    return value != 0;
  };
  check::CheckOptions options;
  options.include_clean = option(kIncludeNormal, false);
  options.detailed = option(kDetailed, true);
  options.duration = option(kFileSize, false);
  options.all_formats = option(kAllFormats, false);
  return options;
}

std::string LoadLanguage(const std::string& dir) {
  std::error_code os_error;
  const std::string text =
      check::os::ReadWhole(SettingsPath(dir), kMaxFileSize, os_error).value_or(std::string());
  std::string language = ReadProfileString(text, kSection, kLanguage);
  return check::KnownLanguage(language) ? language : std::string(check::kRussian);
}

void SaveOptions(const std::string& dir, const check::CheckOptions& options,
                 std::string_view language) {
  const std::string path = SettingsPath(dir);
  // An installed program's settings folder does not exist before its first save.
  std::error_code os_error = check::os::CreateFolders(dir);
  if (os_error) throw WriteError(path, os_error);
  const std::optional<std::string> old_text = check::os::ReadWhole(path, kMaxFileSize, os_error);
  if (os_error) throw WriteError(path, os_error);
  // A recording saved under the settings' name is never overwritten by them.
  if (old_text && check::HoldsDvFrames(path)) {
    throw WriteError(path, std::make_error_code(std::errc::file_exists));
  }

  std::string text = old_text.value_or(std::string());
  text = WriteProfileString(text, kSection, kIncludeNormal, options.include_clean ? "1" : "0");
  text = WriteProfileString(text, kSection, kDetailed, options.detailed ? "1" : "0");
  text = WriteProfileString(text, kSection, kFileSize, options.duration ? "1" : "0");
  // Written where it is on or was there: a file that never named it keeps its three keys.
  if (options.all_formats || !ReadProfileString(text, kSection, kAllFormats).empty()) {
    text = WriteProfileString(text, kSection, kAllFormats, options.all_formats ? "1" : "0");
  }
  if (!language.empty() &&
      (language != check::kRussian || !ReadProfileString(text, kSection, kLanguage).empty())) {
    text = WriteProfileString(text, kSection, kLanguage, language);
  }

  os_error = check::os::ReplaceWhole(path, text, old_text.has_value());
  if (os_error) throw WriteError(path, os_error);
}

}  // namespace settings
