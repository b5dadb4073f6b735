#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvu {

// The record of one uncaught exception, as stored and uploaded. This stand-in
// carries the record's fields; the application-and-device block stays an
// opaque JSON object until the crash reporter fills it.
struct CrashInfo {
  enum class CrashType { signal = 1, exception = 2 };

  std::optional<CrashType> type;
  bool isMainThread = false;
  bool isDebug = false;
  std::optional<std::string> deviceType;
  std::optional<std::string> name;
  std::optional<std::string> reason;
  nlohmann::json appInfo = nlohmann::json::object();
  std::optional<std::string> callStack;
  std::optional<std::string> sysTime;
  std::optional<std::string> crashTime;
  std::optional<std::string> localTime;
  std::optional<std::string> frameworkLaunchTime;
  std::optional<std::string> uploadTime;

  // Absent fields are left out; the flags and appInfo are always written.
  nlohmann::json toJson() const;
};

}  // namespace orvu
