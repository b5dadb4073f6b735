#include "OrvuFramework/Telemetry/CrashLogger.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Telemetry/CrashTimeFormat.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

namespace orvu {
namespace {

struct SuiteNameSetting {
  std::mutex mutex;
  std::string name = CrashLogger::kDefaultSuiteName;
};

SuiteNameSetting& suiteNameSetting() {
  static auto* setting = new platform::PerLaunch<SuiteNameSetting>;
  return setting->get();
}

std::shared_ptr<platform::UserDefaults> openSuite() {
  auto suite = platform::UserDefaults::suite(CrashLogger::suiteName());
  if (suite->status() == platform::UserDefaults::Status::refusedName)
    return platform::UserDefaults::standard();
  return suite;
}

// Whether the crash went through the library: its module or its public
// player view controller (a host subclass's frames name the subclass).
bool mentionsLibrary(std::string stack) {
  std::transform(stack.begin(), stack.end(), stack.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return stack.find("orvuframework") != std::string::npos ||
         stack.find("orvuplayerviewcontroller") != std::string::npos;
}

nlohmann::json encode(const std::vector<CrashInfo>& records) {
  auto list = nlohmann::json::array();
  for (const auto& record : records) list.push_back(record.toJson());
  return list;
}

}  // namespace

std::shared_ptr<CrashLogger> CrashLogger::shared() {
  static auto* instance = new platform::PerLaunch<std::shared_ptr<CrashLogger>>([] {
    CrashDetector::frameworkLaunchTime();
    return std::make_shared<CrashLogger>(openSuite());
  });
  return instance->get();
}

std::string CrashLogger::suiteName() {
  auto& setting = suiteNameSetting();
  std::lock_guard lock(setting.mutex);
  return setting.name;
}

void CrashLogger::setSuiteName(std::string name) {
  auto& setting = suiteNameSetting();
  std::lock_guard lock(setting.mutex);
  setting.name = std::move(name);
}

CrashLogger::CrashLogger(std::shared_ptr<platform::UserDefaults> groupUserDefaults)
    : groupUserDefaults_(std::move(groupUserDefaults)) {}

void CrashLogger::save(const CrashInfo& record) {
  LogOutput::writeLine("CrashInfo " + encode({record}).front().dump());
  if (!record.callStack || !mentionsLibrary(*record.callStack)) return;
  auto records = loadCrashLogs().value_or(std::vector<CrashInfo>{});
  records.push_back(record);
  std::string text;
  try {
    text = encode(records).dump();
  } catch (const nlohmann::json::exception& error) {
    LogOutput::writeLine(std::string("Unable to encode crash logs to storage (") + error.what() +
                         ")");
    return;
  }
  groupUserDefaults_->set(kStoreKey, platform::PropertyValue::Data(text.begin(), text.end()));
}

void CrashLogger::syncUpCrashLogs() {
  std::weak_ptr<CrashLogger> weak = weak_from_this();
  platform::DispatchQueue::global(platform::DispatchQueue::QoS::background)->async([weak] {
    if (auto self = weak.lock()) self->uploadCrashLogs();
  });
}

std::optional<std::vector<CrashInfo>> CrashLogger::loadCrashLogs() const {
  auto data = groupUserDefaults_->data(kStoreKey);
  if (!data) return std::nullopt;
  std::string failure;
  try {
    auto records = CrashInfo::listFromJson(nlohmann::json::parse(data->begin(), data->end()));
    if (records) return records;
    failure = "the stored value is not a list of crash records";
  } catch (const nlohmann::json::exception& error) {
    failure = error.what();
  }
  LogOutput::writeLine("Unable to Decode Crash Logs from storage (" + failure + ")");
  return std::nullopt;
}

void CrashLogger::uploadCrashLogs() {
  auto records = loadCrashLogs();
  if (!records || records->empty()) return;
  for (auto& record : *records)
    record.uploadTime = CrashTimeFormat::iso8601(platform::Clock::wallNow());
  std::weak_ptr<CrashLogger> weak = weak_from_this();
  NetworkManager::shared()->sendCrashLogs(*records, [weak](bool accepted) {
    if (auto self = weak.lock()) self->handleUploadResult(accepted);
  });
}

void CrashLogger::handleUploadResult(bool accepted) {
  if (accepted) groupUserDefaults_->removeObject(kStoreKey);
}

}  // namespace orvu
