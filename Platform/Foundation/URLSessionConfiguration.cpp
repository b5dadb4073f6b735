/*
 * Keeps the process-wide CA file and time-out cap under one mutex and builds default
 * configurations from them. The cap is copied into the configuration, while the CA file is
 * represented by a flag that makes the session read the current path as each task starts.
 */
#include "Platform/Foundation/URLSessionConfiguration.hpp"

#include <mutex>

#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/URLCache.hpp"

namespace platform {
namespace {

struct Defaults {
  std::mutex mutex;
  std::optional<std::string> caFile;
  std::optional<double> timeoutCap;
};

Defaults& defaults() {
  static auto* value = new PerLaunch<Defaults>;
  return value->get();
}

}  // namespace

URLSessionConfiguration URLSessionConfiguration::defaultConfiguration() {
  URLSessionConfiguration configuration;
  // Both shared objects are fetched before the lock is taken, so their creation never runs under
  // it.
  configuration.urlCache = URLCache::shared();
  configuration.faultInjector = URLFaultInjector::shared();
  auto& d = defaults();
  std::lock_guard lock(d.mutex);
  configuration.followsDefaultCAFile = true;
  configuration.timeoutCap = d.timeoutCap;
  return configuration;
}

void URLSessionConfiguration::setDefaultCAFile(std::optional<std::string> path) {
  auto& d = defaults();
  std::lock_guard lock(d.mutex);
  d.caFile = std::move(path);
}

std::optional<std::string> URLSessionConfiguration::defaultCAFile() {
  auto& d = defaults();
  std::lock_guard lock(d.mutex);
  return d.caFile;
}

void URLSessionConfiguration::setDefaultTimeoutCap(std::optional<double> seconds) {
  auto& d = defaults();
  std::lock_guard lock(d.mutex);
  d.timeoutCap = seconds;
}

}  // namespace platform
