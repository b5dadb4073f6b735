#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "tests/streaming/LicenceService.hpp"

namespace {

using namespace licenceservice;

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
    asset->setManifest(std::nullopt);
    asset->setManifestUrl(server.urlString("/v/master.m3u8"));
    asset->setOnlineCredentials(std::nullopt);
    manager->contentKeyDelegate->shouldAlwaysProvideOnlineKey = false;
  }
  static LoopbackAnswer text(const char* body) {
    LoopbackAnswer answer;
    answer.body = body;
    return answer;
  }
  std::shared_ptr<orvu::AssetPlaybackManager> playback = orvu::AssetPlaybackManager::shared();
};

TEST_F(PlayOnlineTest, TokenPlaybackOfAnFpsVideoReachesReadinessAtTheHost) {
  asset->setFallbackLicenseServers(std::vector<std::string>{server.urlString("/fallback")});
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
  auto calls = orvu::TallyoTrackingManager::shared()->calls().calls();
  EXPECT_EQ(
      std::count(calls.begin(), calls.end(), "createSessionForAsset(asset:player:sourceType:)"), 1);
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
    EXPECT_TRUE(asset->streamingCalls().calls().empty());
    EXPECT_EQ(playback->urlAsset, stream);
  }
  EXPECT_EQ(orvu::TallyoTrackingManager::shared()->apiUsage(), before);
  EXPECT_EQ(server.journal().size(), 0u);
}

}  // namespace
