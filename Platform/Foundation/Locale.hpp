#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The user's locale settings. Without a setting they follow the LANG
// environment variable ("de_DE.UTF-8" gives "de_DE" and ["de-DE"]); unset,
// "C", "POSIX" or unreadable gives "en_US" and ["en-US"]. The environment is
// read on every use, so set it before other threads start.
// Threading: every member may be called from any thread.
class Locale {
 public:
  // The current locale's identifier, e.g. "en_US".
  static std::string currentIdentifier();
  // Its language code, e.g. "en"; none when the identifier has no language.
  static std::optional<std::string> currentLanguageCode();
  // The user's languages in order, as language tags, e.g. "en-US".
  static std::vector<std::string> preferredLanguages();

  // none: follow the environment again.
  static void setCurrentIdentifier(std::optional<std::string> identifier);
  static void setPreferredLanguages(std::optional<std::vector<std::string>> languages);
};

}  // namespace platform
