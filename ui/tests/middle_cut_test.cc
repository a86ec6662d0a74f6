// The cut of a caption too wide for its label, measured by a fake in which every UTF-16 unit is
// one pixel wide.
#include "ui/middle_cut.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int UnitsWide(const std::u16string& text) { return static_cast<int>(text.size()); }

TEST(FitInTheMiddle, KeepsAsMuchOfBothEndsAsFits) {
  const struct {
    const char* what;
    std::u16string text;
    int width;
    std::u16string shown;
  } cases[] = {
      {"a text that fits is shown whole", u"abcdef", 6, u"abcdef"},
      {"one unit too wide: the middle gives way to the ellipsis", u"abcdef", 5, u"ab…ef"},
      {"an odd number kept: the extra one from the start", u"abcdef", 4, u"ab…f"},
      {"no room at all: the ellipsis alone", u"abcdef", 0, u"…"},
      {"a character of two units at the start's end is never split", u"ab\U0001F600cdef", 6,
       u"ab…def"},
      {"nor at the end's start", u"abcd\U0001F600ef", 6, u"abc…ef"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::FitInTheMiddle(c.text, c.width, UnitsWide), c.shown) << c.what;
  }
}

}  // namespace
