#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Telemetry/CrashLogger.hpp"
#include "OrvuFramework/UIPlayer/Utils/DispatchOnce.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/VideoService.hpp"

// Outside the anonymous namespace, so that its frame has an exported name.
[[noreturn]] void throwFromCrashTest(const std::string& reason) {
  throw std::out_of_range(reason);
}

namespace {

using orvu::CrashInfo;
using orvu::CrashLogger;
using Json = nlohmann::json;

constexpr const char* kChildTest = "CrashLoggerChild.DISABLED_Crash";
constexpr const char* kChildVariable = "ORVU_CRASH_LOGGER_CHILD";

// A record as the reader makes it, with `stack` as its call stack.
CrashInfo recordWithStack(const std::optional<std::string>& stack,
                          const std::string& reason = "index 7") {
  Json json = {{"isMainThread", true},
               {"is_debug", false},
               {"appInfo", orvu::CrashAppInfo::current().toJson()},
               {"crashType", 2},
               {"name", "std::out_of_range"},
               {"reason", reason}};
  if (stack) json["stack_trace"] = *stack;
  return CrashInfo::fromJson(json).value();
}

// A call stack of `frames` frames through the library, about 100 bytes each.
std::string libraryStack(std::size_t frames) {
  std::string stack;
  for (std::size_t i = 0; i < frames; ++i) {
    if (i > 0) stack += '\r';
    stack += std::to_string(i) +
             " libOrvuFramework.so 0x00007f3a1c2b4e10 "
             "orvu::AssetResourceLoaderDelegate::handleLoadingRequest(frame) + 132";
  }
  return stack;
}

std::vector<std::string> reasons(const std::optional<std::vector<CrashInfo>>& records) {
  std::vector<std::string> out;
  for (const auto& record : records.value_or(std::vector<CrashInfo>{}))
    out.push_back(record.reason.value_or(""));
  return out;
}

const std::string kLibraryStack =
    "0 host 0x01 throwSomething + 4\r1 libOrvuFramework.so 0x02 orvu::DispatchOnce::execute + 8";

std::filesystem::path savedCountFile() {
  return std::filesystem::path(std::getenv("ORVU_HOME")) / "saved-count";
}

// Runs only inside a child process started by the tests below. The variable
// says how the child dies: "<how>|<reason>". The child shares the parent's
// home.
TEST(CrashLoggerChild, DISABLED_Crash) {
  const char* value = std::getenv(kChildVariable);
  if (!value) GTEST_SKIP();
  const std::string spec = value;
  const std::string how = spec.substr(0, spec.find('|'));
  const std::string reason = spec.substr(spec.find('|') + 1);
  auto logger = CrashLogger::shared();
  orvu::CrashDetector::add(logger);

  if (how == "library") {
    // This launch's instance has run no block yet.
    orvu::DispatchOnce::shared().execute([&] { throwFromCrashTest(reason); });
  } else if (how == "test") {
    throwFromCrashTest(reason);
  } else if (how == "main-queue") {
    platform::DispatchQueue::main()->async([reason] { throwFromCrashTest(reason); });
    testsupport::pumpMain();
  } else if (how == "store-loop") {
    // Stores records until killed; tells the parent how many are stored.
    const auto record = recordWithStack(kLibraryStack, reason);
    for (int saved = 1; saved <= 300; ++saved) {
      logger->save(record);
      std::ofstream(savedCountFile().string() + ".new") << saved;
      std::filesystem::rename(savedCountFile().string() + ".new", savedCountFile());
    }
    for (;;) ::pause();
  }
  FAIL() << "the child did not crash";
}

class CrashLoggerTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    testsupport::LoopbackServer::trustTestCA();
    ASSERT_TRUE(service.start());
    orvu::NetworkManager::setAnalyticsBaseAddress(service.server().origin());
  }
  void TearDown() override {
    for (const auto& violation : service.violations()) ADD_FAILURE() << violation;
  }

  // A child process on this home that ends by abort after an uncaught
  // exception thrown as `how` says.
  static void crashChild(const std::string& how, const std::string& reason = "index 7") {
    auto end = testsupport::runTestInChild(kChildTest, kChildVariable, how + "|" + reason);
    ASSERT_EQ(end.signal, SIGABRT) << end.describe();
  }
  // The records stored under the key, read the way the logger reads them.
  // Opens the suite: call it only once the children that write it have ended.
  static std::optional<std::vector<CrashInfo>> stored() {
    return CrashLogger::shared()->loadCrashLogs();
  }
  static bool keyStored() {
    return CrashLogger::shared()->groupUserDefaults()->object(CrashLogger::kStoreKey).has_value();
  }
  // Info lines on. The logger is registered first, so that setting the level
  // asks for no upload of its own.
  static void logInfo() {
    orvu::CrashDetector::add(CrashLogger::shared());
    orvu::Lumeno::setLogLevel(orvu::Lumeno::LogLevel::info);
  }
  // Runs an upload on this thread and returns the lines it printed: a list to
  // send is encoded and logged before this returns.
  static std::vector<std::string> uploadLines() {
    logInfo();
    testsupport::LogCapture log;
    CrashLogger::shared()->uploadCrashLogs();
    return log.lines();
  }
  static bool printed(const std::vector<std::string>& lines, const std::string& part) {
    return std::ranges::any_of(
        lines, [&](const std::string& line) { return line.find(part) != std::string::npos; });
  }
  static constexpr const char* kSent = "Crash Logging API JSON";

  testsupport::VideoService service;
};

struct ThrowCase {
  const char* how;
  bool stored;
};

void PrintTo(const ThrowCase& c, std::ostream* os) {
  *os << c.how;
}

class CrashThrownAs : public CrashLoggerTest, public testing::WithParamInterface<ThrowCase> {};

TEST_P(CrashThrownAs, IsStoredOnlyWhenItWentThroughTheLibrary) {
  crashChild(GetParam().how);
  auto records = stored();
  if (!GetParam().stored) {
    EXPECT_FALSE(records);
    return;
  }
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ((*records)[0].name, "std::out_of_range");
  EXPECT_EQ((*records)[0].reason, "index 7");
  EXPECT_NE((*records)[0].callStack.value_or("").find("libOrvuFramework"), std::string::npos);
  EXPECT_FALSE((*records)[0].uploadTime);
}

INSTANTIATE_TEST_SUITE_P(Throws, CrashThrownAs,
                         testing::Values(ThrowCase{"library", true},
                                         // thrown in test code alone
                                         ThrowCase{"test", false},
                                         // a host block on the stand-ins' main queue
                                         ThrowCase{"main-queue", false}),
                         [](const auto& info) {
                           std::string name = info.param.how;
                           std::erase(name, '-');
                           return name;
                         });

TEST_F(CrashLoggerTest, TheStackFilterIgnoresLetterCase) {
  struct Case {
    std::optional<std::string> stack;
    bool kept;
  };
  const Case cases[] = {
      {kLibraryStack, true},
      {"0 libORVUFRAMEWORK.so 0x1 f + 1", true},
      // A host subclass of the public player screen names the subclass
      // and its base class.
      {"0 host 0x1 HostPlayer::play() + 4\r1 host 0x2 orvuPLAYERViewController::viewDidLoad + 8",
       true},
      {"0 host 0x1 main + 4\r1 libplatform.so 0x2 platform::DispatchQueue::drain() + 8", false},
      {"", false},
      {std::nullopt, false},
  };
  auto logger = CrashLogger::shared();
  std::size_t kept = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stack.value_or("no stack"));
    testsupport::LogCapture log;
    logger->save(recordWithStack(c.stack));
    kept += c.kept;
    EXPECT_EQ(stored().value_or(std::vector<CrashInfo>{}).size(), kept);
    // Printed whether kept or not.
    EXPECT_FALSE(log.lines().empty());
  }
}

// The debug print describes the crash, not the device.
TEST_F(CrashLoggerTest, TheRecordIsPrintedWithoutTheDeviceId) {
  auto record = recordWithStack(kLibraryStack, "index 7 of 3");
  record.appInfo.deviceId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
  testsupport::LogCapture log;
  CrashLogger::shared()->save(record);
  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("index 7 of 3"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("std::out_of_range"), std::string::npos) << lines[0];
  for (const auto& line : lines) EXPECT_EQ(line.find("6F9619FF"), std::string::npos) << line;
}

TEST_F(CrashLoggerTest, TheNextStartUploadsTheRecordsAndForgetsThemOnceAccepted) {
  crashChild("library", "first");
  crashChild("library", "second");
  auto records = stored();
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].reason, "first");
  EXPECT_EQ((*records)[1].reason, "second");

  // The first entry point of this process, the next start, uploads them.
  orvu::Lumeno::setEnableAutoPlay(true);
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return !service.crashLogs().empty(); }));
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return !keyStored(); }));
  const auto logs = service.crashLogs();
  ASSERT_EQ(logs.size(), 1u);
  ASSERT_EQ(logs[0].size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    auto sent = CrashInfo::fromJson(logs[0][i]);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->uploadTime);
    EXPECT_NE(sent->callStack.value_or("").find('\r'), std::string::npos);
    sent->uploadTime.reset();
    EXPECT_EQ(*sent, (*records)[i]);
  }
  // A later start finds nothing to send.
  EXPECT_FALSE(printed(uploadLines(), kSent));
}

TEST_F(CrashLoggerTest, ARefusedOrFailedUploadKeepsTheStoreAsItWas) {
  struct Case {
    const char* what;
    testsupport::LoopbackAnswer answer;
    const char* printed;
  };
  testsupport::LoopbackAnswer refused;
  refused.status = 500;
  testsupport::LoopbackAnswer closed;
  closed.closeConnection = true;
  const Case cases[] = {
      {"500", refused, "HTTP Status code: 500"},
      {"closed connection", closed, "Crash Logging API Failed with error"},
  };
  auto logger = CrashLogger::shared();
  logger->save(recordWithStack(kLibraryStack));
  const auto before = logger->groupUserDefaults()->data(CrashLogger::kStoreKey);
  ASSERT_TRUE(before);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logInfo();
    testsupport::LogCapture log;
    // Two failing uploads: completions run in turn, so the first one's has
    // ended once the second one's line is printed.
    service.failCrashLogs(2, c.answer);
    logger->uploadCrashLogs();
    logger->uploadCrashLogs();
    ASSERT_TRUE(testsupport::pumpMainUntil([&] {
      std::size_t printed = 0;
      for (const auto& line : log.lines()) printed += line.find(c.printed) != std::string::npos;
      return printed == 2;
    }));
    EXPECT_EQ(logger->groupUserDefaults()->data(CrashLogger::kStoreKey), before);
    auto records = stored();
    ASSERT_TRUE(records);
    EXPECT_FALSE((*records)[0].uploadTime);
  }
  EXPECT_TRUE(service.crashLogs().empty());
}

TEST_F(CrashLoggerTest, NothingStoredSendsNothing) {
  EXPECT_FALSE(printed(uploadLines(), kSent));
  EXPECT_EQ(service.server().requestCount("/api/crash/log"), 0u);
}

TEST_F(CrashLoggerTest, UnreadableStoredDataIsNotSentAndTheNextCrashReplacesIt) {
  Json crashType3 = recordWithStack(kLibraryStack).toJson();
  crashType3["crashType"] = 3;
  const std::string cases[] = {"not json", R"({"a": 1})", Json::array({crashType3}).dump()};
  auto logger = CrashLogger::shared();
  for (const auto& value : cases) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(logger->groupUserDefaults()->set(
        CrashLogger::kStoreKey, platform::PropertyValue::Data(value.begin(), value.end())));
    const auto lines = uploadLines();
    EXPECT_FALSE(printed(lines, kSent));
    EXPECT_TRUE(printed(lines, "Unable to Decode Crash Logs from storage ("));

    logger->save(recordWithStack(kLibraryStack, "after"));
    auto records = stored();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ((*records)[0].reason, "after");
  }
}

TEST_F(CrashLoggerTest, AProcessKilledWhileItStoresLeavesTheEarlierRecordsReadable) {
  // What a write cut short by an earlier kill left, as the store's writes
  // name their temporary files.
  const auto preferences = platform::Home::preferences();
  const std::string fileName = CrashLogger::suiteName() + ".plist";
  std::filesystem::create_directories(preferences);
  std::ofstream(preferences / ("." + fileName + ".Kx81Qa")) << "half a write";
  const int child =
      testsupport::startTestInChildProcess(kChildTest, kChildVariable, "store-loop|kept");
  ASSERT_GT(child, 0);
  int savedBeforeKill = 0;
  const bool saving = testsupport::pumpMainUntil([&] {
    std::ifstream(savedCountFile()) >> savedBeforeKill;
    return savedBeforeKill >= 20;
  });
  testsupport::killChildProcess(child);
  ASSERT_TRUE(saving);
  auto records = stored();
  ASSERT_TRUE(records) << "the store was left unreadable";
  EXPECT_GE(records->size(), static_cast<std::size_t>(savedBeforeKill));
  for (const auto& record : *records) EXPECT_EQ(record.reason, "kept");
  // Loading the store swept the interrupted writes.
  std::vector<std::string> leftovers;
  for (const auto& entry : std::filesystem::directory_iterator(preferences)) {
    const auto name = entry.path().filename().string();
    if (name.starts_with("." + fileName + ".")) leftovers.push_back(name);
  }
  EXPECT_EQ(leftovers, std::vector<std::string>{});
}

// Every entry point asks for an upload while analytics is off: asked for at
// once, they send the record once, and once the service accepts, the key is
// gone.
TEST_F(CrashLoggerTest, TenUploadsAtOnceWithAnalyticsOffEndWithTheKeyRemoved) {
  auto logger = CrashLogger::shared();
  logger->save(recordWithStack(kLibraryStack));
  orvu::Lumeno::setEnableTallyo(false);
  std::vector<std::thread> callers;
  for (int i = 0; i < 10; ++i) callers.emplace_back([logger] { logger->syncUpCrashLogs(); });
  for (auto& caller : callers) caller.join();
  ASSERT_TRUE(
      testsupport::pumpMainUntil([&] { return !service.crashLogs().empty() && !keyStored(); }));
  for (const auto& log : service.crashLogs()) EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(service.server().requestCount("/api/crash/log"), 1u);
}

TEST_F(CrashLoggerTest, TheStoreKeepsTheNewestRecordsWithinItsBudget) {
  auto logger = CrashLogger::shared();
  // The newest records, oldest first, ending with the last one saved.
  auto expectNewest = [&](const std::string& prefix, int saved) -> std::size_t {
    const auto kept = reasons(stored());
    EXPECT_FALSE(kept.empty());
    for (std::size_t j = 0; j < kept.size(); ++j)
      EXPECT_EQ(kept[j], prefix + std::to_string(saved - kept.size() + j));
    return kept.size();
  };
  // Records of 60 frames: the byte bound keeps fewer than were saved.
  const auto stack = libraryStack(60);
  constexpr int kLarge = 40;
  for (int i = 0; i < kLarge; ++i) {
    logger->save(recordWithStack(stack, "large " + std::to_string(i)));
    const auto data = logger->groupUserDefaults()->data(CrashLogger::kStoreKey);
    ASSERT_TRUE(data);
    EXPECT_LE(data->size(), CrashLogger::kStoreByteLimit);
  }
  const auto large = expectNewest("large ", kLarge);
  EXPECT_LT(large, static_cast<std::size_t>(kLarge));
  EXPECT_GE(large, 10u);
  // Small records: the count bound keeps the newest 50.
  for (int i = 0; i < 60; ++i)
    logger->save(recordWithStack(kLibraryStack, "small " + std::to_string(i)));
  EXPECT_EQ(expectNewest("small ", 60), CrashLogger::kStoreRecordLimit);

  // A deep stack keeps its first frames.
  logger->save(recordWithStack(libraryStack(500), "deep"));
  auto records = stored();
  ASSERT_TRUE(records);
  EXPECT_EQ(records->back().reason, "deep");
  EXPECT_EQ(records->back().callStack, libraryStack(CrashLogger::kStackFrameLimit));

  // A record larger than the whole budget is still kept, alone.
  const std::string huge(CrashLogger::kStoreByteLimit + 1, 'x');
  logger->save(recordWithStack(kLibraryStack, huge));
  EXPECT_EQ(reasons(stored()), std::vector<std::string>{huge});
}

TEST_F(CrashLoggerTest, AStoreThatCannotBeWrittenIsReported) {
  // A folder where the suite's file belongs: no write can replace it.
  std::filesystem::create_directories(platform::Home::preferences() / "crash.blocked.plist" / "x");
  auto logger = std::make_shared<CrashLogger>(platform::UserDefaults::suite("crash.blocked"));
  testsupport::LogCapture log;
  logger->save(recordWithStack(kLibraryStack));
  EXPECT_TRUE(printed(log.lines(), "Unable to write crash logs to storage ("));
}

TEST_F(CrashLoggerTest, ARecordStoredWhileAnUploadRunsIsKept) {
  auto logger = CrashLogger::shared();
  logger->save(recordWithStack(kLibraryStack, "A"));
  service.holdNextCrashLog();
  logger->syncUpCrashLogs();
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return service.crashLogHeld(); }));
  logger->save(recordWithStack(kLibraryStack, "B"));
  service.releaseCrashLog();
  const std::vector<std::string> both{"A", "B"};
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return reasons(stored()) != both; }));
  EXPECT_EQ(reasons(stored()), std::vector<std::string>{"B"});
  const auto logs = service.crashLogs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].size(), 1u);
}

}  // namespace
