#pragma once

#include <memory>

#include "OrvuFramework/Telemetry/CrashInfo.hpp"

namespace orvu {

// Receives the record of an uncaught exception.
class CrashDetectorDelegate {
 public:
  virtual ~CrashDetectorDelegate() = default;
  virtual void save(const CrashInfo& record) = 0;
};

// The process-wide list of crash delegates and the uncaught-exception handler
// that serves them. The handler is installed while the list is not empty and
// chains the one it replaced. A delegate's identity (its address) is its hash
// value.
// Threading: every member may be called from any thread.
class CrashDetector {
 public:
  static bool handlerInstalled();
  // Drops delegates that are gone, appends `delegate` (held weakly) unless it
  // is already listed, and installs the handler when needed.
  static void add(const std::shared_ptr<CrashDetectorDelegate>& delegate);
  // Removes `delegate` (and delegates that are gone); restores the previous
  // handler when the list becomes empty.
  static void remove(const std::shared_ptr<CrashDetectorDelegate>& delegate);
};

}  // namespace orvu
