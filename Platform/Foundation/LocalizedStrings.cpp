/*
 * Keeps the string table behind one mutex and resolves keys against it. Writers change or replace
 * entries under the lock, and lookup() copies the text out under the same lock, so a caller's
 * string is unaffected by later changes. localizedString() adds the fallbacks on top.
 */
#include "Platform/Foundation/LocalizedStrings.hpp"

#include <mutex>

#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {

struct Table {
  std::mutex mutex;
  std::map<std::string, std::string> entries;
};

Table& table() {
  static auto* instance = new PerLaunch<Table>;  // never destroyed: read until exit
  return instance->get();
}

}  // namespace

void LocalizedStrings::set(const std::string& key, std::string value) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  t.entries[key] = std::move(value);
}

void LocalizedStrings::remove(const std::string& key) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  t.entries.erase(key);
}

void LocalizedStrings::load(std::map<std::string, std::string> entries) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  t.entries = std::move(entries);
}

void LocalizedStrings::clear() {
  load({});
}

std::optional<std::string> LocalizedStrings::lookup(const std::string& key) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto found = t.entries.find(key);
  if (found == t.entries.end()) return std::nullopt;
  return found->second;
}

std::string localizedString(const std::string& key, const std::string& defaultValue) {
  // An entry whose text is empty still counts as found, so it gives an empty string and not the
  // default.
  if (auto text = LocalizedStrings::lookup(key)) return *text;
  return defaultValue.empty() ? key : defaultValue;
}

}  // namespace platform
