/*
 * Checks the asset registry as a go-between and as a store. Download notifications posted on the
 * SDK's private centre are copied into the registered assets, relayed to the default centre for
 * the host, or used to start a waiting stream download. Life-cycle notifications go the other way,
 * from the default centre into the registry, and lead to usage uploads and changes on the player
 * screen. The preference tests write through the registry or straight into its defaults suite and
 * check what is read back, also after a relaunch or a failed write. The registry is a shared
 * object, so the temporary home, and a suite name where one is set, must be in place before it is
 * first asked for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Streaming/AssetDownloadNotifications.hpp"
#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "OrvuFramework/Streaming/ContentKeyDelegate.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "tests/core/AssetTestSupport.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/VideoService.hpp"

namespace {

using orvu::AssetListManager;
using orvu::OrvuAsset;
using State = orvu::OrvuAsset::DownloadState;
using platform::UserInfo;

// Both directions use this centre: the recorders listen here for relayed posts, and the tests post
// the application's life-cycle notifications here.
std::shared_ptr<platform::NotificationCenter> hostCenter() {
  return platform::NotificationCenter::defaultCenter();
}

class AssetListManagerTest : public testsupport::TempHomeTest {
 protected:
  // Members are built in the order they are declared, so the registry that does the relaying
  // exists before the recorders start to listen.
  std::shared_ptr<AssetListManager> manager = AssetListManager::shared();
  assettest::NotificationRecorder hostStates{hostCenter(),
                                             orvu::AssetDownloadStateChangedNotification};
  assettest::NotificationRecorder hostProgress{hostCenter(),
                                               orvu::AssetDownloadProgressNotification};
  assettest::NotificationRecorder hostFailures{hostCenter(), orvu::AssetDownloadFailedNotification};
};

// The state is a std::any so that a case can post a value of the wrong type, such as the integer
// 1. The display name plays no part in the state change; it is there to show that the relay passes
// on keys it does not need.
UserInfo stateInfo(const std::string& videoId, std::any state) {
  return {{"AssetId", videoId},
          {"AssetVideoId", videoId},
          {"AssetDownloadStateKey", std::move(state)},
          {"AssetDownloadSelectionDisplayNameKey", std::string("English")}};
}

// Three of the nine cases are relayed, those in which a known state text changes a registered
// asset. The text must be the raw one: "not downloaded" with a space is accepted, while
// "notDownloaded" and "Downloading" are ignored. A post without AssetId is ignored too, even when
// AssetVideoId names the asset.
TEST_F(AssetListManagerTest, StateChangesReachTheHostOnlyWhenTheyChangeARegisteredAsset) {
  struct Case {
    const char* what;
    State initial;
    UserInfo posted;
    bool relayed;
    // Equal to initial wherever relayed is false: a post that is not passed on has not touched the
    // asset either.
    State after;
  };
  const Case cases[] = {
      {"registered, changed", State::notDownloaded, stateInfo("vid", std::string("downloading")),
       true, State::downloading},
      {"registered, to paused", State::downloading, stateInfo("vid", std::string("paused")), true,
       State::paused},
      {"registered, to not downloaded", State::downloaded,
       stateInfo("vid", std::string("not downloaded")), true, State::notDownloaded},
      {"registered, already shown", State::downloading,
       stateInfo("vid", std::string("downloading")), false, State::downloading},
      {"unregistered video", State::notDownloaded, stateInfo("other", std::string("downloaded")),
       false, State::notDownloaded},
      {"unknown state text", State::notDownloaded, stateInfo("vid", std::string("Downloading")),
       false, State::notDownloaded},
      {"case name is not a raw text", State::downloaded,
       stateInfo("vid", std::string("notDownloaded")), false, State::downloaded},
      {"state not text", State::notDownloaded, stateInfo("vid", 1), false, State::notDownloaded},
      {"no AssetId",
       State::notDownloaded,
       {{"AssetVideoId", std::string("vid")}, {"AssetDownloadStateKey", std::string("paused")}},
       false,
       State::notDownloaded},
  };
  auto asset = assettest::makeAsset("vid");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One asset serves all the cases, so each must first put it into its own initial state. The
    // host's count is read after that, so the reset cannot be taken for a relay.
    asset->setDownloadState(c.initial);
    auto before = hostStates.count();
    orvu::sdkNotificationCenter()->post(orvu::AssetDownloadStateChangedNotification, nullptr,
                                        c.posted);
    EXPECT_EQ(asset->downloadState(), c.after);
    // For "downloading" posted to an asset that is already downloading, the count must stay at
    // before + 0; for a real change it must be before + 1, not more.
    ASSERT_EQ(hostStates.count(), before + (c.relayed ? 1 : 0));
    if (c.relayed) {
      // Relayed unchanged, the display name included.
      auto info = hostStates.received().back();
      // The equal size shows that the relay neither added nor dropped a key.
      EXPECT_EQ(info.size(), c.posted.size());
      EXPECT_EQ(platform::userInfoValue<std::string>(info, "AssetDownloadSelectionDisplayNameKey"),
                "English");
      EXPECT_EQ(platform::userInfoValue<std::string>(info, "AssetDownloadStateKey"),
                platform::userInfoValue<std::string>(c.posted, "AssetDownloadStateKey"));
    }
  }
}

// Unlike a state, progress goes to the host whether or not an asset took it.
TEST_F(AssetListManagerTest, ProgressIsCopiedIntoRegisteredAssetsAndAlwaysRelayed) {
  auto asset = assettest::makeAsset("vid");
  auto post = [](UserInfo info) {
    orvu::sdkNotificationCenter()->post(orvu::AssetDownloadProgressNotification, nullptr,
                                        std::move(info));
  };
  post({{"AssetId", std::string("vid")}, {"AssetPercentDownloadedKey", 0.25}});
  EXPECT_EQ(asset->percentDownload(), 0.25);
  // Not a double, or another video: the asset keeps its progress; the host hears all three.
  post({{"AssetId", std::string("vid")}, {"AssetPercentDownloadedKey", 1}});
  post({{"AssetId", std::string("vid")}, {"AssetPercentDownloadedKey", std::string("0.9")}});
  post({{"AssetId", std::string("other")}, {"AssetPercentDownloadedKey", 0.75}});
  // The integer 1 and the text "0.9" are not converted to a double, and 0.75 belongs to another
  // video, so the first value stands.
  EXPECT_EQ(asset->percentDownload(), 0.25);
  // One post that the asset accepted and three that it ignored make four.
  ASSERT_EQ(hostProgress.count(), 4U);
  EXPECT_EQ(platform::userInfoValue<std::string>(hostProgress.received()[3], "AssetId"), "other");
}

TEST_F(AssetListManagerTest, FailuresAreAlwaysRelayedAndTouchNoAsset) {
  auto asset = assettest::makeAsset("vid");
  // Set to something other than the initial state, so that a failure which reset the asset would
  // show below.
  asset->setDownloadState(State::downloading);
  UserInfo failure{{"ErrorMessage", std::string("Download failed")},
                   {"ErrorCode", std::int64_t{3521}},
                   {"AssetVideoId", std::string("vid")}};
  orvu::sdkNotificationCenter()->post(orvu::AssetDownloadFailedNotification, nullptr, failure);
  // This post has neither a code nor a message and names a video the registry does not know; it is
  // relayed all the same.
  orvu::sdkNotificationCenter()->post(orvu::AssetDownloadFailedNotification, nullptr,
                                      {{"AssetVideoId", std::string("unregistered")}});
  ASSERT_EQ(hostFailures.count(), 2U);
  EXPECT_EQ(platform::userInfoValue<std::int64_t>(hostFailures.received()[0], "ErrorCode"), 3521);
  EXPECT_EQ(hostFailures.received()[0].size(), 3U);
  EXPECT_EQ(asset->downloadState(), State::downloading);
  // The failure is not turned into a state post, and setDownloadState above told the host nothing
  // either: the host hears of a state only through the relay.
  EXPECT_TRUE(hostStates.received().empty());
}

// The saved keys release the asset that waits under the posted name. The request is taken out of
// the pending list when it is used, so a repeated notification for the same video finds nothing
// and cannot start a second stream.
TEST_F(AssetListManagerTest, KeysSavedStartsTheStreamDownloadOnceOnTheMainQueue) {
  testsupport::LogCapture log;
  orvu::Lumeno::setLogLevel(orvu::Lumeno::LogLevel::info);
  auto asset = assettest::makeAsset("vid");
  manager->addPendingContentKeyRequest(asset);

  // The key delegate may post from a thread of its own.
  std::thread poster([] {
    // Two identical posts, so that the test can tell one stream start from one per notification.
    for (int i = 0; i < 2; ++i) {
      orvu::sdkNotificationCenter()->post(orvu::ContentKeyDelegateDidSaveAllPersistableContentKey,
                                          nullptr, {{"name", std::string("vid")}});
    }
  });
  // After the join both posts have been delivered. A count of 0 below therefore means that the
  // work waits for the main queue, not that the other thread is late.
  poster.join();
  // The download manager traces each stream download it starts.
  auto streams = [&] {
    // The exact trace line stands for one started stream, which lets the test count starts without
    // waiting for any network result.
    return std::ranges::count(
        log.lines(), "[orvu] Function: downloadStream(for:), file: AssetPersistenceManager");
  };
  EXPECT_EQ(streams(), 0);  // not before the main queue runs
  testsupport::pumpMain();
  EXPECT_EQ(streams(), 1);
  EXPECT_TRUE(manager->pendingContentKeyRequests().empty());

  const std::string trace =
      "[orvu] Function: handleContentKeyDelegateDidSaveAllPersistableContentKey(notification:), "
      "file: AssetListManager, Initiating download Stream ----- Log ";
  // The second notification finds nothing pending: Log 1 only. The handler's
  // lines alone: the download it started may fail on another thread at any
  // moment (the host is unreachable), and that failure's cancel traces too.
  std::vector<std::string> registryLines;
  // Only lines that begin with the handler's own trace are kept; the number after "Log" tells its
  // steps apart.
  for (const auto& line : log.lines())
    if (line.starts_with(trace)) registryLines.push_back(line);
  EXPECT_EQ(registryLines,
            (std::vector<std::string>{trace + "1 ----", trace + "2 ----", trace + "1 ----"}));
}

TEST_F(AssetListManagerTest, KeysSavedWithoutAPendingVideoStartsNothing) {
  auto asset = assettest::makeAsset("vid");
  manager->addPendingContentKeyRequest(asset);
  // In turn: no name at all, the name of a video that is not pending, a name that is not text, and
  // the right id under the wrong key.
  const UserInfo ignored[] = {
      {},
      {{"name", std::string("other")}},
      {{"name", 7}},
      {{"AssetId", std::string("vid")}},
  };
  for (const auto& info : ignored) {
    orvu::sdkNotificationCenter()->post(orvu::ContentKeyDelegateDidSaveAllPersistableContentKey,
                                        nullptr, info);
  }
  // A cancelled download leaves nothing to start either.
  manager->removeAssetFromPendingKeyRequest(asset);
  orvu::sdkNotificationCenter()->post(orvu::ContentKeyDelegateDidSaveAllPersistableContentKey,
                                      nullptr, {{"name", std::string("vid")}});
  // Lets anything the posts may have queued run first, so that a missing loader really means that
  // no stream was started.
  testsupport::pumpMain();
  EXPECT_FALSE(asset->assetResourceLoaderDelegateForDownload());
}

// Both assets hold "shared" and each has a key id of its own. Since a is made and registered
// before b, the lookup has to return a for the shared id, and null for an id that neither holds.
TEST_F(AssetListManagerTest, AssetForKeyIdIsTheFirstRegisteredAssetHoldingIt) {
  auto a = assettest::makeAsset("a", orvu::Meta_TechOptions::fps, {"k1", "shared"});
  auto b = assettest::makeAsset("b", orvu::Meta_TechOptions::fps, {"k2", "shared"});
  EXPECT_EQ(manager->asset("k1"), a);
  EXPECT_EQ(manager->asset("k2"), b);
  EXPECT_EQ(manager->asset("shared"), a);  // registry order
  EXPECT_EQ(manager->asset("k3"), nullptr);
  EXPECT_EQ(manager->asset(""), nullptr);
}

TEST_F(AssetListManagerTest, ConservedSpeedIsStoredAsADictionaryAndReadBack) {
  manager->saveConservedSpeed(std::make_shared<orvu::PlaybackSpeedOptionType>(true, "1.5x", 1.5F));
  auto stored = manager->userDefaults()->dictionary(AssetListManager::kConservedSpeedKey);
  ASSERT_TRUE(stored);
  // Only the text and the rate are stored. The selected flag is not, which is why the speed saved
  // with true comes back unselected.
  EXPECT_EQ(stored->size(), 2U);
  EXPECT_EQ(stored->at("text").string(), "1.5x");
  auto back = manager->getConservedSpeed();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text(), "1.5x");
  // An exact comparison works because 1.5 has an exact value both as a float and as a double, so a
  // conversion between the two loses nothing.
  EXPECT_EQ(back->rate(), 1.5F);
  EXPECT_FALSE(back->isSelected());
}

TEST_F(AssetListManagerTest, PreferencesOfTheWrongShapeReadAsAbsent) {
  auto suite = manager->userDefaults();
  using Dictionary = platform::PropertyValue::Dictionary;
  struct Case {
    platform::PropertyValue quality;
    platform::PropertyValue speed;
    platform::PropertyValue language;
  };
  // Each row holds one unfit value for each of the three preferences. Several are near misses: the
  // text "2" and the real number 2.0 are not read as the index 2, a speed needs both its text and
  // its rate, and a dictionary written out as JSON text is not a dictionary.
  const Case cases[] = {
      {std::string("2"), Dictionary{{"text", "2x"}}, 3},
      {2.0, Dictionary{{"rate", 2.0}}, true},
      {true, Dictionary{{"text", 2}, {"rate", 2.0}}, Dictionary{}},
      {platform::PropertyValue::Array{}, std::string("{\"text\":\"2x\",\"rate\":2}"),
       platform::PropertyValue::Data{'e', 'n'}},
  };
  for (const auto& c : cases) {
    // The suite takes these values without complaint, so it is the getters that must check the
    // type when they read.
    ASSERT_TRUE(suite->set(AssetListManager::kConservedQualityKey, c.quality));
    ASSERT_TRUE(suite->set(AssetListManager::kConservedSpeedKey, c.speed));
    ASSERT_TRUE(suite->set(AssetListManager::kConservedCaptionLanguageKey, c.language));
    EXPECT_EQ(manager->getConservedQuality(), std::nullopt);
    EXPECT_FALSE(manager->getConservedSpeed());
    EXPECT_EQ(manager->getConservedCaptionLanguage(), std::nullopt);
  }
  // Values are returned as stored: -1 means automatic, the range is the caller's concern.
  for (std::int64_t index : {-1, 0, 99}) {
    ASSERT_TRUE(suite->set(AssetListManager::kConservedQualityKey, index));
    EXPECT_EQ(manager->getConservedQuality(), index);
  }
  ASSERT_TRUE(suite->set(AssetListManager::kConservedCaptionLanguageKey, ""));
  EXPECT_EQ(manager->getConservedCaptionLanguage(), "");
}

// Runs only inside the child process started by the test below: a first
// launch that keeps its preferences.
TEST(AssetListManagerRelaunch, DISABLED_FirstLaunchWrites) {
  // The parent test passes its temporary home in this variable. When it is not set, for instance
  // when disabled tests are run by hand, the test skips itself instead of writing preferences into
  // some other home.
  const char* home = std::getenv("ORVU_ASSET_LIST_CHILD_HOME");
  if (!home) GTEST_SKIP();
  ::setenv("ORVU_HOME", home, 1);
  // Asked for only after ORVU_HOME is set, so that the suite is opened in the parent's folder.
  auto manager = AssetListManager::shared();
  ASSERT_TRUE(manager->userDefaults());
  manager->saveConservedSpeed(
      std::make_shared<orvu::PlaybackSpeedOptionType>(true, "0.75x", 0.75F));
  manager->saveLastPlaybackTime("vid-1", 61.5, 1'700'000'000.0);
  manager->saveLastPlaybackTime("vid-2", 3.0, 1'700'000'100.0);
  // The quality and the caption language go into the suite directly under their keys, while the
  // speed and the resume times go through the save methods. The parent reads all four through the
  // registry.
  ASSERT_TRUE(manager->userDefaults()->set(AssetListManager::kConservedQualityKey, 2));
  ASSERT_TRUE(manager->userDefaults()->set(AssetListManager::kConservedCaptionLanguageKey, "fr"));
}

TEST(AssetListManagerRelaunch, PreferencesSurviveARelaunch) {
  testsupport::TempHome home;
  // The child is a separate process with memory of its own, so whatever is read below must have
  // come from the disk. It has to finish before this process first asks for the registry, which
  // would otherwise read the preferences too early.
  ASSERT_EQ(
      testsupport::runTestInChildProcess("AssetListManagerRelaunch.DISABLED_FirstLaunchWrites",
                                         "ORVU_ASSET_LIST_CHILD_HOME", home.path().string()),
      "");

  // The second launch: this process has not opened the suite yet.
  auto manager = AssetListManager::shared();
  auto speed = manager->getConservedSpeed();
  ASSERT_TRUE(speed);
  EXPECT_EQ(speed->text(), "0.75x");
  EXPECT_EQ(speed->rate(), 0.75F);
  EXPECT_EQ(manager->getConservedQuality(), 2);
  EXPECT_EQ(manager->getConservedCaptionLanguage(), "fr");
  using Entry = AssetListManager::PlaybackTimeEntry;
  // The whole map is compared, so both videos must come back with both of their values and with
  // nothing beside them.
  EXPECT_EQ(manager->assetsLastPlaybackTimeSet(),
            (std::map<std::string, Entry>{
                {"vid-1", {{"resumeTime", 61.5}, {"timestamp", 1'700'000'000.0}}},
                {"vid-2", {{"resumeTime", 3.0}, {"timestamp", 1'700'000'100.0}}}}));
}

// One unusable entry must not cost the user the other resume times: it is left out and logged, and
// the rest are kept. A value counts only if it is a dictionary whose times are real numbers, so
// the integer 2 is turned down where 1.0 is accepted.
TEST(AssetListManagerStore, AResumeEntryOfAnotherShapeIsSkippedAlone) {
  testsupport::TempHome home;
  testsupport::LogCapture logs;
  using Dictionary = platform::PropertyValue::Dictionary;
  using Entry = AssetListManager::PlaybackTimeEntry;
  // Entries another tool may have written, each under its own video id.
  const std::pair<std::string, platform::PropertyValue> bad[] = {
      {"integer", 5},
      {"text", std::string("12.5")},
      {"boolean", true},
      {"list", platform::PropertyValue::Array{1.0, 2.0}},
      {"integer time", Dictionary{{"resumeTime", 2}, {"timestamp", 100.0}}},
      {"text time", Dictionary{{"resumeTime", std::string("2.0")}}},
      {"nested time", Dictionary{{"resumeTime", Dictionary{{"seconds", 2.0}}}}},
  };
  // In the order of their ids, a comes before all the bad entries and z after them. A reader going
  // through the ids in order and stopping at the first bad one would lose z.
  Dictionary stored{{"a", Dictionary{{"resumeTime", 1.0}, {"timestamp", 100.0}}},
                    {"z", Dictionary{{"resumeTime", 9.5}, {"timestamp", 200.0}}}};
  for (const auto& [videoId, value] : bad) stored.emplace(videoId, value);
  auto suite = platform::UserDefaults::suite(AssetListManager::kDefaultSuiteName);
  // Written through the suite and not through the registry, whose save methods build entries of
  // the right shape. It must happen before the registry is first asked for its times.
  ASSERT_TRUE(suite->set(AssetListManager::kLastPlaybackTimeKey, stored));

  EXPECT_EQ(AssetListManager::shared()->assetsLastPlaybackTimeSet(),
            (std::map<std::string, Entry>{{"a", {{"resumeTime", 1.0}, {"timestamp", 100.0}}},
                                          {"z", {{"resumeTime", 9.5}, {"timestamp", 200.0}}}}));
  auto lines = logs.lines();
  for (const auto& [videoId, value] : bad) {
    SCOPED_TRACE(videoId);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                              // The colon ends the id, so a search for "integer" does not also
                              // find the line for "integer time", nor "text" the one for "text
                              // time".
                              return line.find("video Id " + videoId + ":") != std::string::npos;
                            }),
              1);
  }
  // Seven bad entries give seven lines in all, so the two good ones were read without a warning.
  EXPECT_EQ(lines.size(), std::size(bad));
}

// A resume time whose write fails must stay in memory as unsaved work. The test blocks the disk,
// lets one write fail, clears the way and flushes again without noting a new time.
TEST(AssetListManagerStore, AResumeWriteThatFailsIsWrittenByTheNextFlush) {
  namespace fs = std::filesystem;
  testsupport::TempHome home;
  testsupport::ManualClock clock;  // the tick's own background write stays due
  auto manager = AssetListManager::shared();
  auto suite = manager->userDefaults();
  ASSERT_TRUE(suite);
  // A file where the preferences folder belongs: every write fails, also as root.
  fs::path preferences = suite->filePath().parent_path();
  fs::remove_all(preferences);
  // The parent folder may not exist yet, and the blocking file below can only be created inside an
  // existing folder.
  fs::create_directories(preferences.parent_path());
  // The stream is a temporary object, closed at the end of this statement, so the file is complete
  // before it is tested on the next line.
  std::ofstream(preferences) << "not a folder";
  ASSERT_TRUE(fs::is_regular_file(preferences));

  // This only notes the time in memory; going to the background, posted next, makes the registry
  // try to write it.
  manager->noteLastPlaybackTime("vid", 42.0, 1'700'000'000.0);
  hostCenter()->post(platform::UIApplication::didEnterBackgroundNotification);
  EXPECT_FALSE(suite->object(AssetListManager::kLastPlaybackTimeKey));  // undone by the suite

  fs::remove(preferences);
  // Nothing new was noted since the failed write, so a 42.0 found on disk can come only from the
  // entry the registry kept.
  manager->flushLastPlaybackTimes();
  // Reads the file itself, because asking the suite could be answered from its memory and would
  // not prove that the write reached the disk.
  std::ifstream in(suite->filePath(), std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  auto onDisk = platform::PropertyListSerialization::propertyList(bytes);
  ASSERT_TRUE(onDisk && onDisk->dictionary());
  const auto& whole = *onDisk->dictionary();
  ASSERT_EQ(whole.count(AssetListManager::kLastPlaybackTimeKey), 1U);
  // dictionary() gives null for a value of another kind, so each level is tested before it is
  // used, and a malformed file fails the test instead of crashing it.
  const auto* times = whole.at(AssetListManager::kLastPlaybackTimeKey).dictionary();
  ASSERT_TRUE(times && times->count("vid"));
  const auto* entry = times->at("vid").dictionary();
  ASSERT_TRUE(entry && entry->count("resumeTime"));
  EXPECT_EQ(entry->at("resumeTime").real(), 42.0);
}

TEST(AssetListManagerStore, ARefusedSuiteReadsNothingAndDropsWrites) {
  testsupport::TempHome home;
  // Set before the registry is first asked for. As a path, this name leads out of the preferences
  // folder; no suite is opened for it and userDefaults() stays null.
  AssetListManager::setSuiteName("../escape");
  auto manager = AssetListManager::shared();
  EXPECT_EQ(manager->userDefaults(), nullptr);
  manager->saveConservedSpeed(std::make_shared<orvu::PlaybackSpeedOptionType>(true, "2x", 2.0F));
  // With no suite to write to, both saves must still return normally. The time remains in memory,
  // which is why one entry is found further down although nothing was stored.
  manager->saveLastPlaybackTime("vid", 5.0, 1.0);
  EXPECT_FALSE(manager->getConservedSpeed());
  EXPECT_EQ(manager->getConservedQuality(), std::nullopt);
  EXPECT_EQ(manager->getConservedCaptionLanguage(), std::nullopt);
  // The in-memory store still serves this launch.
  EXPECT_EQ(manager->assetsLastPlaybackTimeSet().size(), 1U);
  // The home may hold other files, but then it must have no preferences folder: the dropped writes
  // may not leave even an empty one.
  EXPECT_TRUE(std::filesystem::is_empty(home.path()) ||
              !std::filesystem::exists(home.path() / "Library" / "Preferences"));
}

// Follows one screen and one usage table through background, activation and termination. Entering
// the background and terminating upload the counts; becoming active only gives the screen its
// player back.
TEST_F(AssetListManagerTest, LifeCycleNotificationsSyncUsageAndReachTheScreenAndDownloads) {
  // The upload goes over HTTPS to a loopback server whose certificate comes from the test CA, so
  // the client has to trust that CA before the first request.
  testsupport::LoopbackServer::trustTestCA();
  testsupport::VideoService service;
  ASSERT_TRUE(service.start());
  // Must come before the first upload, or the counts would be sent to the default address.
  orvu::NetworkManager::setAnalyticsBaseAddress(service.server().origin());
  auto analytics = orvu::TallyoTrackingManager::shared();
  auto screen = orvu::sharedPlayerViewController();
  screen->isBackgroundModeEnabled = true;
  // The player has to be on the layer to begin with, or its absence after the background
  // notification would prove nothing.
  screen->playerLayer()->setPlayer(screen->player());
  analytics->recordApiUsage("OrvuAsset.pauseDownload()");

  hostCenter()->post(platform::UIApplication::didEnterBackgroundNotification);
  // The table is empty as soon as the post returns, while the request arrives later; that is why
  // the next step pumps the main queue until the server has seen it.
  EXPECT_TRUE(analytics->apiUsage().empty());
  ASSERT_TRUE(testsupport::pumpMainUntil(
      [&] { return service.server().requestCount("/api/usage/log/") == 1; }));
  EXPECT_EQ(nlohmann::json::parse(service.server().requests("/api/usage/log/")[0].body)["fns"],
            (nlohmann::json{{"OrvuAsset.pauseDownload()", 1}}));
  EXPECT_EQ(screen->playingInBackgroundMode, true);
  // With background mode enabled, the screen takes the player off its layer but keeps it, so that
  // the same player can be put back on activation.
  EXPECT_EQ(screen->playerLayer()->player(), nullptr);

  // An upload takes the counts at once: counts left in place were not sent.
  analytics->recordApiUsage("OrvuAsset.resumeDownload()");
  hostCenter()->post(platform::UIApplication::didBecomeActiveNotification);
  EXPECT_EQ(screen->playingInBackgroundMode, false);
  EXPECT_EQ(screen->playerLayer()->player(), screen->player());
  EXPECT_FALSE(analytics->apiUsage().empty());  // no upload on activation

  // Other life-cycle notifications are not observed.
  hostCenter()->post(platform::UIApplication::willResignActiveNotification);
  hostCenter()->post(platform::UIApplication::willEnterForegroundNotification);
  // The count recorded before the activation is still in the table, so neither of these two
  // notifications started an upload.
  EXPECT_FALSE(analytics->apiUsage().empty());
  EXPECT_EQ(screen->playingInBackgroundMode, false);

  hostCenter()->post(platform::UIApplication::willTerminateNotification);
  EXPECT_TRUE(analytics->apiUsage().empty());
  ASSERT_TRUE(testsupport::pumpMainUntil(
      [&] { return service.server().requestCount("/api/usage/log/") == 2; }));
  // The second body has only the resume count. The pause count went with the first upload and must
  // not be sent twice.
  EXPECT_EQ(nlohmann::json::parse(service.server().requests("/api/usage/log/")[1].body)["fns"],
            (nlohmann::json{{"OrvuAsset.resumeDownload()", 1}}));
  for (const auto& violation : service.violations()) ADD_FAILURE() << violation;
}

// Four threads go through the same sixteen assets, posting progress and state for each, while
// three of them also add pending requests, remove them or register new assets. The expected
// results do not depend on which thread comes first.
TEST_F(AssetListManagerTest, RegistryAndRelaysMayRunOnSeveralThreadsAtOnce) {
  constexpr int kAssets = 16;
  const auto idOf = [](int i) {
    std::string id = "v";
    id += std::to_string(i);
    return id;
  };
  std::vector<std::shared_ptr<OrvuAsset>> made;
  for (int i = 0; i < kAssets; ++i) made.push_back(assettest::makeAsset(idOf(i)));

  // Holds every thread back until all four have been created, so that their work overlaps instead
  // of running one after another.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value, because the loop changes it while the threads that have already
    // started still need their own number.
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kAssets; ++i) {
        const std::string id = idOf(i);
        auto sdk = orvu::sdkNotificationCenter();
        // All threads post the same 0.5 and the same state, so the final values are the same
        // whatever the order.
        sdk->post(orvu::AssetDownloadProgressNotification, nullptr,
                  {{"AssetId", id}, {"AssetPercentDownloadedKey", 0.5}});
        sdk->post(orvu::AssetDownloadStateChangedNotification, nullptr,
                  stateInfo(id, std::string("downloading")));
        // The adding and the removing thread race for the same asset. Either order is allowed, so
        // the pending list is not checked at the end.
        if (t == 0) manager->addPendingContentKeyRequest(made[i]);
        if (t == 1) manager->removeAssetFromPendingKeyRequest(made[i]);
        // The "extra" ids are not among the posted ones, so these assets make the registry grow
        // during the relays without changing the counts below.
        if (t == 2) assettest::makeAsset("extra" + std::to_string(i));
        (void)manager->asset("key-1");
      }
    });
  }
  go = true;
  // The assets and the recorders are read only after all the threads have ended, so the counts are
  // final.
  for (auto& thread : threads) thread.join();

  for (const auto& asset : made) {
    EXPECT_EQ(asset->downloadState(), State::downloading);
    EXPECT_EQ(asset->percentDownload(), 0.5);
  }
  // Each asset changed once, whichever thread got there first.
  EXPECT_EQ(hostStates.count(), static_cast<std::size_t>(kAssets));
  // Progress is relayed for every post, 4 × 16 = 64, where the state changes above reach the host
  // only 16 times.
  EXPECT_EQ(hostProgress.count(), static_cast<std::size_t>(4 * kAssets));
}

}  // namespace
