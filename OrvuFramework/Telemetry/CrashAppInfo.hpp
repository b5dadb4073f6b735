#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvu {

// The application-and-device block of a crash record (CrashDetector::AppInfo).
struct CrashAppInfo {
  std::string displayName;
  std::string clientAppVersion;
  std::string version;
  std::string bundleVersion;  // carries the bundle identifier
  std::string model;
  std::string deviceName;
  std::string sysName;
  std::string sysVersion;
  float batteryLevel = 0;
  bool lowPowerMode = false;
  std::string sdkVersion;
  std::string deviceId;
  std::string brand;
  std::string manufacturer;

  // The facts of this application and device now. Switches battery
  // monitoring on to read the level.
  static CrashAppInfo current();

  // All fourteen members, always.
  nlohmann::json toJson() const;
  // None unless every member is present with its type.
  static std::optional<CrashAppInfo> fromJson(const nlohmann::json& json);

  bool operator==(const CrashAppInfo&) const = default;
};

}  // namespace orvu
