// UTF-8 to UTF-16 and back, as file names travel to the Windows API and back from it.
#include "platform/text/utf16.h"

#include <gtest/gtest.h>

namespace {

// Each row is converted in both directions, so its two strings must be exact counterparts. A lone
// surrogate is kept as its own three-byte sequence, ED A0 80 for D800, and not replaced, so such a
// name survives the round trip.
TEST(Utf16, ConversionBothWays) {
  const struct {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"ASCII", "C:\\v\\a b.dv", u"C:\\v\\a b.dv"},
      {"Cyrillic", "Плёнка", u"Плёнка"},
      {"outside the basic plane: a surrogate pair", "\xF0\x9F\x8E\xA5", u"\U0001F3A5"},
      {"a lone high surrogate, which Windows names may hold", "a\xED\xA0\x80z", u"a\xD800z"},
      {"a lone low surrogate", "\xED\xBF\xBF", u"\xDFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check::Utf8ToUtf16(c.utf8), c.utf16) << c.what;
    EXPECT_EQ(check::Utf16ToUtf8(c.utf16), c.utf8) << c.what;
  }
}

// Checked one way only, since U+FFFD cannot turn back into the bytes it replaced. In these rows
// each rejected byte gives its own U+FFFD: F4 90 80 80 yields four.
TEST(Utf16, IllFormedUtf8BecomesReplacementCharacters) {
  const struct {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"a Latin-1 byte", "caf\xE9", u"caf\xFFFD"},
      {"a sequence cut short", "a\xD0", u"a\xFFFD"},
      {"an overlong form", "\xC0\xAF", u"\xFFFD\xFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(check::Utf8ToUtf16(c.utf8), c.utf16) << c.what;
}

}  // namespace
