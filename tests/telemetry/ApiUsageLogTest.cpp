/*
 * Exercises the counting of framework calls by name and the upload of those counts to a loopback
 * server. Counts come in through real assets and player screens or straight through
 * recordApiUsage(), and an upload starts on the background notification or on syncUpApiUsage().
 * Each upload takes the pending counts away, so a count belongs to one body and the tracker's map
 * is empty afterwards. Arrival is asynchronous: the tests pump the main queue until the server has
 * seen the request before they read its body.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Core/RuntimeTypeName.hpp"
#include "OrvuFramework/Core/Utilities.hpp"
#include "OrvuFramework/Models/Meta.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewController.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIDevice.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/VideoService.hpp"

namespace hostscreens {
// A host's own screen, in a namespace of its own, one class deep.
struct Outer {
  // Adds no members, so whatever is counted under its name was counted by inherited code.
  class CustomPlayerScreen : public orvu::OrvuPlayerViewController {};
};
}  // namespace hostscreens

namespace {

using Json = nlohmann::json;
using orvu::TallyoTrackingManager;

class ApiUsageLogTest : public testsupport::TempHomeTest {
 protected:
  // The server has to be running before its origin is read for the base address. When a fatal
  // assertion fails here, gtest skips the test body but still runs TearDown.
  void SetUp() override {
    testsupport::LoopbackServer::trustTestCA();
    ASSERT_TRUE(service.start());
    orvu::NetworkManager::setAnalyticsBaseAddress(service.server().origin());
    // Called for its effect, with the result dropped: a notification reaches only observers
    // registered before it is posted, so the manager must exist before background() runs.
    orvu::AssetListManager::shared();  // hears of the app's life cycle
  }
  // Puts back the process-wide settings that tests here change, then turns each violation the
  // service noted into a failure of the test that caused it.
  void TearDown() override {
    orvu::Lumeno::setEnableTallyo(true);
    platform::Bundle::main()->setObject(platform::Bundle::kIdentifierKey,
                                        platform::Bundle::kDefaultIdentifier);
    for (const auto& violation : service.violations()) ADD_FAILURE() << violation;
  }
  std::size_t uploads() const { return service.server().requestCount("/api/usage/log/"); }
  // Goes to the background and waits for `expected` uploads in all.
  void background(std::size_t expected) {
    platform::NotificationCenter::defaultCenter()->post(
        platform::UIApplication::didEnterBackgroundNotification);
    // The wait uses >= so that a surplus upload ends it instead of running into the timeout; a
    // test that needs an exact number checks uploads() itself. A failed ASSERT leaves only this
    // helper, and the calling test carries on.
    ASSERT_TRUE(testsupport::pumpMainUntil([&] { return uploads() >= expected; }));
  }
  // Gives the newest body, or a null Json when nothing has arrived, so a comparison fails cleanly
  // instead of calling back() on an empty list.
  Json lastBody() const {
    auto requests = service.server().requests("/api/usage/log/");
    return requests.empty() ? Json() : Json::parse(requests.back().body);
  }

  // gtest makes a new fixture object for each test, so every test has its own server and uploads()
  // starts from zero.
  testsupport::VideoService service;
  std::shared_ptr<TallyoTrackingManager> tracking = TallyoTrackingManager::shared();
};

TEST_F(ApiUsageLogTest, CountsGoUpOnceInTheBackgroundWithTheDeviceAndTheHost) {
  auto asset = orvu::OrvuAssetBuilder::build("video-1", orvu::Meta_MetadataTable());
  // Three calls fold into one key with the value 3; the key holds the class name and the method's
  // signature.
  for (int i = 0; i < 3; ++i) asset->getVideoQualities();
  setenv("Lumeno_Debug_Logging", "1", 1);
  testsupport::LogCapture log;
  background(1);
  unsetenv("Lumeno_Debug_Logging");

  const auto device = platform::UIDevice::current();
  const Json expected = {{"device_id", device->identifierForVendor()->uuidString()},
                         {"package_name", platform::Bundle::kDefaultIdentifier},
                         {"sdk_version", "2.9.4"},
                         {"os", device->systemName()},
                         {"device_type", orvu::deviceModelIdentifier()},
                         {"fns", {{"OrvuAsset.getVideoQualities()", 3}}}};
  // Whole objects are compared, so an additional key fails the test just as a missing one does.
  EXPECT_EQ(lastBody(), expected);
  EXPECT_TRUE(tracking->apiUsage().empty());
  const std::string prefix = "[orvu] ======== Tallyo ======== API Usage Tracking  JSON = ";
  const auto lines = log.lines();
  auto line = std::ranges::find_if(lines, [&](const auto& l) { return l.starts_with(prefix); });
  ASSERT_NE(line, lines.end());
  // Parsed before comparing, so key order and spacing in the log line do not matter.
  EXPECT_EQ(Json::parse(line->substr(prefix.size())), expected);

  // Nothing counted since: a second background sends nothing. The screen's
  // own background work counts nothing here, and a marker upload shows that
  // the queue has moved on.
  platform::NotificationCenter::defaultCenter()->post(
      platform::UIApplication::didEnterBackgroundNotification);
  tracking->recordApiUsage("marker");
  tracking->syncUpApiUsage();
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return uploads() >= 2; }));
  // Had the quiet background sent a body as well, the total would be 3, or the wait would have
  // ended on a body without the marker, which the next check rejects.
  EXPECT_EQ(uploads(), 2U);
  EXPECT_EQ(lastBody()["fns"], (Json{{"marker", 1}}));
}

TEST_F(ApiUsageLogTest, WithoutHostIdentifiersTheirKeysAreLeftOutAndItStillGoes) {
  platform::Bundle::main()->setObject(platform::Bundle::kIdentifierKey, std::nullopt);
  platform::UIDevice::current()->setIdentifierForVendorAvailable(false);
  tracking->recordApiUsage("OrvuAsset.pauseDownload()");
  tracking->syncUpApiUsage();
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return uploads() == 1; }));
  const auto body = lastBody();
  EXPECT_FALSE(body.contains("package_name"));
  EXPECT_FALSE(body.contains("device_id"));
  EXPECT_EQ(body["fns"], (Json{{"OrvuAsset.pauseDownload()", 1}}));
  // TearDown does not touch this switch, so the test turns it back on itself.
  platform::UIDevice::current()->setIdentifierForVendorAvailable(true);
}

TEST_F(ApiUsageLogTest, CountingAndUploadWorkWithAnalyticsOff) {
  orvu::Lumeno::setEnableTallyo(false);
  auto screen = std::make_shared<orvu::OrvuPlayerViewController>();
  screen->enterFullscreen();
  // Calls are counted, not changes of state: asking for fullscreen a second time makes the count
  // 2.
  screen->enterFullscreen();
  background(1);
  EXPECT_EQ(lastBody()["fns"], (Json{{"OrvuPlayerViewController.enterFullscreen()", 2}}));
}

TEST_F(ApiUsageLogTest, AHostSubclassCountsUnderItsOwnName) {
  std::shared_ptr<orvu::OrvuPlayerViewController> screen =
      std::make_shared<hostscreens::Outer::CustomPlayerScreen>();
  // The calls go through a base reference, so the name can only come from the object's runtime
  // type. typeid on a polymorphic reference yields that type, and the namespace and the enclosing
  // Outer are dropped from it.
  orvu::OrvuPlayerViewController& base = *screen;
  base.setBackgroundMode(true);
  base.exitFullscreen();
  EXPECT_EQ(orvu::unqualifiedTypeName(typeid(base)), "CustomPlayerScreen");
  EXPECT_EQ(tracking->apiUsage(),
            (std::map<std::string, std::int64_t>{{"CustomPlayerScreen.exitFullscreen()", 1},
                                                 {"CustomPlayerScreen.setBackgroundMode(_:)", 1}}));
}

TEST_F(ApiUsageLogTest, CountsFromSeveralThreadsAddUpAndUploadsNeverLoseOne) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 500;
  // Holds the threads back until all have been created, so that counting and uploading really
  // overlap.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kCalls; ++i) tracking->recordApiUsage("OrvuAsset.getDownloadState()");
    });
  }
  // Uploads while they count: every count lands in exactly one body.
  std::thread uploader([&] {
    while (!go) std::this_thread::yield();
    // If taking the counts and clearing them were two separate steps, a call recorded in between
    // would vanish and the total would stay below 4 * 500 = 2000.
    for (int i = 0; i < 20; ++i) tracking->syncUpApiUsage();
  });
  go = true;
  for (auto& thread : threads) thread.join();
  uploader.join();
  // Runs after every counter has been joined, so it picks up whatever the twenty uploads before it
  // left behind.
  tracking->syncUpApiUsage();
  // Every upload started arrives; together they hold every count.
  std::int64_t total = 0;
  ASSERT_TRUE(testsupport::pumpMainUntil([&] {
    // Each poll sums all bodies again from zero. A count sent twice would push the total past
    // 2000, and the equality would then fail until the wait times out.
    total = 0;
    for (const auto& request : service.server().requests("/api/usage/log/"))
      total += Json::parse(request.body)["fns"].value("OrvuAsset.getDownloadState()", 0);
    return total == kThreads * kCalls;
  })) << total;
  EXPECT_TRUE(tracking->apiUsage().empty());
}

}  // namespace
