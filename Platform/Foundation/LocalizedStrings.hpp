#pragma once

#include <map>
#include <optional>
#include <string>

namespace platform {

// The host application's string table: one process-wide table that the host
// fills. Lookups read it on every use, so a later entry changes later texts.
// Threading: every member may be called from any thread.
class LocalizedStrings {
 public:
  static void set(const std::string& key, std::string value);
  static void remove(const std::string& key);
  // Replaces the whole table.
  static void load(std::map<std::string, std::string> table);
  static void clear();
  static std::optional<std::string> lookup(const std::string& key);
};

// The table's text for `key`; without an entry, `defaultValue`, or the key
// itself when that is empty (an untranslated key reads as itself).
std::string localizedString(const std::string& key, const std::string& defaultValue = {});

}  // namespace platform
