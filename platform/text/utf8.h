// The one UTF-8 decoder, under the report's Windows-1251, the terminal's escapes and the
// Windows API's UTF-16 alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace check {

// Whether a surrogate written on its own in three bytes is a code point: so in WTF-8, the form
// file names travel in on Windows, where a name may hold a lone surrogate; not in UTF-8.
enum class Surrogates { kRefused, kKept };

// Decodes the code point at `pos` and advances past it; nullopt, `pos` left where it was, for
// an ill-formed sequence (a stray or missing continuation byte, an overlong form, a value above
// U+10FFFF, a surrogate unless kept, a sequence cut short by the end).
inline std::optional<char32_t> DecodeUtf8(std::string_view s, std::size_t& pos,
                                          Surrogates surrogates = Surrogates::kRefused) {
  const auto lead = static_cast<std::uint8_t>(s[pos]);
  std::size_t extra = 0;
  char32_t c = lead;
  if (lead < 0x80) {
    ++pos;
    return c;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (pos + extra >= s.size()) return std::nullopt;
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<std::uint8_t>(s[pos + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
  if (c < kMinimum[extra] || c > 0x10FFFF) return std::nullopt;
  if (surrogate && surrogates == Surrogates::kRefused) return std::nullopt;
  pos += extra + 1;
  return c;
}

}  // namespace check
