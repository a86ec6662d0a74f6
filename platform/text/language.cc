// The catalogues read once, on first use, and the one spoken chosen by an atomic pointer, so
// that a window may change it while a check's thread words its lines.
#include "platform/text/language.h"

#include <atomic>
#include <memory>

#include "platform/text/catalogue.h"
#include "platform/text/embedded_catalogues.h"

namespace check {
namespace {

struct Loaded {
  std::string_view language;
  Catalogue catalogue;
};

const std::vector<std::unique_ptr<Loaded>>& LoadedCatalogues() {
  static const std::vector<std::unique_ptr<Loaded>> loaded = [] {
    std::vector<std::unique_ptr<Loaded>> all;
    for (const EmbeddedCatalogue& embedded : EmbeddedCatalogues()) {
      all.push_back(std::make_unique<Loaded>(Loaded{embedded.language, Catalogue(embedded.mo)}));
    }
    return all;
  }();
  return loaded;
}

const Loaded* LoadedOf(std::string_view language) {
  for (const auto& loaded : LoadedCatalogues()) {
    if (loaded->language == language) return loaded.get();
  }
  return nullptr;
}

// nullptr: Russian.
std::atomic<const Loaded*> spoken{nullptr};
// The log's language while a LogLanguageHold lasts: the first one's, should runs overlap (as
// in tests), all of one language.
std::atomic<const Loaded*> log_spoken{nullptr};
std::atomic<int> log_holds{0};

const Loaded* LogLoaded() { return log_holds.load() > 0 ? log_spoken.load() : spoken.load(); }

const char* Translated(const Loaded* loaded, const char* original) {
  if (!loaded) return original;
  // A translation ends in the catalogue's NUL, so its view's data is a C string.
  const auto translation = loaded->catalogue.Find(original);
  return translation ? translation->data() : original;
}

const char* TranslatedN(const Loaded* loaded, const char* singular, const char* plural,
                        std::uint64_t n) {
  if (loaded) {
    if (const auto form = loaded->catalogue.FindPlural(singular, plural, n)) return form->data();
  }
  return n == 1 ? singular : plural;
}

}  // namespace

const Catalogue* CatalogueOf(std::string_view language) {
  const Loaded* loaded = LoadedOf(language);
  return loaded ? &loaded->catalogue : nullptr;
}

std::vector<std::string_view> Languages() {
  std::vector<std::string_view> languages{kRussian};
  for (const auto& loaded : LoadedCatalogues()) languages.push_back(loaded->language);
  return languages;
}

bool KnownLanguage(std::string_view language) {
  return language == kRussian || LoadedOf(language) != nullptr;
}

bool SetLanguage(std::string_view language) {
  if (language == kRussian) {
    spoken.store(nullptr);
    return true;
  }
  const Loaded* loaded = LoadedOf(language);
  if (!loaded) return false;
  spoken.store(loaded);
  return true;
}

std::string_view CurrentLanguage() {
  const Loaded* loaded = spoken.load();
  return loaded ? loaded->language : kRussian;
}

std::string LanguageName(std::string_view language) {
  // Translated in each catalogue as that language's own name.
  const char* russian = Mark("Русский");
  const Loaded* loaded = LoadedOf(language);
  return std::string(loaded ? loaded->catalogue.Find(russian).value_or(language) : russian);
}

const char* Tr(const char* original) { return Translated(spoken.load(), original); }

const char* TrN(const char* singular, const char* plural, std::uint64_t n) {
  return TranslatedN(spoken.load(), singular, plural, n);
}

LogLanguageHold::LogLanguageHold() {
  if (log_holds.load() == 0) log_spoken.store(spoken.load());
  log_holds.fetch_add(1);
}

LogLanguageHold::~LogLanguageHold() { log_holds.fetch_sub(1); }

const char* TrLog(const char* original) { return Translated(LogLoaded(), original); }

const char* TrNLog(const char* singular, const char* plural, std::uint64_t n) {
  return TranslatedN(LogLoaded(), singular, plural, n);
}

}  // namespace check
