#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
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
// first, within a fixed budget), and uploads them at a later start,
// forgetting the ones sent once the service accepted them.
// Threading: every member may be called from any thread. The suite writes
// each value atomically before it returns, so a record is on disk before the
// crashing process goes on to abort. One lock orders the changes of the
// stored list; the crashing thread may take it again if it crashed holding
// it.
class CrashLogger : public CrashDetectorDelegate, public std::enable_shared_from_this<CrashLogger> {
 public:
  static constexpr const char* kDefaultSuiteName = "group.com.orvu.OrvuFramework";
  static constexpr const char* kStoreKey = "crashLogs";
  // The store's budget: the newest records that fit in both bounds are
  // kept, the oldest dropped first; the newest one is kept whatever its
  // size. A stored record keeps the first frames of its call stack.
  static constexpr std::size_t kStoreRecordLimit = 50;
  static constexpr std::size_t kStoreByteLimit = 256 * 1024;
  static constexpr std::size_t kStackFrameLimit = 100;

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

  // Prints the record (without the device id); stores it only when its
  // stack mentions the library ("orvuframework" or
  // "orvuplayerviewcontroller", in any letter case), then drops the oldest
  // records beyond the budget. A store that cannot be written is printed.
  void save(const CrashInfo& record) override;
  // Puts an upload on the background global queue; returns at once. One
  // such upload runs at a time: asked for while one runs, it runs once more
  // after it (however often it was asked), and sends what is stored then.
  void syncUpCrashLogs();
  // The stored records; none when nothing is stored or the stored value
  // cannot be read.
  std::optional<std::vector<CrashInfo>> loadCrashLogs() const;
  // Sends the stored records, each stamped with its upload time (in the
  // copy sent only); nothing when none are stored.
  void uploadCrashLogs();
  // Once the service accepted `sent` (as stored, without upload times),
  // forgets those records; records stored since stay.
  void handleUploadResult(bool accepted, const std::vector<CrashInfo>& sent);

 private:
  // uploadCrashLogs(), then `done` once it has ended (sent and answered, or
  // nothing to send).
  void upload(std::function<void()> done);
  void scheduleUpload();
  void scheduledUploadEnded();
  // Stores the encoded records as the list (none: removes the key); prints
  // a write that fails. With storeMutex_ held.
  void storeLocked(const std::vector<std::string>& encoded);

  std::shared_ptr<platform::UserDefaults> groupUserDefaults_;
  std::recursive_mutex storeMutex_;
  std::mutex uploadMutex_;
  enum class Upload { idle, running, again };
  Upload upload_ = Upload::idle;  // guarded by uploadMutex_
};

}  // namespace orvu
