/*
 * Converts crash records to JSON and back. Writing and reading walk the same table of optional
 * text members, so an entry added there is handled in both directions. Reading is strict: a record
 * is taken whole or refused, and the list reader gives up at the first refused record. The
 * printable description is built from the same JSON, with one appInfo entry removed first.
 */
#include "OrvuFramework/Telemetry/CrashInfo.hpp"

#include <utility>

namespace orvu {
namespace {

using Text = std::optional<std::string> CrashInfo::*;

// The optional text members with their JSON names.
constexpr std::pair<const char*, Text> kTexts[] = {
    {"type", &CrashInfo::deviceType},        {"name", &CrashInfo::name},
    {"reason", &CrashInfo::reason},          {"stack_trace", &CrashInfo::callStack},
    {"crash_time", &CrashInfo::sysTime},     {"crashTimeStamp", &CrashInfo::crashTime},
    {"localTime", &CrashInfo::localTime},    {"launchTimeStamp", &CrashInfo::frameworkLaunchTime},
    {"upload_time", &CrashInfo::uploadTime},
};

// The member, or null when it is missing.
const nlohmann::json& member(const nlohmann::json& json, const char* key) {
  // Static, so that the reference returned for a missing key stays valid after the call. A key
  // stored as JSON null gives the same result as a missing one.
  static const nlohmann::json null;
  auto found = json.find(key);
  return found == json.end() ? null : *found;
}

}  // namespace

nlohmann::json CrashInfo::toJson() const {
  nlohmann::json json = nlohmann::json::object();
  if (type) json["crashType"] = static_cast<int>(*type);
  json["isMainThread"] = isMainThread;
  json["is_debug"] = isDebug;
  json["appInfo"] = appInfo.toJson();
  for (const auto& [key, field] : kTexts) {
    if (this->*field) json[key] = *(this->*field);
  }
  return json;
}

std::string CrashInfo::description() const {
  auto json = toJson();
  json["appInfo"].erase("deviceId");
  // With the default handler, dump() throws on text that is not UTF-8. CrashLogger::save() calls
  // this before it stores anything, so a throw here would lose the record.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<CrashInfo> CrashInfo::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto& mainThread = member(json, "isMainThread");
  const auto& debug = member(json, "is_debug");
  if (!mainThread.is_boolean() || !debug.is_boolean()) return std::nullopt;
  auto appInfo = CrashAppInfo::fromJson(member(json, "appInfo"));
  if (!appInfo) return std::nullopt;

  CrashInfo record;
  record.isMainThread = mainThread.get<bool>();
  record.isDebug = debug.get<bool>();
  record.appInfo = std::move(*appInfo);
  const auto& crashType = member(json, "crashType");
  if (!crashType.is_null()) {
    // A value that is not a number becomes 0 and fails the next check. Comparing as double refuses
    // 1.5, which a cast to int would have turned into 1.
    double raw = crashType.is_number() ? crashType.get<double>() : 0;
    if (raw != 1 && raw != 2) return std::nullopt;
    record.type = static_cast<CrashType>(static_cast<int>(raw));
  }
  for (const auto& [key, field] : kTexts) {
    const auto& value = member(json, key);
    if (value.is_null()) continue;
    if (!value.is_string()) return std::nullopt;
    record.*field = value.get<std::string>();
  }
  return record;
}

std::optional<std::vector<CrashInfo>> CrashInfo::listFromJson(const nlohmann::json& json) {
  if (!json.is_array()) return std::nullopt;
  std::vector<CrashInfo> records;
  for (const auto& entry : json) {
    auto record = fromJson(entry);
    if (!record) return std::nullopt;
    records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace orvu
