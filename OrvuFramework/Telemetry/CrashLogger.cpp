#include "OrvuFramework/Telemetry/CrashLogger.hpp"

#include "Platform/Dispatch/PerLaunch.hpp"

namespace orvu {

std::shared_ptr<CrashLogger> CrashLogger::shared() {
  static auto* instance = new platform::PerLaunch<std::shared_ptr<CrashLogger>>([] {
    CrashDetector::frameworkLaunchTime();
    return std::make_shared<CrashLogger>();
  });
  return instance->get();
}

void CrashLogger::save(const CrashInfo& record) {
  calls_.record("save(_:)");
  std::lock_guard lock(mutex_);
  records_.push_back(record);
}

void CrashLogger::syncUpCrashLogs() {
  calls_.record("syncUpCrashLogs()");
}

std::vector<CrashInfo> CrashLogger::savedRecords() const {
  std::lock_guard lock(mutex_);
  return records_;
}

}  // namespace orvu
