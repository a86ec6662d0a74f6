// The language the programs speak: Russian, their texts as written in the code, or one of the
// catalogues built into them (po/<language>.po). Every text a user reads goes through Tr or
// TrN, whose Russian original is also the key a translator's catalogue uses; Mark only marks
// a text kept in a constant for the catalogue, to be looked up by Tr where it is shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace check {

inline constexpr std::string_view kRussian = "ru";

// "ru", then the built-in catalogues' languages in their names' order.
std::vector<std::string_view> Languages();
// Whether `language` is one of Languages().
bool KnownLanguage(std::string_view language);
// Makes `language` the one spoken from now on, by every thread; false, and nothing changed,
// for one not known.
bool SetLanguage(std::string_view language);
std::string_view CurrentLanguage();
// `language`'s name in itself ("Русский", "English"): its catalogue's translation of
// "Русский".
std::string LanguageName(std::string_view language);

// The text of `original` in the language spoken: its translation, or `original` itself when
// the language is Russian or its catalogue lacks one. Valid as long as the program runs.
const char* Tr(const char* original);
// The text for the number `n` of an entry of two forms: in Russian `singular` for 1 and
// `plural` for any other number, as the catalogue's rule says in another language.
const char* TrN(const char* singular, const char* plural, std::uint64_t n);
// The language of the report log's words: the one spoken when its run began, held while a
// LogLanguageHold lasts (a run), so that a language chosen meanwhile in the window changes the
// window at once and the logs from the next run: a log in one language. Without a hold, the
// one spoken.
class LogLanguageHold {
 public:
  LogLanguageHold();
  ~LogLanguageHold();
  LogLanguageHold(const LogLanguageHold&) = delete;
  LogLanguageHold& operator=(const LogLanguageHold&) = delete;
};
// Tr and TrN in the log's language.
const char* TrLog(const char* original);
const char* TrNLog(const char* singular, const char* plural, std::uint64_t n);

// The built-in catalogue of `language`; nullptr for Russian and for one not known.
class Catalogue;
const Catalogue* CatalogueOf(std::string_view language);

// `original` as it is: marks it for the catalogue.
constexpr const char* Mark(const char* original) { return original; }

}  // namespace check
