#include "OrvuFramework/Telemetry/CrashInfo.hpp"

namespace orvu {

nlohmann::json CrashInfo::toJson() const {
  nlohmann::json json = nlohmann::json::object();
  auto put = [&json](const char* key, const std::optional<std::string>& value) {
    if (value) json[key] = *value;
  };
  if (type) json["crashType"] = static_cast<int>(*type);
  json["isMainThread"] = isMainThread;
  json["is_debug"] = isDebug;
  put("type", deviceType);
  put("name", name);
  put("reason", reason);
  json["appInfo"] = appInfo;
  put("stack_trace", callStack);
  put("crash_time", sysTime);
  put("crashTimeStamp", crashTime);
  put("localTime", localTime);
  put("launchTimeStamp", frameworkLaunchTime);
  put("upload_time", uploadTime);
  return json;
}

}  // namespace orvu
