#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/OperatingSystemVersion.hpp"

namespace platform {

// Facts about the running process and device. The OS version and the
// low-power flag are settings, so tests can cover both sides of every branch
// that reads them.
// Threading: every member may be called from any thread. The environment is
// read and changed under one lock: change it through setEnvironment while
// other threads may read it.
class ProcessInfo {
 public:
  // The newest version the library checks for.
  static constexpr OperatingSystemVersion kDefaultOperatingSystemVersion{26, 0, 0};

  // The value of an environment variable; set to the empty text is a value.
  static std::optional<std::string> environment(const std::string& name);
  // Sets a variable, or removes it when `value` is none.
  static void setEnvironment(const std::string& name, const std::optional<std::string>& value);
  // TMPDIR when it names a directory, else /tmp.
  static std::string temporaryDirectory();
  // Seconds on the process-wide clock (manual in tests).
  static double systemUptime();
  static bool isLowPowerModeEnabled();
  static void setLowPowerModeEnabled(bool enabled);
  // The machine field of uname(), e.g. "x86_64"; empty when uname fails.
  static std::string hardwareModel();

  static OperatingSystemVersion operatingSystemVersion();
  static void setOperatingSystemVersion(OperatingSystemVersion version);
  static bool isOperatingSystemAtLeast(OperatingSystemVersion version);
};

}  // namespace platform
