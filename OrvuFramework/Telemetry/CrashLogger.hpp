#pragma once

#include <memory>
#include <vector>

#include "OrvuFramework/Core/CallRecord.hpp"
#include "OrvuFramework/Telemetry/CrashDetector.hpp"

namespace orvu {

// The crash delegate that keeps crash records and uploads them. This stand-in
// keeps the records it is given in memory and records the upload requests;
// storage and the upload job come with the crash reporter.
// Threading: every member may be called from any thread.
class CrashLogger : public CrashDetectorDelegate {
 public:
  // Created on first use, never destroyed.
  static std::shared_ptr<CrashLogger> shared();

  void save(const CrashInfo& record) override;
  // Schedules an upload of the stored records and returns at once.
  void syncUpCrashLogs();

  std::vector<CrashInfo> savedRecords() const;
  const CallRecord& calls() const { return calls_; }

 private:
  mutable std::mutex mutex_;
  std::vector<CrashInfo> records_;
  CallRecord calls_;
};

}  // namespace orvu
