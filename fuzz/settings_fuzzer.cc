// Fuzz target for the settings file's text rules: the profile integer parser and the INI
// reading and line-preserving writing, over arbitrary file text.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "settings/settings.h"

namespace {

// Names as the program and users spell them, and values it writes or users type.
constexpr std::string_view kSections[] = {"common", "COMMON", "other", "x"};
// Neighbours in the list are different names, for the untouched-neighbour check.
constexpr std::string_view kKeys[] = {"includenormal", "Detailed", "IncludeNormal", "filesize",
                                      "k"};
constexpr std::string_view kValues[] = {"0", "1", "-1", "$FF", "abc", "0x7fffffff"};

template <typename T, std::size_t N>
const T& Pick(const T (&list)[N], std::size_t index) {
  return list[index % N];
}

void CheckIntegers(std::string_view text, std::uint32_t bits) {
  int ignored = 0;
  settings::ParseProfileInt(text, ignored);
  const auto v = static_cast<std::int32_t>(bits);
  int parsed = 0;
  FUZZ_REQUIRE(settings::ParseProfileInt(std::to_string(v), parsed) && parsed == v);
  char hex[16];
  std::snprintf(hex, sizeof hex, "$%X", bits);
  FUZZ_REQUIRE(settings::ParseProfileInt(hex, parsed) && parsed == v);
  std::snprintf(hex, sizeof hex, "0x%x", bits);
  FUZZ_REQUIRE(settings::ParseProfileInt(hex, parsed) && parsed == v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string_view section = Pick(kSections, data[0]);
  const std::string_view key = Pick(kKeys, data[1]);
  const std::string_view other_key = Pick(kKeys, data[1] % std::size(kKeys) + 1);
  const std::string_view value = Pick(kValues, data[2]);
  const std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);
  CheckIntegers(text,
                static_cast<std::uint32_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3]);

  const std::string before = settings::ReadProfileString(text, section, key);
  FUZZ_REQUIRE(before.find('\n') == std::string::npos);

  const std::string after = settings::WriteProfileString(text, section, key, value);
  // What was written reads back, a second write changes nothing, and a neighbour keeps its
  // value.
  FUZZ_REQUIRE(settings::ReadProfileString(after, section, key) == value);
  FUZZ_REQUIRE(settings::WriteProfileString(after, section, key, value) == after);
  FUZZ_REQUIRE(settings::ReadProfileString(after, section, other_key) ==
               settings::ReadProfileString(text, section, other_key));
  FUZZ_REQUIRE(settings::ReadProfileString(after, "elsewhere", key) ==
               settings::ReadProfileString(text, "elsewhere", key));
  return 0;
}
