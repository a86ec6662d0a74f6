// UTF-8 to Windows-1251 conversion, and the escaping of names for a terminal.
#include "platform/text/text_encoding.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <optional>

#include "platform/os/paths.h"
#include "platform/text/utf8.h"

namespace check {
namespace {

// Unicode code point of each Windows-1251 byte 0x80 ... 0xFF (0 where the byte is unassigned).
constexpr std::array<char32_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// A character's place in the table gives its byte: U+0410 stands at index 64, so it becomes 0x80 +
// 64 = 0xC0. The table's 0 for the unassigned byte can't match, because code points below 0x80
// have already returned.
char ToCp1251(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  for (std::size_t i = 0; i < kCp1251High.size(); ++i) {
    if (kCp1251High[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// kNamed holds two characters per escape, so 0x0A takes the pair at (0x0A - 0x07) * 2 = 6, which
// is \n. Other bytes get exactly two hex digits, so the escape's end is clear whatever follows.
void PutEscaped(std::string& out, std::uint8_t byte) {
  static constexpr std::string_view kNamed = R"(\a\b\t\n\v\f\r)";  // for 0x07 ... 0x0D
  if (byte >= 0x07 && byte <= 0x0D) {
    out.append(kNamed.substr((byte - 0x07) * 2, 2));
  } else {
    out.append(fmt::format("\\x{:02x}", byte));
  }
}

}  // namespace

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::optional<char32_t> c = DecodeUtf8(utf8, pos);
    // One bad sequence gives up the whole conversion: what was converted so far is dropped, so the
    // result never mixes two encodings.
    if (!c) return std::string(utf8);
    out.push_back(ToCp1251(*c));
  }
  return out;
}

std::string TerminalText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    // DecodeUtf8 moves pos past the character, so its first byte is kept for copying or escaping
    // it whole.
    const std::size_t start = pos;
    const std::optional<char32_t> c = DecodeUtf8(utf8, pos);
    if (!c) {
      // Only one byte is escaped before decoding is tried again at the next, so valid text after a
      // bad byte is kept.
      PutEscaped(out, static_cast<std::uint8_t>(utf8[pos++]));
    } else if (IsControl(*c) || (*c >= 0x80 && *c <= 0x9F)) {
      // A C1 control takes two bytes in UTF-8, so U+009B comes out as \xc2\x9b.
      for (std::size_t i = start; i < pos; ++i) PutEscaped(out, static_cast<std::uint8_t>(utf8[i]));
    } else if (*c == '\\' && os::kPathSeparator != '\\') {
      out.append("\\\\");
    } else {
      out.append(utf8.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace check
