/*
 * Keeps crash records in a defaults suite as one JSON array and uploads them. Saving reads the
 * list, appends the new record, trims the list and writes it back under storeMutex_. Uploading
 * sends a stamped copy and, once that is accepted, rereads the store and takes out the records
 * that were sent. Scheduled uploads follow a three-state field under uploadMutex_, so requests
 * made during a run merge into one further run; uploadCrashLogs() does not go through that state.
 */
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
#include "Platform/Foundation/ExitGate.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

namespace orvu {
namespace {

struct SuiteNameSetting {
  std::mutex mutex;
  std::string name = CrashLogger::kDefaultSuiteName;
};

SuiteNameSetting& suiteNameSetting() {
  // Allocated once and never deleted, so the setting can still be read while static objects are
  // being destroyed at exit.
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
  // Works on its own copy of the stack. The unsigned char parameter matters because std::tolower
  // is undefined for negative values, which bytes above 127 can be as plain char.
  std::transform(stack.begin(), stack.end(), stack.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return stack.find("orvuframework") != std::string::npos ||
         stack.find("orvuplayerviewcontroller") != std::string::npos;
}

// The record as stored: its call stack cut after the first frames.
CrashInfo withStackCut(CrashInfo record) {
  if (!record.callStack) return record;
  auto& stack = *record.callStack;
  std::size_t end = 0;
  // Frames are separated by '\r', and `end` stands just past the last separator found. With a
  // limit of 2, "a\rb\rc" reaches frames == 2 with end == 4 and is cut to 3 characters, "a\rb". A
  // stack with fewer separators than the limit runs into npos and stays whole.
  for (std::size_t frames = 0; end != std::string::npos; ++frames) {
    if (frames == CrashLogger::kStackFrameLimit) {
      stack.resize(end - 1);
      break;
    }
    end = stack.find('\r', end);
    if (end != std::string::npos) ++end;
  }
  return record;
}

// Drops the oldest records until the list fits the budget; the newest stays.
void keepWithinBudget(std::vector<std::string>& encoded) {
  // Starting at 1 and adding size + 1 for each record gives the exact length of the array text.
  // Records of 10 and 20 bytes give 1 + 11 + 21 = 33: 30 bytes of records, two brackets and one
  // comma.
  std::size_t bytes = 1;  // "[" and "]", and a "," between records
  for (const auto& record : encoded) bytes += record.size() + 1;
  std::size_t first = 0;
  while (encoded.size() - first > 1 && (encoded.size() - first > CrashLogger::kStoreRecordLimit ||
                                        bytes > CrashLogger::kStoreByteLimit)) {
    bytes -= encoded[first++].size() + 1;
  }
  encoded.erase(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(first));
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
  LogOutput::writeLine("CrashInfo " + record.description());
  // The whole stack is searched, before the cut, so a mention beyond the last stored frame still
  // counts.
  if (!record.callStack || !mentionsLibrary(*record.callStack)) return;
  std::lock_guard lock(storeMutex_);
  // A stored value that cannot be read counts as an empty list, so the write below replaces it.
  auto records = loadCrashLogs().value_or(std::vector<CrashInfo>{});
  records.push_back(withStackCut(record));
  std::vector<std::string> encoded;
  try {
    // The whole list is encoded before the store is touched, so an encoding error leaves the
    // stored value as it was.
    for (const auto& kept : records) encoded.push_back(kept.toJson().dump());
  } catch (const nlohmann::json::exception& error) {
    LogOutput::writeLine(std::string("Unable to encode crash logs to storage (") + error.what() +
                         ")");
    return;
  }
  keepWithinBudget(encoded);
  storeLocked(encoded);
}

void CrashLogger::storeLocked(const std::vector<std::string>& encoded) {
  bool written = false;
  if (encoded.empty()) {
    written = groupUserDefaults_->removeObject(kStoreKey);
  } else {
    platform::PropertyValue::Data data{'['};
    for (const auto& record : encoded) {
      // Before the first record the data holds only the bracket, so a size above 1 means a
      // separator is due.
      if (data.size() > 1) data.push_back(',');
      data.insert(data.end(), record.begin(), record.end());
    }
    data.push_back(']');
    written = groupUserDefaults_->set(kStoreKey, std::move(data));
  }
  // After exit began the suite drops every write: expected, not reported.
  if (!written && !platform::ExitGate::fileWrites().closed()) {
    LogOutput::writeLine("Unable to write crash logs to storage (the defaults suite " +
                         groupUserDefaults_->suiteName() + " could not be written)");
  }
}

void CrashLogger::syncUpCrashLogs() {
  {
    std::lock_guard lock(uploadMutex_);
    if (upload_ != Upload::idle) {
      upload_ = Upload::again;
      return;
    }
    // Set before the lock is released, so a second caller sees a run in progress and does not
    // schedule another one.
    upload_ = Upload::running;
  }
  scheduleUpload();
}

void CrashLogger::scheduleUpload() {
  // Neither the queue nor the network callback keeps the logger alive. If it is gone by then, the
  // step is skipped, and the upload state has gone with it.
  std::weak_ptr<CrashLogger> weak = weak_from_this();
  platform::DispatchQueue::global(platform::DispatchQueue::QoS::background)->async([weak] {
    if (auto self = weak.lock())
      self->upload([weak] {
        if (auto self = weak.lock()) self->scheduledUploadEnded();
      });
  });
}

void CrashLogger::scheduledUploadEnded() {
  {
    std::lock_guard lock(uploadMutex_);
    // However many requests came in during the run, they left the single value `again`, so three
    // of them lead to one more run. The state goes back to running under the same lock, which
    // leaves no gap for another caller to start a run of its own.
    if (upload_ != Upload::again) {
      upload_ = Upload::idle;
      return;
    }
    upload_ = Upload::running;
  }
  scheduleUpload();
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
  upload(nullptr);
}

void CrashLogger::upload(std::function<void()> done) {
  // Read without storeMutex_. A record saved while the upload is under way is not in `sent`, and
  // handleUploadResult() rereads the store, so that record is kept.
  auto records = loadCrashLogs();
  if (!records || records->empty()) {
    if (done) done();
    return;
  }
  // Only the copy gets upload times. Equality covers uploadTime too, so a stamped record would no
  // longer match its stored twin in handleUploadResult().
  auto stamped = *records;
  for (auto& record : stamped)
    record.uploadTime = CrashTimeFormat::iso8601(platform::Clock::wallNow());
  std::weak_ptr<CrashLogger> weak = weak_from_this();
  const bool started = NetworkManager::shared()->sendCrashLogs(
      stamped, [weak, sent = std::move(*records), done](bool accepted) {
        if (auto self = weak.lock()) self->handleUploadResult(accepted, sent);
        if (done) done();
      });
  // When the send did not start, `done` is called here instead. Without it a scheduled upload
  // would leave upload_ at running, and later requests would only mark it `again`.
  if (!started && done) done();
}

void CrashLogger::handleUploadResult(bool accepted, const std::vector<CrashInfo>& sent) {
  if (!accepted) return;
  std::lock_guard lock(storeMutex_);
  auto stored = loadCrashLogs();
  if (!stored) return;
  // Each sent record takes out one stored record equal to it.
  auto unsent = sent;
  std::vector<std::string> kept;
  for (const auto& record : *stored) {
    // Matches are used up one at a time: with two equal records stored and one of them sent, the
    // second stays.
    auto found = std::find(unsent.begin(), unsent.end(), record);
    if (found != unsent.end()) {
      unsent.erase(found);
      continue;
    }
    kept.push_back(record.toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  // Nothing matched, for example because the sent records were dropped for the budget meanwhile,
  // so no write is needed.
  if (kept.size() == stored->size()) return;
  storeLocked(kept);
}

}  // namespace orvu
