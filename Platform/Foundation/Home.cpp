#include "Platform/Foundation/Home.hpp"

#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "Platform/Foundation/ProcessInfo.hpp"

namespace platform {

namespace {
std::filesystem::path under(const char* relative) {
  auto home = Home::directory();
  return home.empty() ? home : home / relative;
}

// Lexically normal, with no trailing separator ("/x/a/../h/" is "/x/h"): the
// plain path a host would write, so every path built on the home compares
// equal to the host's own.
std::filesystem::path plain(const std::filesystem::path& path) {
  auto normal = path.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

// A relative ORVU_HOME is made absolute against the working folder the first
// time it is seen, and stays that: every path built on the home, stored or
// compared, names the same place even when the working folder changes later.
std::filesystem::path absoluteHome(const std::string& value) {
  static std::mutex mutex;
  static auto* seen = new std::map<std::string, std::filesystem::path>();
  std::lock_guard lock(mutex);
  auto found = seen->find(value);
  if (found != seen->end()) return found->second;
  std::error_code ec;
  auto absolute = std::filesystem::absolute(value, ec);
  // No working folder to resolve it against: no home, rather than a guess.
  if (ec) return {};
  return seen->emplace(value, plain(absolute)).first->second;
}
}  // namespace

std::filesystem::path Home::directory() {
  auto variable = [](const char* name) {
    return std::filesystem::path(ProcessInfo::environment(name).value_or(""));
  };
  if (auto home = variable("ORVU_HOME"); !home.empty()) {
    return home.is_absolute() ? plain(home) : absoluteHome(home.string());
  }
  // Relative values of the XDG variables are invalid and ignored.
  if (auto data = variable("XDG_DATA_HOME"); data.is_absolute()) return data / "orvu-home";
  if (auto user = variable("HOME"); user.is_absolute()) {
    return user / ".local" / "share" / "orvu-home";
  }
  return {};
}

std::filesystem::path Home::documents() {
  return under("Documents");
}
std::filesystem::path Home::caches() {
  return under("Library/Caches");
}
std::filesystem::path Home::preferences() {
  return under("Library/Preferences");
}

}  // namespace platform
