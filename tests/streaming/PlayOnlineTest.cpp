#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkStorageManager.hpp"
#include "Platform/AVFoundation/AVError.hpp"
#include "tests/streaming/LicenceService.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ManualClock.hpp"

namespace {

using namespace licenceservice;

// A cbcsi stream: AES-128 segments, their key behind the marker host.
constexpr const char* kMarkerHost = "keys.marker.test";
constexpr std::array<std::uint8_t, 16> kCbcsiKey{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
const char* const kCbcsiPlain = "cbcsi first segment, in the clear";
const char* const kCbcsiMedia =
    "#EXTM3U\n#EXT-X-TARGETDURATION:6\n"
    "#EXT-X-KEY:METHOD=AES-128,URI=\"lumenokey://keys.marker.test/cbcsi/k1\"\n"
    "#EXTINF:6.0,\nseg0.ts\n#EXTINF:2.0,\nseg1.ts\n#EXT-X-ENDLIST\n";

// An fps video served end to end by the loopback service: master and media
// playlists over HTTPS, the certificate and the licence of its one key.
class PlayOnlineTest : public LicenceServiceTest {
 protected:
  PlayOnlineTest() {
    credentialForm = LicenceProtocolExpectation::CredentialForm::token;
    expectedToken = "TOKEN-9";
    expectedPlaybackInfo = std::nullopt;
  }
  void SetUp() override {
    LicenceServiceTest::SetUp();
    server.answer("/v/master.m3u8", text(kMaster));
    server.answer("/v/video/360p.m3u8", text(kMedia));
    server.answer("/v/video/seg*", text("segment"));
    asset->setManifest(std::nullopt);
    asset->setManifestUrl(server.urlString("/v/master.m3u8"));
    asset->setOnlineCredentials(std::nullopt);
    manager->contentKeyDelegate->shouldAlwaysProvideOnlineKey = false;
  }
  static LoopbackAnswer text(std::string body) {
    LoopbackAnswer answer;
    answer.body = std::move(body);
    return answer;
  }
  static LoopbackAnswer cbcsiLicence(const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json body = extra;
    body["license"] = platform::Base64::encode(Data(kCbcsiKey.begin(), kCbcsiKey.end()));
    return json(200, body);
  }

  // A registered cbcsi video of the loopback service whose primary licence
  // server is "/cbcsi-licence".
  std::shared_ptr<orvu::OrvuAsset> cbcsiVideo() {
    orvu::AssetResourceLoaderDelegate::setKeyUrlMarkerHost(kMarkerHost);
    server.answer("/c/master.m3u8", text(kMaster));
    server.answer("/c/video/360p.m3u8", text(kCbcsiMedia));
    for (std::uint8_t i : {0, 1}) {
      std::array<std::uint8_t, 16> iv{};
      iv[15] = i;  // the sequence number
      Data segment = mediatest::encryptSegment(
          platform::dataFromString(i == 0 ? kCbcsiPlain : "the second one"), kCbcsiKey, iv);
      server.answer("/c/video/seg" + std::to_string(i) + ".ts",
                    text(std::string(segment.begin(), segment.end())));
    }
    expectedKeyId = "k1";
    expectedContentId = "content-1";
    auto video = assettest::makeAsset("cvid", orvu::Meta_TechOptions::cbcsi, {"content-1"});
    video->setManifest(std::nullopt);
    video->setManifestUrl(server.urlString("/c/master.m3u8"));
    video->setLicenseServer(server.urlString("/cbcsi-licence"));
    return video;
  }

  // Waits until the current item has failed and its failure was handled.
  void waitForFailedItem() {
    ASSERT_TRUE(pumpMainUntil([&] {
      auto item = playback->player->currentItem();
      return item && item->status() == platform::AVPlayerItem::Status::failed;
    }));
    testsupport::pumpMain();
  }

  std::shared_ptr<orvu::AssetPlaybackManager> playback = orvu::AssetPlaybackManager::shared();
};

TEST_F(PlayOnlineTest, TokenPlaybackOfAnFpsVideoReachesReadinessAtTheHost) {
  asset->setFallbackLicenseServers(std::vector<std::string>{server.urlString("/fallback")});
  asset->beginPlaybackAttempt();
  asset->logSessionError(orvu::OrvuError("an earlier attempt", 3000));
  asset->setRetryAttempt(1);

  asset->playOnline(orvu::Token{"TOKEN-9"});

  // The session starts afresh, retries on because a fallback exists.
  EXPECT_TRUE(asset->isStreaming());
  EXPECT_FALSE(asset->sessionErrorLog());
  EXPECT_EQ(asset->retryAttempt(), 0);
  EXPECT_EQ(asset->shouldRetryRecoverableErrors(), true);
  ASSERT_TRUE(playback->urlAsset);
  EXPECT_EQ(playback->urlAsset->url().absoluteString(),
            "lumenoMain" + server.urlString("/v/master.m3u8").substr(5));
  EXPECT_EQ(playback->resource, asset);
  EXPECT_TRUE(manager->contentKeyDelegate->shouldAlwaysProvideOnlineKey);

  ASSERT_TRUE(pumpMainUntil([&] { return delegate->ready.load() > 0; }));
  EXPECT_EQ(server.requestCount("/licence"), 1u);
  EXPECT_EQ(server.requestCount("/fallback"), 0u);
  EXPECT_TRUE(delegate->reported().empty());
  // One analytics session, for this video.
  auto tracking = orvu::TallyoTrackingManager::shared();
  EXPECT_TRUE(tracking->sessionId(asset->videoId()).has_value());
  EXPECT_EQ(orvu::TallyoTrackingManager::shared()->apiUsage().count(
                "OrvuAsset.playOnline(token:defaultVideoQuality:playerOptions:)"),
            1u);
}

TEST_F(PlayOnlineTest, OtpFormWithoutASchemeInTheManifestUrlDoesNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> manifestUrl;
  } cases[] = {
      {"no manifest URL", std::nullopt}, {"no colon", "cdn.example/v/master.m3u8"}, {"empty", ""}};
  auto before = orvu::TallyoTrackingManager::shared()->apiUsage();
  auto stream = playback->urlAsset;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asset->setManifestUrl(c.manifestUrl);
    asset->playOnline(orvu::Otp{"OTP-1"}, "PI-1");
    EXPECT_FALSE(asset->onlineCredentials());
    EXPECT_FALSE(asset->isStreaming());
    EXPECT_EQ(playback->urlAsset, stream);
  }
  EXPECT_EQ(orvu::TallyoTrackingManager::shared()->apiUsage(), before);
  EXPECT_EQ(server.journal().size(), 0u);
}

TEST_F(PlayOnlineTest, OtpPlaybackOfAnFpsVideoReachesReadinessWithTheOtpForm) {
  credentialForm = LicenceProtocolExpectation::CredentialForm::otp;
  expectedToken = "OTP-3";
  expectedPlaybackInfo = "PI-3";

  asset->playOnline(orvu::Otp{"OTP-3"}, "PI-3");

  ASSERT_TRUE(pumpMainUntil([&] { return delegate->ready.load() > 0; }));
  EXPECT_EQ(server.requestCount("/licence"), 1u);
  EXPECT_TRUE(delegate->reported().empty());
  ASSERT_TRUE(asset->onlineCredentials());
  EXPECT_EQ(asset->onlineCredentials()->tokenType, orvu::TokenType::otp);
  // The first licence of a session stores the server's session licence.
  EXPECT_EQ(asset->onlineCredentials()->sessionLicense, "SL-1");
  EXPECT_EQ(orvu::TallyoTrackingManager::shared()->apiUsage().count(
                "OrvuAsset.playOnline(otp:playbackInfo:defaultVideoQuality:playerOptions:)"),
            1u);
}

TEST_F(PlayOnlineTest, CbcsiPlaybackGetsItsKeyFromTheLoaderNotTheKeySession) {
  auto video = cbcsiVideo();
  nlohmann::json marks = nlohmann::json::array(
      {{{"type", "rtext"}, {"text", "viewer 42"}, {"color", "#FF0000"}, {"size", 12}}});
  serveCbcsiLicence(
      [&] {
        return cbcsiLicence(
            {{"annotationCode", platform::Base64::encode(platform::dataFromString(marks.dump()))},
             {"lastResumeTime", {{"resumeTime", 120}, {"syncDelta", 5000}}}});
      },
      "/cbcsi-licence");

  video->playOnline(orvu::Token{"TOKEN-9"});

  ASSERT_TRUE(pumpMainUntil([&] { return delegate->ready.load() > 0; }));
  EXPECT_TRUE(delegate->reported().empty());
  EXPECT_EQ(server.requestCount("/cbcsi-licence"), 1u);
  EXPECT_EQ(server.requestCount("/licence"), 0u);
  // The key reached the player: the first segment decrypts.
  auto item = playback->player->currentItem();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->decryptedSegmentForTesting(), platform::dataFromString(kCbcsiPlain));
  // No key-session wiring for cbcsi.
  EXPECT_TRUE(playback->urlAsset->contentKeySessions().empty());
  EXPECT_TRUE(manager->contentKeySession->contentKeyRequests().empty());
  // The answer's hand-offs: the server's resume position (no local record)
  // and the watermark definitions, for this playback only.
  EXPECT_EQ(video->playbackResumeTime().seconds(), 120.0);
  ASSERT_TRUE(pumpMainUntil([&] { return video->waterMarks().has_value(); }));
  ASSERT_EQ(video->waterMarks()->size(), 1u);
  EXPECT_EQ(video->waterMarks()->front().text, "viewer 42");
  EXPECT_EQ(video->waterMarks()->front().type, orvu::WaterMarkInfo::Type::dynamic);
  EXPECT_TRUE(orvu::WaterMarkStorageManager::shared()->annoationsList().empty());
}

// The player's new item starts loading at once, and its key request may come
// before playOnline returns: by the time the item is set, the playback's key
// path (the key session for fps; the loader's credentials and licence server
// for cbcsi) is in place.
TEST_F(PlayOnlineTest, TheItemIsSetOnlyOnceItsKeyPathIsInPlace) {
  const struct {
    const char* name;
    bool cbcsi;
  } cases[] = {{"fps", false}, {"cbcsi", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto video = c.cbcsi ? cbcsiVideo() : asset;
    bool seen = false, recipient = false;
    std::optional<std::string> token, licenseUrl;
    auto observation =
        playback->player->observeCurrentItem({.newValue = true}, [&](const auto& change) {
          auto item = *change.newValue;
          if (!item || seen) return;
          seen = true;
          recipient = !item->asset()->contentKeySessions().empty();
          if (auto loader = video->assetResourceLoaderDelegate()) {
            token = loader->token();
            licenseUrl = loader->licenseUrl();
          }
        });

    video->playOnline(orvu::Token{"TOKEN-9"});
    observation.invalidate();

    ASSERT_TRUE(seen);
    EXPECT_EQ(recipient, !c.cbcsi);
    if (c.cbcsi) {
      EXPECT_EQ(token, "TOKEN-9");
      EXPECT_EQ(licenseUrl, server.urlString("/cbcsi-licence"));
    }
  }
}

// The three ways a session meets failing licence servers, end to end.
class PlayOnlineRetryTest : public PlayOnlineTest {
 protected:
  void SetUp() override {
    PlayOnlineTest::SetUp();
    // Replaces the fixture's primary route: it fails as each case says.
    serveLicence([this](const fks::RequestData&) { return primaryAnswer; });
  }
  testsupport::ManualClock clock;
  LoopbackAnswer primaryAnswer = json(500, nlohmann::json::object());
};

TEST_F(PlayOnlineRetryTest, FirstFallbackServerAnswersFiveSecondsAfterThePrimaryFailed) {
  asset->setFallbackLicenseServers(
      std::vector<std::string>{server.urlString("/fallback"), server.urlString("/unused")});
  serveLicence(
      [](const fks::RequestData& request) {
        return json(200, {{"license", platform::Base64::encode(fks::makeLicence(
                                          request, mediatest::KeyDelegate::keyFor("k1")))}});
      },
      "/fallback");

  asset->playOnline(orvu::Token{"TOKEN-9"});
  ASSERT_TRUE(pumpMainUntil([&] { return asset->retryAttempt() == 1; }));
  clock.advance(4.9);
  testsupport::pumpMain();
  EXPECT_EQ(server.requestCount("/fallback"), 0u);

  clock.advance(0.1);
  ASSERT_TRUE(pumpMainUntil([&] { return delegate->ready.load() > 0; }));
  EXPECT_EQ(server.requestCount("/licence"), 1u);
  EXPECT_EQ(server.requestCount("/fallback"), 1u);
  EXPECT_EQ(server.requestCount("/unused"), 0u);
  // The failure was the retry's business: the host heard nothing of it.
  EXPECT_TRUE(delegate->reported().empty());
}

TEST_F(PlayOnlineRetryTest, ServerRefusalIsReportedOnceWithoutRetry) {
  asset->setFallbackLicenseServers(std::vector<std::string>{server.urlString("/fallback")});
  primaryAnswer = json(403, {{"message", "Not entitled"}, {"code", 2005}});

  asset->playOnline(orvu::Token{"TOKEN-9"});
  waitForFailedItem();
  clock.advance(10);
  testsupport::pumpMain();

  EXPECT_EQ(delegate->reported(), std::vector<std::int64_t>{2005});
  EXPECT_EQ(asset->retryAttempt(), 0);
  EXPECT_EQ(server.requestCount("/licence"), 1u);
  EXPECT_EQ(server.requestCount("/fallback"), 0u);
}

TEST_F(PlayOnlineRetryTest, EveryServerFailingGivesTheHostExactlyOneError) {
  asset->setFallbackLicenseServers(
      std::vector<std::string>{server.urlString("/fallback1"), server.urlString("/fallback2")});
  for (const char* path : {"/fallback1", "/fallback2"})
    serveLicence([](const fks::RequestData&) { return json(503, nlohmann::json::object()); }, path);

  asset->playOnline(orvu::Token{"TOKEN-9"});
  for (std::int64_t attempt = 1; attempt <= 2; ++attempt) {
    ASSERT_TRUE(pumpMainUntil([&] { return asset->retryAttempt() == attempt; }));
    clock.advance(5);
  }
  ASSERT_TRUE(pumpMainUntil([&] { return !delegate->reported().empty(); }));
  waitForFailedItem();
  clock.advance(10);
  testsupport::pumpMain();

  // The last server's answer is what the host sees, once.
  EXPECT_EQ(delegate->reported(), std::vector<std::int64_t>{3110});
  EXPECT_EQ(asset->retryAttempt(), 2);
  for (const char* path : {"/licence", "/fallback1", "/fallback2"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(server.requestCount(path), 1u);
  }
  EXPECT_EQ(delegate->ready.load(), 0);
}

TEST_F(PlayOnlineRetryTest, CbcsiRetryGivesTheNewLoaderTheFallbackServer) {
  auto video = cbcsiVideo();
  video->setFallbackLicenseServers(std::vector<std::string>{server.urlString("/cbcsi-fallback")});
  serveCbcsiLicence([] { return json(500, nlohmann::json::object()); }, "/cbcsi-licence");
  serveCbcsiLicence([] { return cbcsiLicence(); }, "/cbcsi-fallback");

  video->playOnline(orvu::Token{"TOKEN-9"});
  ASSERT_TRUE(pumpMainUntil([&] { return video->retryAttempt() == 1; }));
  clock.advance(5);

  ASSERT_TRUE(pumpMainUntil([&] { return delegate->ready.load() > 0; }));
  EXPECT_EQ(server.requestCount("/cbcsi-licence"), 1u);
  EXPECT_EQ(server.requestCount("/cbcsi-fallback"), 1u);
  EXPECT_TRUE(delegate->reported().empty());
}

// A master that keeps no variant is nothing the player can play: the host
// hears the manifest error of the master fetch and the log says why, whether
// the master was fetched or cached with the asset, whether its variants have
// no URI line, none of the chosen quality, or none whose address resolves (the
// host cleared the manifest URL while the master was on its way).
TEST_F(PlayOnlineTest, AMasterThatKeepsNoVariantReachesTheHostAsAManifestError) {
  // Variants naming their playlist in an attribute, with no URI line.
  const std::string withoutUriLines =
      "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000,URI=\"video/360p.m3u8\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=1600000,URI=\"video/720p.m3u8\"\n";
  const std::string why = "has no variant to play: none of its ";
  struct Case {
    const char* name;
    std::string master;
    bool cached;
    bool chooseQuality;
    bool clearManifestUrlDuringFetch;
    std::string said;  // how the log line ends
  };
  const std::vector<Case> cases = {
      {"fetched", withoutUriLines, false, false, false, why + "2 has a URI line that resolves"},
      {"cached", withoutUriLines, true, false, false, why + "2 has a URI line that resolves"},
      {"none of the chosen quality", kMaster, false, true, false,
       why + "1 has a URI line that resolves and the chosen quality"},
      {"no address", kMaster, false, false, true, why + "1 has a URI line that resolves"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asset->setManifestUrl(server.urlString("/v/master.m3u8"));
    asset->setManifest(c.cached ? std::optional<std::string>(c.master) : std::nullopt);
    std::shared_ptr<orvu::OrvuAsset::VideoQuality> quality;
    if (c.chooseQuality) {
      quality = std::make_shared<orvu::OrvuAsset::VideoQuality>(
          "1080p", 3200000, false, false, "u/1080", std::nullopt,
          orvu::OrvuAsset::VideoQuality::Resolution{});
    }
    asset->setVideoQualities(quality
                                 ? std::vector{quality}
                                 : std::vector<std::shared_ptr<orvu::OrvuAsset::VideoQuality>>{});
    // The master's answer waits until the test has cleared the manifest URL.
    auto asked = std::make_shared<std::promise<void>>();
    auto cleared = std::make_shared<std::promise<void>>();
    std::shared_future<void> clearedFuture = cleared->get_future().share();
    std::future<void> askedFuture = asked->get_future();
    auto once = std::make_shared<std::once_flag>();
    server.route("/v/master.m3u8", [master = c.master, hold = c.clearManifestUrlDuringFetch, asked,
                                    once, clearedFuture](const LoopbackRequest&) {
      if (hold) {
        std::call_once(*once, [&] { asked->set_value(); });
        clearedFuture.wait_for(std::chrono::seconds(30));
      }
      return text(master);
    });
    const std::size_t reportedBefore = delegate->reported().size();
    testsupport::LogCapture log;
    asset->playOnline(orvu::Token{"TOKEN-9"}, quality);
    if (c.clearManifestUrlDuringFetch) {
      ASSERT_TRUE(pumpMainUntil([&] {
        return askedFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
      }));
      asset->setManifestUrl(std::nullopt);
    }
    cleared->set_value();

    ASSERT_TRUE(pumpMainUntil([&] { return delegate->reported().size() > reportedBefore; }));
    testsupport::pumpMain();
    EXPECT_EQ(delegate->reported().back(),
              orvu::OrvuErrorDefined(orvu::OrvuErrorDefined::manifestLoadError).code());
    EXPECT_EQ(delegate->ready.load(), 0);
    EXPECT_EQ(server.requestCount("/v/video/360p.m3u8"), 0u);
    std::vector<std::string> said;
    for (const auto& line : log.lines()) {
      if (line.find("no variant to play") != std::string::npos) said.push_back(line);
    }
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(asset->videoId()), std::string::npos) << said[0];
    EXPECT_TRUE(said[0].ends_with(c.said)) << said[0];
  }
}

TEST_F(PlayOnlineTest, ExpiredRentalFromThePlayerReachesTheHostAsRentalDurationExpired) {
  // The licence waits until the player has failed the item.
  std::promise<void> failed;
  std::shared_future<void> itemFailed = failed.get_future().share();
  serveLicence([itemFailed](const fks::RequestData& request) {
    itemFailed.wait_for(std::chrono::seconds(30));
    return json(200, {{"license", platform::Base64::encode(fks::makeLicence(
                                      request, mediatest::KeyDelegate::keyFor("k1")))}});
  });
  asset->playOnline(orvu::Token{"TOKEN-9"});
  ASSERT_TRUE(pumpMainUntil([&] { return playback->player->currentItem() != nullptr; }));

  playback->player->currentItem()->failForTesting(
      platform::makeAVError(platform::AVErrorRentalDurationExpired, "rental expired"));
  failed.set_value();

  ASSERT_TRUE(pumpMainUntil([&] { return !delegate->reported().empty(); }));
  testsupport::pumpMain();
  EXPECT_EQ(delegate->reported(),
            std::vector<std::int64_t>{
                orvu::OrvuErrorDefined(orvu::OrvuErrorDefined::rentalDurationExpired).code()});
  EXPECT_EQ(delegate->ready.load(), 0);
  EXPECT_EQ(orvu::TallyoTrackingManager::shared()->apiUsage().count("OrvuAsset.deleteDownload()"),
            1u);
}

// Every line the library writes during a whole playback, with debug logging
// on and the most verbose level, is searched for the viewer's credentials.
class CredentialOutputTest : public PlayOnlineTest {
 protected:
  // Set before any thread of the test starts.
  CredentialOutputTest() { setenv("Lumeno_Debug_Logging", "1", 1); }
  ~CredentialOutputTest() override { unsetenv("Lumeno_Debug_Logging"); }

  // Runs `play` until the host sees readiness (or, with `failing`, an
  // error) and fails for each secret found in the captured output, which it
  // returns. The request bodies (which carry the credentials in base64)
  // count as secrets too.
  std::string expectNoCredentialInOutput(const std::function<void()>& play,
                                         std::vector<std::string> secrets, bool failing = false) {
    orvu::Lumeno::setLogLevel(orvu::Lumeno::LogLevel::info);
    std::string lines;
    {
      testsupport::LogCapture capture;
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      play();
      bool done = pumpMainUntil(
          [&] { return failing ? !delegate->reported().empty() : delegate->ready.load() > 0; });
      std::string out = testing::internal::GetCapturedStdout();
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_TRUE(done);
      for (const auto& line : capture.lines()) lines += line + "\n";
      lines += out + err;
    }
    // The capture saw the playback: debug and info lines are there.
    EXPECT_NE(lines.find("url called is"), std::string::npos);
    EXPECT_NE(lines.find("playing "), std::string::npos);
    for (const auto& request : server.journal()) {
      auto body = nlohmann::json::parse(request.body, nullptr, false);
      if (body.is_object() && body["token"].is_string())
        secrets.push_back(body["token"].get<std::string>());
    }
    for (const auto& secret : secrets) {
      SCOPED_TRACE(secret);
      EXPECT_EQ(lines.find(secret), std::string::npos);
    }
    return lines;
  }
};

TEST_F(CredentialOutputTest, FpsPlaybackWithAnOtpWritesNoCredential) {
  credentialForm = LicenceProtocolExpectation::CredentialForm::otp;
  expectedToken = "OTP-5ecret-f00d";
  expectedPlaybackInfo = "PlaybackInfo-5ecret-beef";
  serveLicence([](const fks::RequestData& request) {
    return json(200, {{"license", platform::Base64::encode(fks::makeLicence(
                                      request, mediatest::KeyDelegate::keyFor("k1")))},
                      {"sessionLicense", "SessionLicence-5ecret-d00d"}});
  });
  // The analytics session's debug copy of its document masks the playback
  // info like the otp.
  auto lines = expectNoCredentialInOutput(
      [&] { asset->playOnline(orvu::Otp{"OTP-5ecret-f00d"}, "PlaybackInfo-5ecret-beef"); },
      {"OTP-5ecret-f00d", "SessionLicence-5ecret-d00d", "PlaybackInfo-5ecret-beef"});
  EXPECT_NE(lines.find("Create Session JSON = {"), std::string::npos);
}

TEST_F(CredentialOutputTest, CbcsiPlaybackWithATokenWritesNoCredential) {
  auto video = cbcsiVideo();
  expectedToken = "JWT-5ecret-cafe";
  serveCbcsiLicence(
      [] {
        return cbcsiLicence({{"sessionLicense", "SessionLicence-5ecret-d00d"}});
      },
      "/cbcsi-licence");
  expectNoCredentialInOutput([&] { video->playOnline(orvu::Token{"JWT-5ecret-cafe"}); },
                             {"JWT-5ecret-cafe", "SessionLicence-5ecret-d00d"});
}

TEST_F(CredentialOutputTest, RefusedLicenceAnswerWritesNeitherItsLicenceNorItsSessionLicence) {
  const std::string licence = platform::Base64::encode(platform::dataFromString("Licence-5ecret"));
  serveLicence([licence](const fks::RequestData&) {
    return json(403, {{"license", licence},
                      {"sessionLicense", "SessionLicence-5ecret-d00d"},
                      {"message", "Not entitled"}});
  });
  auto lines = expectNoCredentialInOutput([&] { asset->playOnline(orvu::Token{"TOKEN-9"}); },
                                          {"TOKEN-9", licence, "SessionLicence-5ecret-d00d"}, true);
  // The refusal was logged, with what is not secret.
  EXPECT_NE(lines.find(R"(status: {"message":"Not entitled"})"), std::string::npos) << lines;
  EXPECT_EQ(delegate->reported(), std::vector<std::int64_t>{3102});
}

}  // namespace
