/*
 * Answers locale questions from an override when one is set, and otherwise from LANG, with a fixed
 * fallback. The identifier and the language list are separate overrides in one shared Settings,
 * and its mutex is held only while they are copied or replaced. ICU canonicalises the
 * environment's value and turns identifiers into language tags.
 */
#include "Platform/Foundation/Locale.hpp"

#include <unicode/locid.h>

#include <cstdlib>
#include <mutex>

#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"

namespace platform {
namespace {

constexpr const char* kFallbackIdentifier = "en_US";

// An empty optional means no override. An empty language list is still an override and is returned
// as it is.
struct Settings {
  std::mutex mutex;
  std::optional<std::string> identifier;
  std::optional<std::vector<std::string>> languages;
};

Settings& settings() {
  static auto* instance = new PerLaunch<Settings>;
  return instance->get();
}

// "de_DE.UTF-8@euro" -> "de_DE"; none for the C locale or an unreadable value.
std::optional<std::string> identifierFromEnvironment() {
  auto lang = ProcessInfo::environment("LANG");
  if (!lang) return std::nullopt;
  std::string value(*lang);
  // Without a '.' or '@' the search gives npos, and substr then keeps the whole value.
  value = value.substr(0, value.find_first_of(".@"));
  if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
  icu::Locale locale = icu::Locale::createCanonical(value.c_str());
  if (locale.isBogus() || *locale.getLanguage() == '\0') return std::nullopt;
  return std::string(locale.getName());
}

std::string languageTag(const std::string& identifier) {
  UErrorCode status = U_ZERO_ERROR;
  auto tag = icu::Locale(identifier.c_str()).toLanguageTag<std::string>(status);
  // "und" is the tag for an undetermined language, which would be of no use in a list of
  // preferences.
  if (U_FAILURE(status) || tag.empty() || tag == "und") return "en-US";
  return tag;
}

}  // namespace

std::string Locale::currentIdentifier() {
  {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    if (s.identifier) return *s.identifier;
  }
  // Reached with the lock released, so reading the environment does not hold up other callers.
  return identifierFromEnvironment().value_or(kFallbackIdentifier);
}

std::optional<std::string> Locale::currentLanguageCode() {
  auto identifier = currentIdentifier();
  icu::Locale locale(identifier.c_str());
  if (locale.isBogus() || *locale.getLanguage() == '\0') return std::nullopt;
  return std::string(locale.getLanguage());
}

std::vector<std::string> Locale::preferredLanguages() {
  {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    if (s.languages) return *s.languages;
  }
  // Derived from LANG, not from currentIdentifier(): setting the identifier to "fr_FR" leaves this
  // list unchanged.
  return {languageTag(identifierFromEnvironment().value_or(kFallbackIdentifier))};
}

void Locale::setCurrentIdentifier(std::optional<std::string> identifier) {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  s.identifier = std::move(identifier);
}

void Locale::setPreferredLanguages(std::optional<std::vector<std::string>> languages) {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  s.languages = std::move(languages);
}

}  // namespace platform
