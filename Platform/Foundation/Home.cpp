#include "Platform/Foundation/Home.hpp"

#include "Platform/Foundation/ProcessInfo.hpp"

namespace platform {

namespace {
std::filesystem::path under(const char* relative) {
  auto home = Home::directory();
  return home.empty() ? home : home / relative;
}
}  // namespace

std::filesystem::path Home::directory() {
  auto variable = [](const char* name) {
    return std::filesystem::path(ProcessInfo::environment(name).value_or(""));
  };
  if (auto home = variable("ORVU_HOME"); !home.empty()) return home;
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
