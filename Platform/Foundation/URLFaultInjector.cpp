/*
 * Maps URL prefixes to error codes under one mutex and answers each lookup by scanning the map for
 * the longest prefix of the request's absolute URL.
 */
#include "Platform/Foundation/URLFaultInjector.hpp"

#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {

std::shared_ptr<URLFaultInjector> URLFaultInjector::shared() {
  static auto* injector = new PerLaunch<std::shared_ptr<URLFaultInjector>>(
      [] { return std::shared_ptr<URLFaultInjector>(new URLFaultInjector); });
  return injector->get();
}

void URLFaultInjector::inject(std::string urlPrefix, long code) {
  std::lock_guard lock(mutex_);
  faults_[std::move(urlPrefix)] = code;
}

void URLFaultInjector::remove(const std::string& urlPrefix) {
  std::lock_guard lock(mutex_);
  faults_.erase(urlPrefix);
}

void URLFaultInjector::removeAll() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::optional<long> URLFaultInjector::fault(const URL& url) const {
  std::lock_guard lock(mutex_);
  const auto& text = url.absoluteString();
  std::optional<long> found;
  std::size_t longest = 0;
  for (const auto& [prefix, code] : faults_) {
    // If matching prefixes have 0, 8 and 20 characters, the code of the 20-character one is
    // returned. Two matching prefixes of equal length would be the same map key, so no tie arises.
    if (text.starts_with(prefix) && (!found || prefix.size() >= longest)) {
      found = code;
      longest = prefix.size();
    }
  }
  return found;
}

}  // namespace platform
