// A compiled translation catalogue (GNU gettext's .mo, as msgfmt writes it) read in place: its
// translations by their Russian originals, and the plural form its header's rule picks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace check {

class Catalogue {
 public:
  // Reads `mo`, which must outlive the catalogue: the texts found are views into it. Bytes
  // that are no .mo of either byte order, or whose tables point outside them, give an empty
  // catalogue, which translates nothing.
  explicit Catalogue(std::span<const unsigned char> mo);

  // The translation of `original`; nullopt when the catalogue has none (or an empty one).
  std::optional<std::string_view> Find(std::string_view original) const;
  // The form for `n` of the entry whose singular and plural originals are these, by the
  // catalogue's Plural-Forms rule (n != 1 without one); nullopt when there is none.
  std::optional<std::string_view> FindPlural(std::string_view singular, std::string_view plural,
                                             std::uint64_t n) const;

  // An original and its translation; a plural entry's are its forms, a NUL between each.
  struct Entry {
    std::string_view original;
    std::string_view translation;
  };
  // Every entry but the header, in the originals' order.
  std::span<const Entry> Entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::optional<std::string_view> Translation(std::string_view key) const;

  std::vector<Entry> entries_;  // sorted by original
  std::string plural_rule_ = "n != 1";
};

// The value of a Plural-Forms rule (a C expression of n: ?:, ||, &&, comparisons, + - * / %,
// !, parentheses) for `n`; nullopt when `rule` is no such expression. A division by zero gives
// 0.
std::optional<std::uint64_t> PluralIndex(std::string_view rule, std::uint64_t n);

}  // namespace check
