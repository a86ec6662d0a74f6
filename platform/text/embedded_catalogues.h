// The catalogues built into the programs: each po/<language>.po compiled by msgfmt at build
// time and written into a generated source as bytes, so that no installed file is needed.
#pragma once

#include <span>
#include <string_view>

namespace check {

struct EmbeddedCatalogue {
  std::string_view language;  // "en"
  std::span<const unsigned char> mo;
};

// In the languages' names' order.
std::span<const EmbeddedCatalogue> EmbeddedCatalogues();

}  // namespace check
