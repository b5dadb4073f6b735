#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "OrvuFramework/Core/DownloadList.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Core/OrvuViewManager.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackDelegate.hpp"
#include "OrvuFramework/Telemetry/CrashAppInfo.hpp"
#include "OrvuFramework/Telemetry/CrashDetector.hpp"
#include "OrvuFramework/Telemetry/CrashInfo.hpp"
#include "OrvuFramework/Telemetry/CrashLogger.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewControllerDelegate.hpp"
#include "Platform/Foundation/Exception.hpp"
#include "tests/core/AssetTestSupport.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/VideoService.hpp"

namespace {

using orvu::CrashDetector;
using orvu::CrashLogger;
using orvu::Lumeno;

// A stored crash record and a crash service that refuses every upload: each
// upload the library starts reaches the service and leaves the record.
class CrashUploads : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    testsupport::LoopbackServer::trustTestCA();
    ASSERT_TRUE(service.start());
    orvu::NetworkManager::setAnalyticsBaseAddress(service.server().origin());
    testsupport::LoopbackAnswer refused;
    refused.status = 500;
    service.failCrashLogs(1000, refused);
    nlohmann::json record = {{"isMainThread", true},
                             {"is_debug", false},
                             {"appInfo", orvu::CrashAppInfo::current().toJson()},
                             {"crashType", 2},
                             {"name", "std::out_of_range"},
                             {"reason", "index 7"},
                             {"stack_trace", "0 libOrvuFramework.so 0x1 f + 1"}};
    CrashLogger::shared()->save(orvu::CrashInfo::fromJson(record).value());
  }
  void TearDown() override {
    for (const auto& violation : service.violations()) ADD_FAILURE() << violation;
  }
  // The uploads the library started, once `expected` reached the service. An
  // upload of the test's own goes last, so that one the library started
  // before it, beyond `expected`, has arrived too.
  std::size_t uploads(std::size_t expected) {
    auto arrived = [&] { return service.server().requestCount("/api/crash/log"); };
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return arrived() >= expected + own_; }));
    const auto before = arrived();
    CrashLogger::shared()->uploadCrashLogs();
    ++own_;
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return arrived() > before; }));
    return arrived() - own_;
  }

  testsupport::VideoService service;

 private:
  std::size_t own_ = 0;
};

struct NullPlaybackDelegate : orvu::AssetPlaybackDelegate {
  void streamPlaybackManagerWithPlayerReadyToPlay(
      const std::shared_ptr<platform::AVPlayer>&) override {}
  void streamPlaybackManagerWithPlayerCurrentItemDidChange(
      const std::shared_ptr<platform::AVPlayer>&) override {}
  void streamLoadErrorWithError(const orvu::OrvuError&) override {}
};

struct EntryPoint {
  std::string name;
  std::function<void()> call;
};

void PrintTo(const EntryPoint& entry, std::ostream* os) {
  *os << entry.name;
}

std::string entryName(const testing::TestParamInfo<EntryPoint>& info) {
  return info.param.name;
}

// The entry points that run the preamble on their first call.
const EntryPoint kRunning[] = {
    {"setLogLevel", [] { Lumeno::setLogLevel(Lumeno::LogLevel::info); }},
    {"setPreferredCaptionsLanguage", [] { Lumeno::setPreferredCaptionsLanguage("en"); }},
    {"setEnableAutoPlay", [] { Lumeno::setEnableAutoPlay(false); }},
    {"setPlaybackDelegate",
     [] { Lumeno::setPlaybackDelegate(std::make_shared<NullPlaybackDelegate>()); }},
    {"getValueOfPlaybackProperty",
     [] { (void)Lumeno::getValueOfPlaybackProperty(Lumeno::PlaybackProperty::totalPlayed); }},
    {"getOrvuPlayerViewController", [] { (void)Lumeno::getOrvuPlayerViewController(); }},
    {"setUIPlayerDelegate",
     [] {
       Lumeno::setUIPlayerDelegate(std::make_shared<orvu::OrvuPlayerViewControllerDelegate>());
     }},
    {"setEnablePiPMode", [] { Lumeno::setEnablePiPMode(false); }},
    {"getListOfDownloads",
     [] { (void)Lumeno::getListOfDownloads(orvu::DownloadInfoFilter(std::nullopt, {})); }},
    {"posterPath", [] { (void)orvu::posterPath("video-1"); }},
    {"initiatePlayback",
     [] {
       orvu::OrvuViewManager manager("video-1", orvu::Token{"token"});
       auto asset = assettest::makeAsset("video-1");
       // Nothing listens there: the stream fails without waiting.
       asset->setManifestUrl("https://127.0.0.1:9/v/master.m3u8");
       manager.setAsset(asset);
       manager.initiatePlayback([](auto, auto) {});
     }},
};

// Entry points that reach the preamble only through the screen's creation.
bool runsOnlyOnCreation(const std::string& name) {
  return name == "getOrvuPlayerViewController" || name == "setUIPlayerDelegate" ||
         name == "setEnablePiPMode";
}

class PreambleEntryTest : public CrashUploads, public testing::WithParamInterface<EntryPoint> {};

TEST_P(PreambleEntryTest, FirstCallRegistersTheLoggerAndSchedulesOneUpload) {
  ASSERT_FALSE(CrashDetector::handlerInstalled());
  GetParam().call();
  EXPECT_TRUE(CrashDetector::handlerInstalled());
  EXPECT_NE(platform::getUncaughtExceptionHandler(), nullptr);
  EXPECT_EQ(uploads(1), 1u);

  // Once the handler is installed no entry point does anything more.
  for (const auto& entry : kRunning) entry.call();
  EXPECT_EQ(uploads(1), 1u);
}

TEST_P(PreambleEntryTest, WithAnalyticsOffEveryCallSchedulesAnUploadAndInstallsNothing) {
  Lumeno::setEnableTallyo(false);
  ASSERT_EQ(uploads(1), 1u);
  GetParam().call();
  GetParam().call();
  EXPECT_FALSE(CrashDetector::handlerInstalled());
  EXPECT_EQ(platform::getUncaughtExceptionHandler(), nullptr);
  // Each call asks again, and a call made while an upload runs joins it: the
  // records go out again at least once, and at most once per call.
  std::size_t most = runsOnlyOnCreation(GetParam().name) ? 2u : 3u;
  // The playback it starts makes the player screen once the main queue runs.
  if (GetParam().name == "initiatePlayback") ++most;
  const auto sent = uploads(2);
  EXPECT_GE(sent, 2u);
  EXPECT_LE(sent, most);
}

INSTANTIATE_TEST_SUITE_P(EntryPoints, PreambleEntryTest, testing::ValuesIn(kRunning), entryName);

TEST_F(CrashUploads, GettersRunNothing) {
  (void)Lumeno::logLevel();
  (void)Lumeno::preferredCaptionsLanguage();
  (void)Lumeno::enableTallyo();
  (void)Lumeno::enablePiPMode();
  (void)Lumeno::enableAutoPlay();
  EXPECT_EQ(uploads(0), 0u);
  EXPECT_FALSE(CrashDetector::handlerInstalled());
}

void hostHandler(const platform::Exception&) {}

TEST_F(CrashUploads, AnalyticsOffBeforeInstallationSchedulesAnUploadThenOnRegisters) {
  platform::setUncaughtExceptionHandler(&hostHandler);
  Lumeno::setEnableTallyo(false);
  EXPECT_FALSE(CrashDetector::handlerInstalled());
  EXPECT_EQ(platform::getUncaughtExceptionHandler(), &hostHandler);
  EXPECT_EQ(uploads(1), 1u);

  Lumeno::setEnableTallyo(true);
  EXPECT_TRUE(CrashDetector::handlerInstalled());
  EXPECT_NE(platform::getUncaughtExceptionHandler(), &hostHandler);
  EXPECT_EQ(uploads(2), 2u);

  // Already installed: switching on again does nothing.
  Lumeno::setEnableTallyo(true);
  EXPECT_EQ(uploads(2), 2u);
}

TEST_F(CrashUploads, AnalyticsOffAfterInstallationUploadsAndRestoresTheHostHandler) {
  platform::setUncaughtExceptionHandler(&hostHandler);
  Lumeno::setLogLevel(Lumeno::LogLevel::error);
  ASSERT_TRUE(CrashDetector::handlerInstalled());
  ASSERT_EQ(uploads(1), 1u);

  Lumeno::setEnableTallyo(false);
  EXPECT_FALSE(CrashDetector::handlerInstalled());
  EXPECT_EQ(platform::getUncaughtExceptionHandler(), &hostHandler);
  EXPECT_EQ(uploads(2), 2u);
  EXPECT_FALSE(Lumeno::enableTallyo());
}

int hostCalls = 0;
void countingHostHandler(const platform::Exception&) {
  ++hostCalls;
}

// The installed handler hands the crash to the logger, which keeps only
// crashes that went through the library, then chains the host's handler.
TEST(PreambleTest, InstalledHandlerHandsTheCrashToTheLoggerAndChainsTheHostHandler) {
  testsupport::TempHome home;
  platform::setUncaughtExceptionHandler(&countingHostHandler);
  Lumeno::setEnableAutoPlay(true);
  platform::raiseUncaughtException({"NSRangeException", "index 3 beyond bounds", {"A", "B", "C"}});
  EXPECT_FALSE(CrashLogger::shared()->loadCrashLogs()) << "a crash of the host alone was kept";
  EXPECT_EQ(hostCalls, 1);

  platform::raiseUncaughtException(
      {"NSRangeException", "index 4 beyond bounds", {"A", "1 libOrvuFramework.so 0x1 f + 1", "C"}});
  auto records = CrashLogger::shared()->loadCrashLogs();
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ((*records)[0].reason, "index 4 beyond bounds");
  EXPECT_EQ((*records)[0].callStack, "A\r1 libOrvuFramework.so 0x1 f + 1\rC");
  EXPECT_EQ(hostCalls, 2);
}

}  // namespace
