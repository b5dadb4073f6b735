#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkInfo.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "tests/e2e/RoadTest.hpp"
#include "tests/support/LicenceProtocolCheck.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace {

using e2e::RoadTest;
using testsupport::RealWorldVideo;
using testsupport::VideoService;

TEST_F(RoadTest, OnlineFpsPlaybackSwitchesQualityAndPlaysToTheEnd) {
  ASSERT_TRUE(walk("online-fps"));
  EXPECT_TRUE(host->errors().empty());
  // One licence per stream load from the primary server, the certificate first.
  EXPECT_EQ(postsButAnalytics(), (std::vector<std::string>{VideoService::kLicencePaths[0],
                                                           VideoService::kLicencePaths[0]}));
  auto gets = paths("GET");
  auto cert = std::find(gets.begin(), gets.end(), "/cert");
  ASSERT_NE(cert, gets.end());
  EXPECT_LT(std::find(gets.begin(), gets.end(), "/v/fps-demo/master.m3u8"), cert);
  // The reload asked only for the chosen variant.
  EXPECT_EQ(std::count(gets.begin(), gets.end(), "/v/fps-demo/video/720p.m3u8"), 1);
  EXPECT_EQ(std::count(gets.begin(), gets.end(), "/v/fps-demo/video/360p.m3u8"), 1);

  // One analytics session, accepted by the service; its id rides on every
  // licence request of the playback.
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return !service.sessionDocuments().empty(); }));
  EXPECT_EQ(paths("PUT"), std::vector<std::string>{"/api/v2/"});
  const auto documents = service.sessionDocuments();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0]["media"]["id"], VideoService::kFpsVideo);
  const auto session = documents[0]["session"].get<std::string>();
  testsupport::LicenceProtocolExpectation expected;
  expected.credentialForm = testsupport::LicenceProtocolExpectation::CredentialForm::token;
  expected.token = "demo-token-fps";
  expected.tyId = testsupport::LicenceFieldExpectation::equals(session);
  for (const auto& request : service.server().requests(VideoService::kLicencePaths[0]))
    EXPECT_EQ(testsupport::checkLicenceProtocol(request, expected), std::vector<std::string>{});

  // The updates brought the service's copy of the document what the client
  // saw: the item ready, the player play and the item end, a beat per update,
  // every second of the 18 s item covered once and the join time. The road
  // waited for the update with the end; one made before it may still be on
  // its way, since uploads travel independently.
  std::optional<nlohmann::json> document;
  std::vector<std::string> events;
  const auto wholePlayback = [&] {
    document = service.patchedDocument(session);
    events.clear();
    for (const auto& event : (*document)["events"]) events.push_back(event["name"]);
    const auto at = [&](const char* name) { return std::find(events.begin(), events.end(), name); };
    return at("play") != events.end() && at("load") < at("play") && events.back() == "ended";
  };
  ASSERT_TRUE(document = service.patchedDocument(session));
  ASSERT_TRUE(testsupport::pumpMainUntil(wholePlayback)) << ::testing::PrintToString(events);
  const auto& beats = (*document)["beats"];
  ASSERT_EQ(beats.size(), service.updatesApplied(session));
  // The service's blocks are what the client counted, and that is the 18 s
  // played; rarely the tick at the item's very end comes after the end and
  // second 17 is not counted.
  const auto covered = orvu::TallyoTrackingManager::shared()->totalCovered();
  const nlohmann::json expectedCoverage = {{"coveredArray", {covered}}, {"length", 20}};
  EXPECT_EQ((*document)["coverage"], expectedCoverage)
      << nlohmann::json::diff((*document)["coverage"], expectedCoverage).dump();
  EXPECT_EQ(beats.back()["tc"], covered);
  EXPECT_GE(covered, 17);
  EXPECT_LE(covered, 18);
  EXPECT_EQ(beats.back()["tp"], orvu::TallyoTrackingManager::shared()->totalPlayed());
  EXPECT_EQ(beats.back()["st"], 3);
  // The join time is 0 on a clock that stood still while the item loaded;
  // an update carried it all the same.
  bool joinTimeSent = false;
  for (const auto& request : service.server().requests("/api/v2/update/" + session)) {
    for (const auto& op : nlohmann::json::parse(request.body))
      joinTimeSent = joinTimeSent || op["path"] == "/perf/joinTime";
  }
  EXPECT_TRUE(joinTimeSent);
}

TEST_F(RoadTest, ClipWindowStopsAtItsEnd) {
  EXPECT_TRUE(walk("clip"));
}

TEST_F(RoadTest, OnlineCbcsiPlaybackTakesItsKeyFromTheLoadersOwnLicence) {
  ASSERT_TRUE(walk("online-cbcsi"));
  // No certificate: the cbcsi licence is asked by the resource loader.
  auto gets = paths("GET");
  EXPECT_EQ(std::count(gets.begin(), gets.end(), "/cert"), 0);
  EXPECT_EQ(postsButAnalytics(), std::vector<std::string>{VideoService::kLicencePaths[0]});
}

TEST_F(RoadTest, RealWorldPlaylistPlaysToItsEndWithEveryGroupItsVariantNames) {
  ASSERT_TRUE(walk("real-world-playlist"));
  // One licence, asked by the loader for the AES-128 key.
  EXPECT_EQ(postsButAnalytics(), std::vector<std::string>{VideoService::kLicencePaths[0]});
  auto gets = paths("GET");
  EXPECT_EQ(std::count(gets.begin(), gets.end(), RealWorldVideo::masterPath()), 1);
  // Only the active quality's variant was played.
  EXPECT_EQ(std::count(gets.begin(), gets.end(), RealWorldVideo::mediaPath("360p")), 1);
  EXPECT_EQ(
      std::count_if(gets.begin(), gets.end(),
                    [](const std::string& path) { return path.find("720p") != std::string::npos; }),
      0);
}

TEST_F(RoadTest, LicenceFailureRecoversOnTheFirstFallbackServer) {
  ASSERT_TRUE(walk("licence-fallback"));
  EXPECT_EQ(host->readyCount(), 1);
  EXPECT_TRUE(host->errors().empty());
  EXPECT_EQ(postsButAnalytics(), (std::vector<std::string>{VideoService::kLicencePaths[0],
                                                           VideoService::kLicencePaths[1]}));
  // The licence that came through is timed and goes up with the next update.
  const auto timed = [&] {
    for (const auto& document : service.sessionDocuments()) {
      auto patched = service.patchedDocument(document["session"].get<std::string>());
      if (patched && patched->contains("licenseLoadDuration")) return true;
    }
    return false;
  };
  host::Host::play(10.0, 0.5);
  EXPECT_TRUE(testsupport::pumpMainUntil(timed));
}

TEST_F(RoadTest, GoingToTheBackgroundSendsTheCountsOfThePublicCallsMade) {
  ASSERT_TRUE(walk("online-fps"));
  ASSERT_TRUE(walk("background"));
  const auto uploads = service.server().requests("/api/usage/log/");
  ASSERT_EQ(uploads.size(), 1U);
  const auto fns = nlohmann::json::parse(uploads[0].body)["fns"];
  EXPECT_EQ(fns.value("OrvuAsset.playOnline(token:defaultVideoQuality:playerOptions:)", 0), 1)
      << fns.dump();
  // Only public operations are counted, each under its type and signature.
  for (const auto& [key, count] : fns.items()) {
    EXPECT_TRUE(key.starts_with("OrvuAsset.")) << key;
    EXPECT_TRUE(key.ends_with(")")) << key;
  }
}

TEST_F(RoadTest, SecondVideoPlaysWhileTheFirstOnesLicenceIsHeld) {
  ASSERT_TRUE(walk("second-video"));
  // The second video, then the video that names the first one's key.
  EXPECT_EQ(host->readyCount(), 2);
  EXPECT_TRUE(host->errors().empty());
  // The first video's licence (held, then refused), the second's and the
  // third's; no retry of any on a fallback server.
  EXPECT_EQ(postsButAnalytics(), (std::vector<std::string>{VideoService::kLicencePaths[0],
                                                           VideoService::kLicencePaths[0],
                                                           VideoService::kLicencePaths[0]}));
  auto gets = paths("GET");
  auto firstMaster = std::find(gets.begin(), gets.end(), "/v/fps-demo/master.m3u8");
  auto secondMaster = std::find(gets.begin(), gets.end(), "/v/cbcsi-demo/master.m3u8");
  ASSERT_NE(firstMaster, gets.end());
  EXPECT_LT(firstMaster, secondMaster);
  // The first video got as far as its certificate (the third one's came from
  // the URL cache); the second one's segment was fetched.
  EXPECT_EQ(std::count(gets.begin(), gets.end(), "/cert"), 1);
  EXPECT_EQ(std::count(gets.begin(), gets.end(), "/v/cbcsi-demo/video/seg0.ts"), 1);
}

TEST_F(RoadTest, DownloadThenOfflinePlaybackThenTheListAndADelete) {
  ASSERT_TRUE(walk("download-offline"));
  // One persistable licence for the one key, none for offline playback.
  EXPECT_EQ(postsButAnalytics(), std::vector<std::string>{VideoService::kLicencePaths[0]});
  auto notes = host->notifications();
  auto state = [&](const std::string& value) {
    return std::count(notes.begin(), notes.end(),
                      "AssetDownloadStateChangedNotification fps-demo state=\"" + value + "\"");
  };
  EXPECT_EQ(state("paused"), 1);
  EXPECT_EQ(state("downloaded"), 1);
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                          [](const std::string& n) {
                            return n.rfind("AssetDownloadFailedNotification", 0) == 0;
                          }),
            0);
  auto package = orvu::AssetPersistenceManager::shared()->localAsset(VideoService::kFpsVideo);
  ASSERT_TRUE(package);
  EXPECT_TRUE(walk("download-list"));
  // The list's delete: the host heard it, and the package is gone.
  notes = host->notifications();
  EXPECT_EQ(state("not downloaded"), 1);
  EXPECT_FALSE(std::filesystem::exists(package->url().path()));
  EXPECT_TRUE(std::filesystem::is_empty(platform::Home::directory() / "Library" / "Downloads"));

  // Offline, the asset shows the watermarks the download's licence gave,
  // colours included: a mark without colour stays without one.
  auto asset = orvu::AssetPlaybackManager::shared()->resource;
  ASSERT_TRUE(asset);
  EXPECT_FALSE(asset->isStreaming());
  auto licence = orvu::WaterMarkInfo::decodeList(VideoService::kWatermarkDefinitions);
  ASSERT_TRUE(licence && licence->size() == 2);
  auto marks = asset->waterMarks();
  ASSERT_TRUE(marks);
  EXPECT_EQ(*marks, *licence);
  std::vector<std::string> colours;
  for (const auto& mark : *marks) colours.push_back(mark.color.text());
  EXPECT_EQ(colours, (std::vector<std::string>{"#FFFFFF80", ""}));
}

}  // namespace
