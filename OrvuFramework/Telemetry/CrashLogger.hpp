#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Telemetry/CrashDetector.hpp"

namespace platform {
class UserDefaults;
}

namespace orvu {

// The crash delegate: keeps the records of crashes that went through the
// library in a defaults suite, as one JSON array under "crashLogs" (oldest
// first), and uploads them at a later start, forgetting them once the
// service accepted them.
// Threading: every member may be called from any thread. The suite writes
// each value atomically before it returns, so a record is on disk before the
// crashing process goes on to abort.
class CrashLogger : public CrashDetectorDelegate, public std::enable_shared_from_this<CrashLogger> {
 public:
  static constexpr const char* kDefaultSuiteName = "group.com.orvu.OrvuFramework";
  static constexpr const char* kStoreKey = "crashLogs";

  // Created on first use, never destroyed; creating it fixes the framework
  // launch time.
  static std::shared_ptr<CrashLogger> shared();

  // The suite the shared instance opens; a setting read once, at its
  // creation. A name the platform refuses gives the standard defaults.
  static std::string suiteName();
  static void setSuiteName(std::string name);

  explicit CrashLogger(std::shared_ptr<platform::UserDefaults> groupUserDefaults);
  const std::shared_ptr<platform::UserDefaults>& groupUserDefaults() const {
    return groupUserDefaults_;
  }

  // Prints the record; stores it only when its stack mentions the library
  // ("orvuframework" or "orvuplayerviewcontroller", in any letter case).
  void save(const CrashInfo& record) override;
  // Puts uploadCrashLogs() on the background global queue; returns at once.
  void syncUpCrashLogs();
  // The stored records; none when nothing is stored or the stored value
  // cannot be read.
  std::optional<std::vector<CrashInfo>> loadCrashLogs() const;
  // Sends the stored records, each stamped with its upload time (in the
  // copy sent only); nothing when none are stored.
  void uploadCrashLogs();
  // Forgets the stored records once the service accepted them.
  void handleUploadResult(bool accepted);

 private:
  std::shared_ptr<platform::UserDefaults> groupUserDefaults_;
};

}  // namespace orvu
