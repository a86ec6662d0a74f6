// UTF-8 (WTF-8 for file names) to UTF-16 and back.
#include "platform/text/utf16.h"

#include <cstdint>
#include <optional>

#include "platform/text/utf8.h"

namespace check {
namespace {

// Both directions work one character at a time and keep unpaired surrogates, so that a UTF-16 name
// holding one survives the trip to UTF-8 and back. Only bytes that don't decode are lost, each
// replaced by kReplacement.
constexpr char16_t kReplacement = 0xFFFD;

void PutUnit(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // U+1F600 leaves 0xF600 here: its upper bits 0x3D give 0xD83D, its lower ten 0x200 give
    // 0xDE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::optional<char32_t> c = DecodeUtf8(utf8, pos, Surrogates::kKept);
    if (!c) {
      out.push_back(kReplacement);
      ++pos;
      continue;
    }
    PutUnit(out, *c);  // a surrogate in three bytes stays one unit
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  // Three bytes per unit is the upper bound: a surrogate pair makes four bytes from two units.
  out.reserve(utf16.size() * 3);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // ++i consumes the low half too. A surrogate without its partner skips this and is written
      // below as three bytes, 0xD800 as ED A0 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | c >> 18));
      out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace check
