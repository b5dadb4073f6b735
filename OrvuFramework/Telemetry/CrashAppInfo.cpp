/*
 * Gathers the facts about the application and device for a crash record, and converts that block
 * to JSON and back. current asks the platform for them and puts a fixed text in place of some that
 * are missing. toJson and fromJson share the kTexts table for the text members and handle the two
 * others by hand, so both directions use the same names. A text member added without a row in the
 * table would be left out of both.
 */
#include "OrvuFramework/Telemetry/CrashAppInfo.hpp"

#include <cmath>
#include <utility>

#include "OrvuFramework/Core/Utilities.hpp"
#include "Platform/AVFoundation/AVCaptureDevice.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/UIDevice.hpp"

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

// The capture device's manufacturer where the system can name one, else "Apple".
std::string captureManufacturer() {
  if (platform::ProcessInfo::isOperatingSystemAtLeast({14, 0, 0})) {
    // The device may be absent, or present with an empty manufacturer; both fall through to the
    // fixed name.
    auto device = platform::AVCaptureDevice::defaultVideoDevice();
    if (device && !device->manufacturer().empty()) return device->manufacturer();
  }
  return "Apple";
}

}  // namespace

CrashAppInfo CrashAppInfo::current() {
  auto bundle = platform::Bundle::main();
  auto device = platform::UIDevice::current();
  CrashAppInfo info;
  info.displayName = bundle->object(platform::Bundle::kNameKey).value_or("Name not available");
  info.clientAppVersion = bundle->shortVersion().value_or("0.0.0");
  info.version = bundle->buildVersion().value_or("0.0.0");
  info.bundleVersion = bundle->bundleIdentifier().value_or("");
  info.model = deviceModelIdentifier();
  info.deviceName = device->name();
  info.sysName = device->systemName();
  info.sysVersion = device->systemVersion();
  // Must come before the read: UIKit reports -1 while monitoring is off, which the next line would
  // turn into -100. A known level is a fraction, so 0.5 is stored as 50.
  device->setBatteryMonitoringEnabled(true);
  info.batteryLevel = device->batteryLevel() * 100;
  info.lowPowerMode = platform::ProcessInfo::isLowPowerModeEnabled();
  info.sdkVersion = "2.9.4";
  auto vendor = device->identifierForVendor();
  // The platform may have no vendor identifier; the record then carries empty text, which fromJson
  // still accepts.
  info.deviceId = vendor ? vendor->uuidString() : "";
  info.brand = "Apple";
  info.manufacturer = captureManufacturer();
  return info;
}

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
    // One missing or mistyped text rejects the whole record, so after a row is added to kTexts,
    // records stored without it are no longer read.
    auto found = json.find(key);
    if (found == json.end() || !found->is_string()) return std::nullopt;
    info.*member = found->get<std::string>();
  }
  auto battery = json.find("batteryLevel");
  auto lowPower = json.find("lowPowerMode");
  // is_number also accepts an integer such as 50, which get converts to float.
  if (battery == json.end() || !battery->is_number()) return std::nullopt;
  if (lowPower == json.end() || !lowPower->is_boolean()) return std::nullopt;
  info.batteryLevel = battery->get<float>();
  // A level beyond a float could not be written back as a number.
  if (!std::isfinite(info.batteryLevel)) return std::nullopt;
  info.lowPowerMode = lowPower->get<bool>();
  return info;
}

}  // namespace orvu
