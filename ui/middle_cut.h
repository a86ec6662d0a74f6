// A caption too wide for its label cut in its middle with "…", for a toolkit that has no such
// cut of its own; it measures, this chooses what to keep. Over UTF-16 text of any string type
// whose units are 16 bits (std::wstring on Windows, std::u16string elsewhere).
#pragma once

#include <cstddef>

namespace ui {

template <class String>
bool IsHighSurrogate(typename String::value_type unit) {
  return (static_cast<unsigned>(unit) & 0xFC00U) == 0xD800U;
}

template <class String>
bool IsLowSurrogate(typename String::value_type unit) {
  return (static_cast<unsigned>(unit) & 0xFC00U) == 0xDC00U;
}

// `text` with its middle from `kept` units on replaced by "…": half of them from its start,
// half from its end. A character outside the basic plane, two UTF-16 units, is never split.
template <class String>
String CutInTheMiddle(const String& text, std::size_t kept) {
  std::size_t head = (kept + 1) / 2;
  std::size_t tail = text.size() - kept / 2;
  if (head > 0 && IsHighSurrogate<String>(text[head - 1])) --head;
  if (tail < text.size() && IsLowSurrogate<String>(text[tail])) ++tail;
  String cut = text.substr(0, head);
  cut += static_cast<typename String::value_type>(0x2026);
  return cut + text.substr(tail);
}

// `text` as it fits in `width` by `width_of`: whole, or cut in its middle, keeping as much of it
// as fits. A long file name keeps its start and its end with the extension rather than
// stopping mid-letter at the window's edge.
template <class String, class WidthOf>
String FitInTheMiddle(const String& text, int width, const WidthOf& width_of) {
  if (width_of(text) <= width) return text;
  std::size_t fits = 0;  // the most units kept that are known to fit
  std::size_t too_many = text.size();
  while (too_many - fits > 1) {
    const std::size_t kept = fits + (too_many - fits) / 2;
    (width_of(CutInTheMiddle(text, kept)) <= width ? fits : too_many) = kept;
  }
  return CutInTheMiddle(text, fits);
}

}  // namespace ui
