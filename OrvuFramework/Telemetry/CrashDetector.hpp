#pragma once

#include <cstddef>
#include <memory>

#include "OrvuFramework/Telemetry/CrashAppInfo.hpp"
#include "OrvuFramework/Telemetry/CrashInfo.hpp"

namespace platform {
struct Exception;
}

namespace orvu {

// Receives the record of an uncaught exception, on the crashing thread.
class CrashDetectorDelegate {
 public:
  virtual ~CrashDetectorDelegate() = default;
  virtual void save(const CrashInfo& record) = 0;
  // Tells delegates apart in the detector's list: the object's address.
  virtual std::size_t hash() const { return reinterpret_cast<std::size_t>(this); }
};

// A list entry: the delegate held weakly, with the hash it was added under.
struct WeakCrashDetectorDelegate {
  std::weak_ptr<CrashDetectorDelegate> delegate;
  std::size_t hash = 0;
};

// The process-wide list of crash delegates and the uncaught-exception handler
// that serves them. The handler is installed while the list is not empty and
// chains the one it replaced.
// Threading: every member may be called from any thread.
class CrashDetector {
 public:
  using AppInfo = CrashAppInfo;

  CrashDetector() = delete;

  static bool handlerInstalled();
  // Drops delegates that are gone, appends `delegate` (held weakly) unless
  // one with its hash is listed, and installs the handler when needed.
  static void add(const std::shared_ptr<CrashDetectorDelegate>& delegate);
  // Removes `delegate` (by hash) and delegates that are gone; restores the
  // previous handler when the list becomes empty.
  static void remove(const std::shared_ptr<CrashDetectorDelegate>& delegate);

  // Seconds since 1970, fixed by the first call of the launch (the crash
  // logger's creation or the first record built).
  static double frameworkLaunchTime();

  // The installed handler: builds one record, hands it to each live
  // delegate in order and chains the previous handler. Reached while not
  // installed, or again from inside itself on the same thread, it only
  // chains (and aborts when re-entered); other threads that crash meanwhile
  // get their own records.
  static void handleUncaughtException(const platform::Exception& exception);
};

}  // namespace orvu
