#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/URLFaultInjector.hpp"
#include "Platform/Foundation/URLRequest.hpp"

namespace platform {

class URLCache;

// The settings a session is made from; a plain value, copied into each session.
struct URLSessionConfiguration {
  // A copy of the process-wide default: shared URL cache, shared fault
  // injector, the process-wide time-out cap, and the process-wide CA file as
  // it stands when each task starts.
  static URLSessionConfiguration defaultConfiguration();

  // Process-wide settings. The CA file reaches every task that starts after
  // the call, in sessions made before it too, so a host can follow a service
  // that comes back with a new CA. The time-out cap is picked up by
  // defaultConfiguration() (and so by every session made from it afterwards,
  // including URLSession::shared() when it is first used). Tests point them
  // at their own CA and a short time-out cap.
  static void setDefaultCAFile(std::optional<std::string> path);
  static std::optional<std::string> defaultCAFile();
  static void setDefaultTimeoutCap(std::optional<double> seconds);

  // Seconds a transfer may stay idle (the request's own, smaller time-out wins).
  double timeoutIntervalForRequest = 60;
  // Seconds a task may take in all, waiting for connectivity included.
  double timeoutIntervalForResource = 7 * 24 * 3600;
  // When set, an offline (-1009) or data-not-allowed (-1020) condition makes
  // the task wait for connectivity instead of failing at once.
  bool waitsForConnectivity = false;
  // Used for requests whose own policy is useProtocolCachePolicy.
  URLRequest::CachePolicy requestCachePolicy = URLRequest::CachePolicy::useProtocolCachePolicy;
  std::shared_ptr<URLCache> urlCache;
  // PEM file of the certificate authorities to trust instead of the system
  // store. Verification of peer and host is always on.
  std::optional<std::string> caFile;
  // Without a caFile of its own, a task takes the process-wide CA file of the
  // moment it starts (set by defaultConfiguration()); else the system store.
  bool followsDefaultCAFile = false;
  // Upper bound for both time-outs, so that tests can shorten them while the
  // code still asks for its own values.
  std::optional<double> timeoutCap;
  std::shared_ptr<URLFaultInjector> faultInjector;
};

}  // namespace platform
