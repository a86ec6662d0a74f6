// Reading a .mo in place, and the Plural-Forms rule's small C expression evaluated as parsed:
// a rule is a few dozen characters, read only for the few plural texts of a run.
#include "platform/text/catalogue.h"

#include <algorithm>
#include <cstring>

namespace check {
namespace {

// The constructor checks the catalogue's bytes once and builds an index; lookups afterwards only
// search it. Words makes the checked reads, the entry with an empty original supplies the plural
// rule, and the others go into a sorted vector. Find and FindPlural both use Translation's binary
// search, and FindPlural then runs a new Rule over the stored rule text and steps through the
// forms to the index it yields.
constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kMagicSwapped = 0xde120495;

// The bytes as 32-bit words of the file's byte order.
class Words {
 public:
  explicit Words(std::span<const unsigned char> bytes) : bytes_(bytes) {
    // swapped_ is still false during this read, so the magic is compared as stored; later reads
    // swap where needed. The size test keeps At from reading past shorter input.
    swapped_ = bytes.size() >= 4 && At(0) == kMagicSwapped;
  }
  bool Fits(std::uint64_t offset, std::uint64_t size) const {
    // The offset is tested first so that the subtraction can't wrap, as a sum of offset and size
    // could.
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  std::uint32_t At(std::size_t offset) const {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes_.data() + offset, 4);
    if (swapped_) word = __builtin_bswap32(word);
    return word;
  }
  // The string whose length and offset stand at `slot`; nullopt when outside the bytes.
  std::optional<std::string_view> String(std::size_t slot) const {
    if (!Fits(slot, 8)) return std::nullopt;
    // The NUL is added to the length in 64 bits below: in 32 bits, 0xFFFFFFFF plus one would be 0
    // and seem to fit.
    const std::uint32_t length = At(slot);
    const std::uint32_t offset = At(slot + 4);
    // Each string ends in a NUL, which the texts handed on as C strings keep.
    if (!Fits(offset, std::uint64_t{length} + 1) || bytes_[offset + length] != 0) {
      return std::nullopt;
    }
    return std::string_view(reinterpret_cast<const char*>(bytes_.data()) + offset, length);
  }

 private:
  std::span<const unsigned char> bytes_;
  bool swapped_ = false;
};

// The rule after "plural=" in a catalogue's header, up to its ";".
std::optional<std::string> HeaderPluralRule(std::string_view header) {
  const std::size_t line = header.find("Plural-Forms:");
  if (line == std::string_view::npos) return std::nullopt;
  // "nplurals=" isn't matched, having an "s" before its "=": "Plural-Forms: nplurals=2; plural=n
  // != 1;" gives "n != 1".
  const std::size_t start = header.find("plural=", line);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t end = header.find_first_of(";\n", start);
  return std::string(
      header.substr(start + 7, end == std::string_view::npos ? end : end - start - 7));
}

// A recursive-descent evaluator of the rule, in C's precedence.
class Rule {
 public:
  Rule(std::string_view text, std::uint64_t n) : text_(text), n_(n) {}

  // A syntax error only clears ok_ and parsing goes on, so the verdict is read here, along with
  // the test that no text is left: "n 1" fails on pos_. Since pos_ isn't reset, a Rule gives one
  // value only.
  std::optional<std::uint64_t> Value() {
    const std::uint64_t value = Conditional();
    Blanks();
    if (!ok_ || pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void Blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool Take(std::string_view token) {
    Blanks();
    if (text_.substr(pos_, token.size()) != token) return false;
    // "<" is not the start of "<=", nor "!" of "!=", nor "=" and "|", "&" halves.
    if (token.size() == 1 && pos_ + 1 < text_.size() && text_[pos_ + 1] == '=' &&
        (token == "<" || token == ">" || token == "!")) {
      return false;
    }
    pos_ += token.size();
    return true;
  }
  std::uint64_t Conditional() {
    const std::uint64_t condition = Or();
    if (!Take("?")) return condition;
    const std::uint64_t then = Conditional();
    if (!Take(":")) ok_ = false;
    // Both branches are parsed and computed whatever the condition, since parsing is what moves
    // pos_ on.
    const std::uint64_t otherwise = Conditional();
    return condition ? then : otherwise;
  }
  std::uint64_t Or() {
    // In the loop the right operand stands before value, so that || can't short-circuit past the
    // call that consumes its text; And does the same.
    std::uint64_t value = And();
    while (Take("||")) value = (And() != 0) || value;
    return value;
  }
  std::uint64_t And() {
    std::uint64_t value = Equality();
    while (Take("&&")) value = (Equality() != 0) && value;
    return value;
  }
  std::uint64_t Equality() {
    std::uint64_t value = Relation();
    for (;;) {
      if (Take("==")) {
        value = value == Relation();
      } else if (Take("!=")) {
        value = value != Relation();
      } else {
        return value;
      }
    }
  }
  std::uint64_t Relation() {
    std::uint64_t value = Sum();
    for (;;) {
      if (Take("<=")) {
        value = value <= Sum();
      } else if (Take(">=")) {
        value = value >= Sum();
      } else if (Take("<")) {
        value = value < Sum();
      } else if (Take(">")) {
        value = value > Sum();
      } else {
        return value;
      }
    }
  }
  std::uint64_t Sum() {
    std::uint64_t value = Product();
    for (;;) {
      if (Take("+")) {
        value += Product();
      } else if (Take("-")) {
        // Unsigned arithmetic wraps: with n = 0, n - 1 is the largest 64-bit value, not a negative
        // one.
        value -= Product();
      } else {
        return value;
      }
    }
  }
  std::uint64_t Product() {
    std::uint64_t value = Unary();
    for (;;) {
      if (Take("*")) {
        value *= Unary();
      } else if (Take("/")) {
        const std::uint64_t d = Unary();
        // A zero divisor can turn up in a branch that isn't chosen: in n == 0 ? 0 : 10 / n, the
        // division is still computed for n = 0.
        value = d == 0 ? 0 : value / d;
      } else if (Take("%")) {
        const std::uint64_t d = Unary();
        value = d == 0 ? 0 : value % d;
      } else {
        return value;
      }
    }
  }
  std::uint64_t Unary() {
    if (Take("!")) return Unary() == 0;
    if (Take("(")) {
      const std::uint64_t value = Conditional();
      if (!Take(")")) ok_ = false;
      return value;
    }
    if (Take("n")) return n_;
    Blanks();
    if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') {
      ok_ = false;
      return 0;
    }
    std::uint64_t value = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(text_[pos_++] - '0');
    }
    return value;
  }

  std::string_view text_;
  std::uint64_t n_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

std::optional<std::uint64_t> PluralIndex(std::string_view rule, std::uint64_t n) {
  return Rule(rule, n).Value();
}

Catalogue::Catalogue(std::span<const unsigned char> mo) {
  const Words words(mo);
  if (mo.size() < 28 || (words.At(0) != kMagic && words.At(0) != kMagicSwapped)) return;
  const std::uint32_t count = words.At(8);
  const std::uint32_t originals = words.At(12);
  const std::uint32_t translations = words.At(16);
  // The products are made in 64 bits so that they can't wrap. Once the tables fit, count is at
  // most an eighth of the bytes, which also bounds the reserve below.
  if (!words.Fits(originals, std::uint64_t{count} * 8) ||
      !words.Fits(translations, std::uint64_t{count} * 8)) {
    return;
  }
  std::vector<Entry> entries;
  entries.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto original = words.String(originals + std::size_t{i} * 8);
    const auto translation = words.String(translations + std::size_t{i} * 8);
    // One bad string drops the whole catalogue: entries is still local, so entries_ stays empty.
    if (!original || !translation) return;
    if (original->empty()) {
      if (auto rule = HeaderPluralRule(*translation)) plural_rule_ = std::move(*rule);
      continue;
    }
    entries.push_back({*original, *translation});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.original < b.original; });
  entries_ = std::move(entries);
}

std::optional<std::string_view> Catalogue::Translation(std::string_view key) const {
  const auto it =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [](const Entry& e, std::string_view k) { return e.original < k; });
  if (it == entries_.end() || it->original != key || it->translation.empty()) return std::nullopt;
  return it->translation;
}

std::optional<std::string_view> Catalogue::Find(std::string_view original) const {
  return Translation(original);
}

std::optional<std::string_view> Catalogue::FindPlural(std::string_view singular,
                                                      std::string_view plural,
                                                      std::uint64_t n) const {
  // A plural entry's key is its two originals with a NUL between, its forms likewise.
  std::string key(singular);
  key.push_back('\0');
  key.append(plural);
  std::optional<std::string_view> forms = Translation(key);
  const std::optional<std::uint64_t> index = PluralIndex(plural_rule_, n);
  if (!forms || !index) return std::nullopt;
  // Each round cuts off one form and its NUL: for three forms a, b, c and index 2, a and b go and
  // c remains. An index past the last form finds no NUL and gives nullopt, so even a huge one ends
  // the loop early.
  for (std::uint64_t k = 0; k < *index; ++k) {
    const std::size_t end = forms->find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    forms->remove_prefix(end + 1);
  }
  // The last form has no NUL inside the view, so find gives npos and substr takes the rest; the
  // NUL that String checked still follows it in the bytes.
  const std::string_view form = forms->substr(0, forms->find('\0'));
  if (form.empty()) return std::nullopt;
  return form;
}

}  // namespace check
