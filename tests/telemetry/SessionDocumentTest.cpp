/*
 * Runs the tracking manager against a loopback analytics service and checks the JSON document sent
 * when a session opens, as well as the state kept afterwards. The usual path is to prepare an
 * asset and call create(), which opens the session, pumps the main queue until a new document has
 * arrived and returns it. Where no document can arrive, a test calls createSessionForAsset itself.
 * The manager is the shared instance, and the main bundle, the environment and the Tallyo switch
 * belong to the process, so a change reaches later cases until it is put back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Models/Meta.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkInfo.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UIKit/UIDevice.hpp"
#include "tests/support/AnalyticsCheck.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/VideoService.hpp"

namespace {

using Json = nlohmann::json;
using orvu::Credentials;
using orvu::OrvuAsset;
using orvu::TallyoSourceType;
using orvu::TallyoTrackingManager;
using orvu::TokenType;
using platform::Bundle;

// The analytics service of the loopback video service, and the client
// pointed at it.
class SessionDocumentTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    testsupport::LoopbackServer::trustTestCA();
    ASSERT_TRUE(service.start());
    orvu::NetworkManager::setAnalyticsBaseAddress(service.server().origin());
  }
  void TearDown() override {
    // Violations noted by the service fail a test even if its own checks passed. A test that
    // provokes a bad request sets this flag before it sends.
    if (violationsExpected) return;
    for (const auto& violation : service.violations()) ADD_FAILURE() << violation;
  }

  static std::shared_ptr<OrvuAsset> makeAsset(const std::string& videoId = "video-1") {
    auto asset = orvu::OrvuAssetBuilder::build(videoId, orvu::Meta_MetadataTable());
    asset->setDuration(60.0);
    return asset;
  }

  // Starts a session and returns the document the service accepted for it.
  Json create(const std::shared_ptr<OrvuAsset>& asset,
              TallyoSourceType source = TallyoSourceType::streaming) {
    // The service keeps the documents of earlier sessions, so the count has to be taken before the
    // session opens. Only growth past it shows that back() is the new document and not an old one.
    const auto before = service.sessionDocuments().size();
    tracking->createSessionForAsset(asset, nullptr, source);
    bool arrived =
        testsupport::pumpMainUntil([&] { return service.sessionDocuments().size() > before; });
    EXPECT_TRUE(arrived) << "no session document reached the service";
    return arrived ? service.sessionDocuments().back() : Json();
  }

  // Lines the library printed while `capture` lived.
  std::vector<std::string> lines() const {
    // Returning a copy lets a test walk through the lines without holding the lock that the sink
    // needs for appending.
    std::lock_guard lock(linesMutex);
    return printed;
  }
  // Empties the list first, so a test that captures twice does not see the lines of its first
  // round. The sink holds `this`, so the test has to set it back to nullptr before the fixture
  // goes away.
  void capture() {
    {
      std::lock_guard lock(linesMutex);
      printed.clear();
    }
    orvu::LogOutput::setSink([this](std::string_view line) {
      std::lock_guard lock(linesMutex);
      printed.emplace_back(line);
    });
  }

  bool violationsExpected = false;
  mutable std::mutex linesMutex;
  std::vector<std::string> printed;
  testsupport::ManualClock clock;
  testsupport::VideoService service;
  std::shared_ptr<TallyoTrackingManager> tracking = TallyoTrackingManager::shared();
};

Credentials credentials(std::string token, TokenType type,
                        std::optional<std::string> playbackInfo = std::nullopt) {
  Credentials c;
  c.token = std::move(token);
  c.tokenType = type;
  c.playbackInfo = std::move(playbackInfo);
  return c;
}

void registerPlugin(const std::map<std::string, std::string>& info) {
  auto entries = info;
  // Set after the copy, so the bundle is registered under the plug-in identifier whatever `info`
  // contains.
  entries[Bundle::kIdentifierKey] = TallyoTrackingManager::kDefaultFlutterPluginBundleIdentifier;
  Bundle::registerBundle(std::make_shared<Bundle>(entries));
}

TEST_F(SessionDocumentTest, DocumentFollowsTheAssetAndThePlatform) {
  struct Case {
    const char* name;
    TallyoSourceType source;
    std::function<void(OrvuAsset&)> setUp;
    std::function<void(const Json&)> check;
  };
  const std::vector<Case> cases = {
      {"online otp", TallyoSourceType::streaming,
       [](OrvuAsset& a) {
         a.setOnlineCredentials(credentials("otp-1", TokenType::otp, "info-1"));
         a.setPlayerConfigId("theme-1");
         a.setTech(orvu::Tech::fps);
       },
       [](const Json& d) {
         // The token type picks the key: an otp is sent under "otp" and a token under "token",
         // with authType naming the same kind. The extra parentheses keep the commas inside the
         // braces from splitting the macro's arguments.
         EXPECT_EQ(d["embedInfo"], (Json{{"playbackInfo", "info-1"},
                                         {"sourceType", "streaming"},
                                         {"theme", "theme-1"},
                                         {"otp", "otp-1"},
                                         {"authType", "otp"}}));
         EXPECT_EQ(d["tech"], "fps");
       }},
      {"online token", TallyoSourceType::streaming,
       [](OrvuAsset& a) { a.setOnlineCredentials(credentials("jwt-1", TokenType::token)); },
       [](const Json& d) {
         EXPECT_EQ(d["embedInfo"], (Json{{"playbackInfo", ""},
                                         {"sourceType", "streaming"},
                                         {"theme", ""},
                                         {"token", "jwt-1"},
                                         {"authType", "token"}}));
         EXPECT_EQ(d["tech"], "");
       }},
      {"offline without offline credentials", TallyoSourceType::offline,
       [](OrvuAsset& a) { a.setOnlineCredentials(credentials("otp-2", TokenType::otp)); },
       [](const Json& d) {
         // An offline session does not borrow the online otp. Without offline credentials both the
         // credential and authType are left out, while playbackInfo and theme stay as empty texts.
         EXPECT_EQ(d["embedInfo"],
                   (Json{{"playbackInfo", ""}, {"sourceType", "offline"}, {"theme", ""}}));
       }},
      {"offline with only the online playback info", TallyoSourceType::offline,
       [](OrvuAsset& a) {
         a.setOnlineCredentials(credentials("otp-3", TokenType::otp, "online-info"));
         a.setOfflineCredentials(credentials("jwt-3", TokenType::token));
       },
       [](const Json& d) {
         // Token and type come from the offline credentials. Only playbackInfo falls back to the
         // online ones, because the offline ones have none.
         EXPECT_EQ(d["embedInfo"], (Json{{"playbackInfo", "online-info"},
                                         {"sourceType", "offline"},
                                         {"theme", ""},
                                         {"token", "jwt-3"},
                                         {"authType", "token"}}));
       }},
      {"no duration", TallyoSourceType::streaming,
       [](OrvuAsset& a) { a.setDuration(std::nullopt); },
       [](const Json& d) {
         // Without a duration there are no blocks, yet length stays 20: it is the size of one
         // block in seconds, not a measure of the media.
         EXPECT_EQ(d["coverage"], (Json{{"coveredArray", Json::array()}, {"length", 20}}));
         EXPECT_EQ(d["media"]["duration"], 0.0);
       }},
      {"41.9 s", TallyoSourceType::streaming, [](OrvuAsset& a) { a.setDuration(41.9); },
       [](const Json& d) {
         // 41 whole seconds fill blocks 0 and 1 and leave one second for block 2, so three entries
         // are needed. The media duration below is still sent with its fraction.
         EXPECT_EQ(d["coverage"]["coveredArray"], (Json{0, 0, 0}));
         EXPECT_EQ(d["media"]["duration"], 41.9);
       }},
      {"watermarks absent", TallyoSourceType::streaming, [](OrvuAsset&) {},
       [](const Json& d) { EXPECT_FALSE(d.contains("watermarkCount")); }},
      {"watermarks empty", TallyoSourceType::streaming,
       [](OrvuAsset& a) { a.setWaterMarks(std::vector<orvu::WaterMarkInfo>{}); },
       [](const Json& d) { EXPECT_EQ(d["watermarkCount"], 0); }},
      {"two watermarks", TallyoSourceType::streaming,
       [](OrvuAsset& a) { a.setWaterMarks(std::vector<orvu::WaterMarkInfo>(2)); },
       [](const Json& d) { EXPECT_EQ(d["watermarkCount"], 2); }},
      {"the host's bundle and the vendor id", TallyoSourceType::streaming, [](OrvuAsset&) {},
       [](const Json& d) {
         EXPECT_EQ(d["refUrl"], "ios:com.orvu.host");
         EXPECT_EQ(d["viewer"], platform::UIDevice::current()->identifierForVendor()->uuidString());
         EXPECT_FALSE(d.contains("toolkit"));
       }},
      {"no bundle id and no vendor id", TallyoSourceType::streaming,
       [](OrvuAsset&) {
         Bundle::main()->setObject(Bundle::kIdentifierKey, std::nullopt);
         platform::UIDevice::current()->setIdentifierForVendorAvailable(false);
       },
       [](const Json& d) {
         // A missing bundle or vendor id removes the key, unlike tech and theme, which are sent as
         // empty texts when they are not set.
         EXPECT_FALSE(d.contains("refUrl"));
         EXPECT_FALSE(d.contains("viewer"));
       }},
      {"plug-in 1.2.0, 1.3.0, 7, 7", TallyoSourceType::streaming,
       [](OrvuAsset&) {
         registerPlugin({{Bundle::kShortVersionKey, "1.2.0"},
                         {"PluginVersionString", "1.3.0"},
                         {Bundle::kVersionKey, "7"},
                         {"PluginVersionCode", "7"}});
       },
       [](const Json& d) {
         // PluginVersionString wins over the short version, and versionMisMatch records that the
         // two differ. Both codes read 7, so there is no flag for them.
         EXPECT_EQ(d["toolkit"], (Json{{"name", "flutter"},
                                       {"version", "1.3.0"},
                                       {"versionMisMatch", true},
                                       {"versionCode", 7}}));
       }},
      {"plug-in 7a, 7", TallyoSourceType::streaming,
       [](OrvuAsset&) {
         registerPlugin({{Bundle::kShortVersionKey, "1.2.0"},
                         {Bundle::kVersionKey, "7a"},
                         {"PluginVersionCode", "7"}});
       },
       [](const Json& d) {
         // "7a" is not a number, so the 7 comes from PluginVersionCode and the pair is flagged as
         // a mismatch. With no PluginVersionString the short version 1.2.0 is used, without a
         // flag.
         EXPECT_EQ(d["toolkit"], (Json{{"name", "flutter"},
                                       {"version", "1.2.0"},
                                       {"versionCode", 7},
                                       {"versionCodeMisMatch", true}}));
       }},
      {"plug-in without a text short version", TallyoSourceType::streaming,
       [](OrvuAsset&) {
         registerPlugin({});
         // registerPlugin takes only strings, so the number is put into the bundle after
         // registration. A short version that is not text drops the whole toolkit part.
         Bundle::forIdentifier(TallyoTrackingManager::kDefaultFlutterPluginBundleIdentifier)
             ->setValue(Bundle::kShortVersionKey, platform::PropertyValue(std::int64_t{1}));
       },
       [](const Json& d) { EXPECT_FALSE(d.contains("toolkit")); }},
      {"module complete", TallyoSourceType::streaming,
       [](OrvuAsset&) {
         platform::UserDefaults::suite(TallyoTrackingManager::kDefaultReactNativeSuiteName)
             ->set("rnToolkitInfo",
                   platform::PropertyValue::Dictionary{
                       {"name", "react-native"}, {"version", "0.4.1"}, {"x", "y"}});
       },
       [](const Json& d) {
         // Only name and version are taken over; the extra key x does not reach the document.
         EXPECT_EQ(d["toolkit"], (Json{{"name", "react-native"}, {"version", "0.4.1"}}));
       }},
      {"module without a version", TallyoSourceType::streaming,
       [](OrvuAsset&) {
         platform::UserDefaults::suite(TallyoTrackingManager::kDefaultReactNativeSuiteName)
             ->set("rnToolkitInfo", platform::PropertyValue::Dictionary{{"name", "react-native"}});
       },
       [](const Json& d) { EXPECT_FALSE(d.contains("toolkit")); }},
      {"module with a number in it", TallyoSourceType::streaming,
       [](OrvuAsset&) {
         // A single value that is not text drops the whole toolkit part, although name and version
         // would be usable on their own.
         platform::UserDefaults::suite(TallyoTrackingManager::kDefaultReactNativeSuiteName)
             ->set("rnToolkitInfo",
                   platform::PropertyValue::Dictionary{
                       {"name", "react-native"}, {"version", "0.4.1"}, {"build", std::int64_t{3}}});
       },
       [](const Json& d) { EXPECT_FALSE(d.contains("toolkit")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto asset = makeAsset();
    // The document is built when the session opens, so the changes of the case must be in place
    // before create().
    c.setUp(*asset);
    const Json document = create(asset, c.source);
    // The checks use EXPECT, which does not leave the loop, so the clean-up below also runs after
    // a failed case. A plug-in left registered, for example, could put a toolkit into the next
    // document.
    c.check(document);
    EXPECT_EQ(document["session"], tracking->sessionId(asset->videoId()));
    // Back to the platform's defaults for the next case.
    Bundle::main()->setObject(Bundle::kIdentifierKey, Bundle::kDefaultIdentifier);
    platform::UIDevice::current()->setIdentifierForVendorAvailable(true);
    Bundle::unregisterBundle(TallyoTrackingManager::kDefaultFlutterPluginBundleIdentifier);
    platform::UserDefaults::suite(TallyoTrackingManager::kDefaultReactNativeSuiteName)
        ->removeObject("rnToolkitInfo");
  }
}

TEST_F(SessionDocumentTest, DeviceAppAndMediaParts) {
  Bundle::main()->setObject(Bundle::kShortVersionKey, "4.5.6");
  // A manager built after the bundle's version was set, so that its clientAppVersion can be
  // compared with the new text.
  auto client = std::make_shared<TallyoTrackingManager>();
  EXPECT_EQ(client->fields().clientAppVersion, "4.5.6");

  auto asset = makeAsset("video-media");
  asset->setTitle("A title");
  asset->setVideoQualities({std::make_shared<OrvuAsset::VideoQuality>(
      "640x360", 800000, false, false, "u", std::nullopt, OrvuAsset::VideoQuality::Resolution{})});
  const Json d = create(asset);
  EXPECT_EQ(d["media"], (Json{{"id", "video-media"}, {"title", "A title"}, {"duration", 60.0}}));
  EXPECT_EQ(d["tracksCount"], (Json{{"video", 1}}));
  EXPECT_EQ(d["platform"], "lumeno");
  EXPECT_EQ(d["metaVersion"], "");
  // This is in milliseconds: the manual clock stands at 1'800'000'000 s, times 1000. lastBootTime
  // further down is in seconds, the same time minus the uptime, cut to a whole number.
  EXPECT_EQ(d["sessionInitTime"], std::int64_t{1'800'000'000'000});
  const Json& ios = d["device"]["ios"];
  EXPECT_EQ(ios["sdkVersion"], "2.9.4");
  EXPECT_EQ(ios["bundleVersion"], "2.9.4");
  EXPECT_EQ(ios["isDebug"], false);
  // UIKit reports -1.0 as long as battery monitoring is off, and this test does not switch it on.
  EXPECT_EQ(ios["batteryLevel"], -1.0);
  EXPECT_EQ(ios["sysName"], platform::UIDevice::current()->systemName());
  EXPECT_EQ(ios["lastBootTime"].get<std::int64_t>(),
            static_cast<std::int64_t>(1'800'000'000 - platform::ProcessInfo::systemUptime()));
  EXPECT_TRUE(d["languages"]["known"].is_array());
}

TEST_F(SessionDocumentTest, ClientAppVersionFallsBackWhenNotAText) {
  // The version is first absent and then a number. Neither is text, so both give "0.0.0". Each
  // round builds its own manager after the bundle has changed.
  for (std::optional<platform::PropertyValue> version :
       {std::optional<platform::PropertyValue>(), std::optional(platform::PropertyValue(2.5))}) {
    Bundle::main()->setValue(Bundle::kShortVersionKey, version);
    EXPECT_EQ(TallyoTrackingManager().fields().clientAppVersion, "0.0.0");
  }
}

TEST_F(SessionDocumentTest, DurationsThatCannotSizeTheCoverage) {
  struct Case {
    double duration;
    Json coveredBlocks;  // the size, or the list itself
    double sentDuration;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // NaN and the infinities have no JSON number and are sent as 0; finite durations go out
  // unchanged, even -30. 0.99 contains no whole second and so gets no block. For 1e300 the
  // coverage is capped at 604800 s, and 604800 / 20 = 30240 blocks.
  const std::vector<Case> cases = {
      {std::nan(""), Json::array(), 0}, {inf, Json::array(), 0},
      {-inf, Json::array(), 0},         {-30, Json::array(), -30},
      {0.99, Json::array(), 0.99},      {1e300, 30'240, 1e300},  // a week of 20 s blocks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    auto asset = makeAsset();
    asset->setDuration(c.duration);
    const Json d = create(asset);
    if (c.coveredBlocks.is_array()) {
      EXPECT_EQ(d["coverage"]["coveredArray"], c.coveredBlocks);
    } else {
      EXPECT_EQ(d["coverage"]["coveredArray"].size(), c.coveredBlocks.get<std::size_t>());
    }
    EXPECT_EQ(d["media"]["duration"], c.sentDuration);
    const auto fields = tracking->fields();
    EXPECT_EQ(fields.compressedCoveredArray.size(), d["coverage"]["coveredArray"].size());
    // This array has an entry per second, so the cap of a week has to hold here too: for 1e300 s
    // it could not be allocated.
    EXPECT_LE(fields.totalCoveredArray.size(), 7u * 24 * 3600);
  }
}

TEST_F(SessionDocumentTest, SessionsShareTheProcessIdAndTheDocumentIsSentOnce) {
  auto first = makeAsset("video-a");
  const Json a = create(first);
  // Both assets stay in local variables because the session refers to its asset weakly. video-a is
  // therefore still alive when its id is refused below, which shows that the newer session is the
  // reason and not an expired asset.
  auto second = makeAsset("video-b");
  const Json b = create(second);
  EXPECT_EQ(a["sdkSessionId"], b["sdkSessionId"]);
  EXPECT_NE(a["session"], b["session"]);
  for (const Json& d : {a, b}) {
    EXPECT_TRUE(testsupport::isSessionIdText(d["session"].get<std::string>()));
    EXPECT_TRUE(testsupport::isSessionIdText(d["sdkSessionId"].get<std::string>()));
  }
  const auto fields = tracking->fields();
  // Once the session is open its document is found in previousDataStore, and dataStore is empty
  // again, ready to collect what the next update will send.
  EXPECT_EQ(fields.dataStore, Json::object());
  EXPECT_EQ(fields.previousDataStore, b);
  EXPECT_EQ(fields.performanceMetrices, (Json{{"rebufferCount", 0},
                                              {"maxRebufferTime", 0},
                                              {"rebufferRate", 0},
                                              {"rebufferTimeRatio", 0},
                                              {"joinTime", 0},
                                              {"meanSeekTime", 0}}));
  EXPECT_EQ(service.server().requestCount("/api/v2/"), 2u);

  // Only the live asset of the session answers, and only by its own id.
  EXPECT_EQ(tracking->sessionId("video-b"), b["session"]);
  EXPECT_EQ(tracking->sessionId("video-a"), std::nullopt);
  EXPECT_EQ(tracking->sessionId(std::nullopt), std::nullopt);
  tracking->resetSession();
  EXPECT_EQ(tracking->sessionId("video-b"), std::nullopt);
}

// A licence may load while a session is being opened: its duration goes with
// the next update, never into the document that opens the session.
TEST_F(SessionDocumentTest, ALicenceLoadedWhileTheSessionOpensWaitsForTheNextUpdate) {
  tracking->setLicenseRequestStartTime(platform::Date::now().timeIntervalSince1970);
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> stop = false;
    std::atomic<int> loads = 0;
    // The count rises only after licenseDidLoad() has returned, so a number read by the main
    // thread stands for calls that are finished.
    std::thread licences([&] {
      while (!stop) {
        tracking->licenseDidLoad();
        ++loads;
      }
    });
    // Loads run before, while and after the session opens; at least one
    // begins only once it is open, so a duration must be waiting.
    ASSERT_TRUE(testsupport::pumpMainUntil([&] { return loads > 0; }));
    const Json document = create(makeAsset("video-" + std::to_string(round)));
    const int afterOpening = loads;
    // One load may already be running when the count is read, and it would finish as afterOpening
    // + 1. Only the load after that surely began with the session open: from 10, the wait ends at
    // 12.
    const bool loadedSince = testsupport::pumpMainUntil([&] { return loads > afterOpening + 1; });
    // The thread uses locals by reference, and destroying a std::thread that is still joinable
    // ends the process. It is therefore stopped and joined before the next ASSERT can leave the
    // test.
    stop = true;
    licences.join();
    SCOPED_TRACE(round);
    ASSERT_TRUE(loadedSince);
    // The round before ended with a duration waiting in dataStore, so this also checks that such a
    // leftover stays out of the next opening document.
    EXPECT_FALSE(document.contains("licenseLoadDuration"));
    EXPECT_TRUE(tracking->fields().dataStore.contains("licenseLoadDuration"));
  }
}

TEST_F(SessionDocumentTest, SwitchedOffNoDocumentAndNoSession) {
  orvu::Lumeno::setEnableTallyo(false);
  tracking->createSessionForAsset(makeAsset(), nullptr, TallyoSourceType::streaming);
  EXPECT_EQ(tracking->fields().sessionId, std::nullopt);
  EXPECT_EQ(tracking->fields().sessionTimer, nullptr);
  // The switch is static and would otherwise stay off for the session below and for later tests in
  // the process.
  orvu::Lumeno::setEnableTallyo(true);
  // A session afterwards is the first document the service sees.
  create(makeAsset());
  // Uploads arrive asynchronously, so looking for zero requests right after the switched-off call
  // would prove little. Here a later document has already arrived, and a count of 1 leaves no room
  // for an earlier one.
  EXPECT_EQ(service.server().requestCount("/api/v2/"), 1u);
}

TEST_F(SessionDocumentTest, ResetKeepsTheProcessFields) {
  // Differs from the manual clock's 1'800'000'000 s and has a fraction, so a value that was
  // cleared, refreshed or rounded by the reset would fail the comparison below.
  tracking->setLicenseRequestStartTime(1'700'000'000.5);
  tracking->recordApiUsage("OrvuAsset.playOnline()");
  create(makeAsset());
  // `auto` makes a copy, so these values stay as they were while resetSession() changes the
  // manager.
  const auto before = tracking->fields();
  tracking->resetSession();
  const auto after = tracking->fields();
  EXPECT_EQ(after.sessionId, std::nullopt);
  EXPECT_EQ(after.asset.lock(), nullptr);
  EXPECT_EQ(after.sessionTimer, nullptr);
  // previousDataStore has two empty states: an empty object after a session was created and reset,
  // and nullopt in a manager that never created one.
  EXPECT_EQ(after.previousDataStore, Json::object());  // emptied, not absent
  EXPECT_TRUE(after.totalCoveredArray.empty());
  EXPECT_TRUE(after.compressedCoveredArray.empty());
  EXPECT_EQ(after.performanceMetrices, Json::object());
  EXPECT_EQ(TallyoTrackingManager::sessionUpdateInterval(), 10);
  // Kept: the process's ids, times and counters.
  EXPECT_EQ(after.sdkSessionId, before.sdkSessionId);
  EXPECT_EQ(after.sessionStartTime, before.sessionStartTime);
  EXPECT_EQ(tracking->licenseRequestStartTime(), 1'700'000'000.5);
  EXPECT_EQ(after.fns, before.fns);
  EXPECT_EQ(after.clientAppVersion, before.clientAppVersion);
  // Never created: stays absent.
  auto fresh = std::make_shared<TallyoTrackingManager>();
  fresh->resetSession();
  EXPECT_EQ(fresh->fields().previousDataStore, std::nullopt);
}

TEST_F(SessionDocumentTest, DebugCopyMasksTheCredentialsAndTheBodyKeepsThem) {
  struct Case {
    const char* name;
    bool debugLogging;
  };
  for (const Case c : {Case{"debug logging", true}, Case{"no debug logging", false}}) {
    SCOPED_TRACE(c.name);
    if (c.debugLogging) {
      setenv("Lumeno_Debug_Logging", "1", 1);
    } else {
      unsetenv("Lumeno_Debug_Logging");
    }
    capture();
    auto asset = makeAsset();
    // Each credential value contains SECRET, so one search per line finds any of them. The offline
    // credentials have no playbackInfo, so the online one is sent in its place.
    asset->setOnlineCredentials(credentials("otp-SECRET-4711", TokenType::otp, "pb-SECRET-77"));
    asset->setOfflineCredentials(credentials("jwt-SECRET-0815", TokenType::token));
    const Json sent = create(asset, TallyoSourceType::offline);
    orvu::LogOutput::setSink(nullptr);
    unsetenv("Lumeno_Debug_Logging");

    EXPECT_EQ(sent["embedInfo"]["token"], "jwt-SECRET-0815");
    EXPECT_EQ(sent["embedInfo"]["playbackInfo"], "pb-SECRET-77");
    const std::string prefix = "[orvu] ======== Tallyo ======== Create Session JSON = ";
    std::optional<Json> logged;
    // The search covers all captured lines, not just the session's JSON, and it runs with debug
    // logging off as well.
    for (const auto& line : lines()) {
      EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
      // rfind with position 0 matches only at the start of the line. The last argument of parse
      // turns exceptions off: broken JSON becomes a discarded value, which then fails the
      // comparison instead of ending the test with a throw.
      if (line.rfind(prefix, 0) == 0)
        logged = Json::parse(line.substr(prefix.size()), nullptr, false);
    }
    ASSERT_EQ(logged.has_value(), c.debugLogging);
    if (!logged) continue;
    // Only the credential values differ from what was sent.
    Json expected = sent;
    expected["embedInfo"]["token"] = (*logged)["embedInfo"]["token"];
    expected["embedInfo"]["playbackInfo"] = (*logged)["embedInfo"]["playbackInfo"];
    EXPECT_EQ(*logged, expected);
    // The token has 15 characters and the playback info 12, so equal masks also show that the
    // length of a value is not visible in the log.
    EXPECT_EQ((*logged)["embedInfo"]["playbackInfo"], (*logged)["embedInfo"]["token"]);
  }
}

TEST_F(SessionDocumentTest, TextThatIsNotUtf8IsSentWithReplacements) {
  auto asset = makeAsset();
  // 0xE9 opens a three-byte UTF-8 sequence, but a space follows it, and 0xFF is valid nowhere in
  // UTF-8. Each of the two bytes becomes one U+FFFD, and the space between them survives.
  asset->setTitle(std::string("caf\xE9 \xFF"));
  const Json d = create(asset);
  EXPECT_EQ(d["media"]["title"], "caf\uFFFD \uFFFD");
}

TEST_F(SessionDocumentTest, NumberWithoutJsonFormIsLoggedAndTheRequestGoesWithoutBody) {
  violationsExpected = true;
  capture();
  auto device = platform::UIDevice::current();
  // Monitoring has to be on, since otherwise the level would read -1.0 and the NaN set next would
  // not get into the document.
  device->setBatteryMonitoringEnabled(true);
  device->setBatteryCharge(std::nanf(""));
  // create() is no use here: it waits for a document, and this request brings none. The request
  // count is awaited instead.
  tracking->createSessionForAsset(makeAsset(), nullptr, TallyoSourceType::streaming);
  ASSERT_TRUE(
      testsupport::pumpMainUntil([&] { return service.server().requestCount("/api/v2/") == 1; }));
  orvu::LogOutput::setSink(nullptr);
  EXPECT_EQ(service.server().requests("/api/v2/")[0].body, "");
  const std::string error =
      "[orvu] Function: createSessionForAsset(asset:player:sourceType:), file: "
      "TallyoTrackingManager, error ";
  const auto printedLines = lines();
  // Matching at the start of the line leaves the rest of the message open, and the count of 1
  // means that the failure is logged once, not repeated.
  EXPECT_EQ(std::count_if(printedLines.begin(), printedLines.end(),
                          [&](const std::string& l) { return l.rfind(error, 0) == 0; }),
            1);
  // The session goes on all the same.
  EXPECT_TRUE(tracking->fields().sessionId.has_value());
  EXPECT_TRUE(tracking->fields().previousDataStore.has_value());
}

TEST_F(SessionDocumentTest, AddressWithoutUrlFormSendsNothing) {
  orvu::NetworkManager::setAnalyticsBaseAddress("not a url");
  tracking->createSessionForAsset(makeAsset(), nullptr, TallyoSourceType::streaming);
  // The session exists; only its upload had nowhere to go.
  EXPECT_TRUE(tracking->fields().sessionId.has_value());
  // The document has left dataStore although nothing was uploaded, so its contents do not linger
  // there for the next session.
  EXPECT_EQ(tracking->fields().dataStore, Json::object());
  // The valid address has to be back before create(), which waits for a document to arrive. The
  // final count of 1 then belongs to this session alone.
  orvu::NetworkManager::setAnalyticsBaseAddress(service.server().origin());
  create(makeAsset());
  EXPECT_EQ(service.server().requestCount("/api/v2/"), 1u);
}

TEST_F(SessionDocumentTest, CallsFromOtherQueuesWhileSessionsStart) {
  std::atomic<bool> done{false};
  std::vector<std::thread> others;
  for (int i = 0; i < 3; ++i) {
    // `i` is captured by value because the loop changes it while the threads run; `done` is
    // captured by reference so that all of them see it change.
    others.emplace_back([&, i] {
      while (!done.load()) {
        // "video-1" is the default id of makeAsset(), so these lookups meet the very sessions that
        // the main thread is opening. The results are ignored: the point is that reads and writes
        // overlap with create().
        tracking->sessionId("video-1");
        tracking->setLicenseRequestStartTime(1'800'000'000.0 + i);
        tracking->licenseRequestStartTime();
        tracking->recordApiUsage("key-" + std::to_string(i));
        tracking->fields();
      }
    });
  }
  for (int i = 0; i < 5; ++i) create(makeAsset());
  // The threads loop until they see this flag, so it must be set before the joins, or these would
  // never return.
  done = true;
  for (auto& t : others) t.join();
  // Five sessions and exactly five requests: the calls from the other threads neither lost an
  // upload nor caused an extra one.
  EXPECT_EQ(service.server().requestCount("/api/v2/"), 5u);
}

}  // namespace
