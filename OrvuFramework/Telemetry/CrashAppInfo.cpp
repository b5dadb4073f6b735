#include "OrvuFramework/Telemetry/CrashAppInfo.hpp"

#include <cmath>
#include <utility>

namespace orvu {
namespace {

// The text members with their JSON names, in the record's order.
constexpr std::pair<const char*, std::string CrashAppInfo::*> kTexts[] = {
    {"displayName", &CrashAppInfo::displayName},
    {"clientAppVersion", &CrashAppInfo::clientAppVersion},
    {"version", &CrashAppInfo::version},
    {"bundleVersion", &CrashAppInfo::bundleVersion},
    {"model", &CrashAppInfo::model},
    {"deviceName", &CrashAppInfo::deviceName},
    {"sysName", &CrashAppInfo::sysName},
    {"sysVersion", &CrashAppInfo::sysVersion},
    {"sdkVersion", &CrashAppInfo::sdkVersion},
    {"deviceId", &CrashAppInfo::deviceId},
    {"brand", &CrashAppInfo::brand},
    {"manufacturer", &CrashAppInfo::manufacturer},
};

}  // namespace

nlohmann::json CrashAppInfo::toJson() const {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, member] : kTexts) json[key] = this->*member;
  json["batteryLevel"] = batteryLevel;
  json["lowPowerMode"] = lowPowerMode;
  return json;
}

std::optional<CrashAppInfo> CrashAppInfo::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  CrashAppInfo info;
  for (const auto& [key, member] : kTexts) {
    auto found = json.find(key);
    if (found == json.end() || !found->is_string()) return std::nullopt;
    info.*member = found->get<std::string>();
  }
  auto battery = json.find("batteryLevel");
  auto lowPower = json.find("lowPowerMode");
  if (battery == json.end() || !battery->is_number()) return std::nullopt;
  if (lowPower == json.end() || !lowPower->is_boolean()) return std::nullopt;
  info.batteryLevel = battery->get<float>();
  // A level beyond a float could not be written back as a number.
  if (!std::isfinite(info.batteryLevel)) return std::nullopt;
  info.lowPowerMode = lowPower->get<bool>();
  return info;
}

}  // namespace orvu
