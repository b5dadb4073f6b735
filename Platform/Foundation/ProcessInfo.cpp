/*
 * Gives access to environment variables, system facts and a few settable process values.
 * Environment reads share a lock that writes take exclusively, which protects only code going
 * through these methods. The version and the low-power flag are stored values that callers can
 * replace, while uptime and hardware model are queried on each call.
 */
#include "Platform/Foundation/ProcessInfo.hpp"

#include <sys/utsname.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {

// The mutex guards the version, which has three fields that must be read together; the flag is
// atomic and needs no lock.
struct Settings {
  std::mutex mutex;
  OperatingSystemVersion version = ProcessInfo::kDefaultOperatingSystemVersion;
  std::atomic<bool> lowPowerMode{false};
};

// getenv and setenv are not safe against each other.
std::shared_mutex& environmentLock() {
  static auto* lock = new std::shared_mutex;
  return *lock;
}

Settings& settings() {
  static auto* instance = new PerLaunch<Settings>;
  return instance->get();
}

}  // namespace

std::optional<std::string> ProcessInfo::environment(const std::string& name) {
  // A name that is empty or contains '=' cannot name a variable, so it reads as unset;
  // setEnvironment() ignores it likewise.
  if (name.empty() || name.find('=') != std::string::npos) return std::nullopt;
  std::shared_lock lock(environmentLock());
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  // Copied while the lock is held, since a later setenv or unsetenv may invalidate the pointer.
  return std::string(value);
}

void ProcessInfo::setEnvironment(const std::string& name, const std::optional<std::string>& value) {
  if (name.empty() || name.find('=') != std::string::npos) return;
  std::unique_lock lock(environmentLock());
  // An empty string leaves the variable set but empty; only none removes it.
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

std::string ProcessInfo::temporaryDirectory() {
  auto variable = environment("TMPDIR");
  std::error_code ec;
  // With `ec` passed, a missing or unreadable path gives false instead of throwing, and "/tmp" is
  // used.
  if (variable && !variable->empty() && std::filesystem::is_directory(*variable, ec)) {
    return *variable;
  }
  return "/tmp";
}

double ProcessInfo::systemUptime() {
  return Clock::now();
}

bool ProcessInfo::isLowPowerModeEnabled() {
  return settings().lowPowerMode.load();
}

void ProcessInfo::setLowPowerModeEnabled(bool enabled) {
  settings().lowPowerMode.store(enabled);
}

std::string ProcessInfo::hardwareModel() {
  struct utsname info {};
  if (uname(&info) != 0) return {};
  return std::string(info.machine);  // stops at the first zero byte
}

OperatingSystemVersion ProcessInfo::operatingSystemVersion() {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  return s.version;
}

void ProcessInfo::setOperatingSystemVersion(OperatingSystemVersion version) {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  s.version = version;
}

bool ProcessInfo::isOperatingSystemAtLeast(OperatingSystemVersion version) {
  // Compares against the stored version: with 16.4.0 stored, 16.0.0 gives true and 16.4.1 false.
  return operatingSystemVersion() >= version;
}

}  // namespace platform
