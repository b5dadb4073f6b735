#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "OrvuFramework/Telemetry/CrashAppInfo.hpp"

namespace orvu {

// The record of one uncaught exception, as stored and uploaded.
struct CrashInfo {
  enum class CrashType { signal = 1, exception = 2 };

  std::optional<CrashType> type;
  bool isMainThread = false;
  bool isDebug = false;
  std::optional<std::string> deviceType;
  std::optional<std::string> name;
  std::optional<std::string> reason;
  CrashAppInfo appInfo;
  std::optional<std::string> callStack;
  std::optional<std::string> sysTime;
  std::optional<std::string> crashTime;
  std::optional<std::string> localTime;
  std::optional<std::string> frameworkLaunchTime;
  std::optional<std::string> uploadTime;

  // Absent fields are left out; the flags and appInfo are always written.
  nlohmann::json toJson() const;
  // The record as JSON text without the device's vendor id, for the debug
  // print of a crash.
  std::string description() const;
  // None when "isMainThread", "is_debug" or a complete "appInfo" is missing, a
  // member has the wrong type or "crashType" is not 1 or 2; a missing or null
  // optional member reads as absent and unknown members are ignored.
  static std::optional<CrashInfo> fromJson(const nlohmann::json& json);
  // A stored list reads as a whole: one unreadable record makes it unreadable.
  static std::optional<std::vector<CrashInfo>> listFromJson(const nlohmann::json& json);

  bool operator==(const CrashInfo&) const = default;
};

}  // namespace orvu
