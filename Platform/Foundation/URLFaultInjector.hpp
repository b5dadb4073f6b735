#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Foundation/URL.hpp"

namespace platform {

// Makes requests fail with a chosen URL error code before they reach the
// network: for conditions a loopback test cannot cause, such as -1009 (offline)
// or -1020 (data not allowed). A session configuration holds one; copies of
// the configuration share it, so a test can lift a fault while tasks wait.
// Threading: every member is safe to call from any thread.
class URLFaultInjector {
 public:
  // The one in the process-wide default configuration.
  static std::shared_ptr<URLFaultInjector> shared();

  // Requests whose absolute URL starts with `urlPrefix` fail with `code`; an
  // empty prefix matches every URL. The longest matching prefix wins.
  void inject(std::string urlPrefix, long code);
  void remove(const std::string& urlPrefix);
  // Lifts every fault, so connectivity "returns" for tasks that wait for it.
  void removeAll();

  std::optional<long> fault(const URL& url) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, long> faults_;
};

}  // namespace platform
