#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "OrvuFramework/Telemetry/CrashAppInfo.hpp"
#include "OrvuFramework/Telemetry/CrashInfo.hpp"
#include "OrvuFramework/Telemetry/CrashLogger.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkStorageManager.hpp"
#include "Platform/AVFoundation/AVAggregateAssetDownloadTask.hpp"
#include "Platform/AVFoundation/AVAssetDownloadDelegate.hpp"
#include "Platform/AVFoundation/AVAssetDownloadURLSession.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/MemoryLoader.hpp"
#include "tests/support/TempHome.hpp"

namespace {

constexpr const char* kLateWriteChildVariable = "ORVU_WRITES_AT_EXIT_CHILD";

// A late write of the library: what `prepare` sets up before the process
// leaves, `write` runs after exit began, as a queue still at work would (a
// crash upload's answer, a licence's watermarks, a download's progress).
struct LateWrite {
  std::function<void()> prepare;
  std::function<void()> write;
};

std::shared_ptr<platform::AVAssetDownloadURLSession>& downloads() {
  static auto* session = new std::shared_ptr<platform::AVAssetDownloadURLSession>;
  return *session;
}

// How a download ended, told on its session's delegate queue.
class DownloadEnd : public platform::AVAssetDownloadDelegate {
 public:
  void didCompleteWithError(platform::AVAssetDownloadURLSession&,
                            std::shared_ptr<platform::AVAggregateAssetDownloadTask>,
                            const std::optional<platform::Error>& error) override {
    std::lock_guard lock(mutex_);
    ended_ = true;
    failed_ = error.has_value();
    changed_.notify_all();
  }
  // Whether it ended with an error within `bound`; none when it did not end.
  std::optional<bool> failedWithin(std::chrono::seconds bound) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, bound, [this] { return ended_; })) return std::nullopt;
    return failed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
  bool failed_ = false;
};

// A download of a clear-text video served from memory: no network at exit.
struct MemoryDownload {
  std::shared_ptr<DownloadEnd> end = std::make_shared<DownloadEnd>();
  std::shared_ptr<testsupport::MemoryLoader> loader = std::make_shared<testsupport::MemoryLoader>();
  std::shared_ptr<platform::AVURLAsset> asset =
      platform::AVURLAsset::make(*platform::URL::string(testsupport::kMasterURL));
  std::shared_ptr<platform::AVAssetDownloadURLSession> session;
};

MemoryDownload& memoryDownload() {
  static auto* download = new MemoryDownload;  // never destroyed: used at exit
  return *download;
}

const std::map<std::string, LateWrite>& lateWrites() {
  static const auto* writes = new std::map<std::string, LateWrite>{
      {"suite",
       {[] { platform::UserDefaults::suite("com.orvu.late")->set("opened", true); },
        [] { platform::UserDefaults::suite("com.orvu.late")->set("late", 1); }}},
      {"crashStore",
       {[] {
          auto record = orvu::CrashInfo::fromJson(nlohmann::json{
              {"isMainThread", true},
              {"is_debug", false},
              {"appInfo", orvu::CrashAppInfo::current().toJson()},
              {"crashType", 2},
              {"name", "std::out_of_range"},
              {"reason", "index 7"},
              {"stack_trace", "0 libOrvuFramework.so 0x02 orvu::DispatchOnce::execute + 8"}});
          orvu::CrashLogger::shared()->save(record.value());
        },
        [] {
          // The service accepted the stored records: the store is rewritten.
          auto logger = orvu::CrashLogger::shared();
          logger->handleUploadResult(true, logger->loadCrashLogs().value());
        }}},
      {"watermarks",
       {[] { orvu::WaterMarkStorageManager::shared(); },
        [] {
          orvu::WaterMarkStorageManager::shared()->replaceWaterMarks(
              "video", std::vector<orvu::WaterMarkInfo>{});
        }}},
      {"downloadRecords",
       {[] {
          downloads() = platform::AVAssetDownloadURLSession::make("late-downloads", {}, nullptr);
        },
        [] {
          downloads()->aggregateAssetDownloadTask(
              platform::AVURLAsset::make(*platform::URL::string("https://127.0.0.1:9/m.m3u8")),
              {platform::AVMediaSelection{}}, "late");
        }}},
      {"downloadFolders",
       {[] {
          auto& d = memoryDownload();
          d.asset->resourceLoader()->setDelegate(
              d.loader, platform::DispatchQueue::make("late-folders loader"));
          d.session = platform::AVAssetDownloadURLSession::make("late-folders", d.end, nullptr);
        },
        [] {
          // Refused, the download ends with an error; the wait is bounded so
          // that a download that never ends fails the child.
          auto& d = memoryDownload();
          d.session->aggregateAssetDownloadTask(d.asset, {platform::AVMediaSelection{}}, "late")
              ->resume();
          const auto failed = d.end->failedWithin(std::chrono::seconds(30));
          if (failed != true) {
            std::fprintf(stderr, "the download after exit began %s\n",
                         failed ? "completed" : "did not end");
            std::_Exit(1);
          }
        }}},
  };
  return *writes;
}

std::filesystem::path& childHome() {
  static auto* home = new std::filesystem::path;  // never destroyed: read at exit
  return *home;
}

std::string& childWrite() {
  static auto* name = new std::string;  // never destroyed: read at exit
  return *name;
}

// The child: a host whose exit handler removes its home. The library sets to
// work after that handler is registered; a handler registered before it runs
// after the home is gone and makes one of the library's late writes.
TEST(WritesAtExit, DISABLED_Child) {
  const char* spec = std::getenv(kLateWriteChildVariable);
  ASSERT_NE(spec, nullptr);
  std::istringstream in(spec);
  in >> childWrite() >> childHome();
  ASSERT_TRUE(lateWrites().count(childWrite()));
  ::setenv("ORVU_HOME", childHome().c_str(), 1);
  std::filesystem::create_directories(childHome() / "Documents");
  std::atexit([] { lateWrites().at(childWrite()).write(); });
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(childHome(), ignored);
  });
  lateWrites().at(childWrite()).prepare();
  ASSERT_TRUE(std::filesystem::exists(childHome()));
  std::exit(0);
}

// A write of the library that comes once the host's exit handler removed the
// home brings nothing back: no folder, no temporary file, no half a file.
class WritesAtExit : public ::testing::TestWithParam<std::string> {};

TEST_P(WritesAtExit, BringBackNothingTheHostRemoved) {
  testsupport::TempHome scratch;
  const auto home = scratch.path() / "home";
  EXPECT_EQ(
      testsupport::runTestInChildProcessWithoutReports(
          "WritesAtExit.DISABLED_Child", kLateWriteChildVariable, GetParam() + " " + home.string()),
      "");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path()))
    left.push_back(std::filesystem::relative(entry.path(), scratch.path()).string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(LateWrites, WritesAtExit,
                         ::testing::Values("suite", "crashStore", "watermarks", "downloadRecords",
                                           "downloadFolders"),
                         [](const auto& info) { return info.param; });

}  // namespace
