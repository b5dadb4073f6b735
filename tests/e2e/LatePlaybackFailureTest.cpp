// A playback the host replaced, by playing the video again (online or its
// downloaded copy) or by playing another video, whose answer the service lets
// go only once the new playback plays: a failure in it belongs to the
// playback that is over. The playback delegate hears nothing of it, and the
// new playback's own first failure, a refused quality switch, is heard at
// once, as without the earlier one.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "tests/e2e/LateFailureLog.hpp"
#include "tests/e2e/RoadTest.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace {

using platform::AVPlayerItem;
using testsupport::pumpMain;
using testsupport::pumpMainUntil;
using testsupport::VideoService;
using Form = testsupport::LicenceProtocolExpectation::CredentialForm;
using State = orvu::OrvuAsset::DownloadState;

constexpr const char* kFirstToken = "token-first";
constexpr const char* kSecondToken = "token-second";

// The first playback's answer that the service holds.
enum class LatePlaybackAnswer {
  refusedLicence,     // 403 with the server's code 2001, which no fallback retries
  wrongToken,         // 400 without a body, as for a wrong token (3100)
  failedCertificate,  // 500: the certificate request fails (3307)
  unplayableMaster,   // a master playlist with no variant to play (3518)
  grantedLicence,     // a licence: nothing fails
  none,               // nothing held: the new playback alone
};

// What replaces the first playback.
enum class Replacement {
  playOnlineAgain,      // the same asset, online
  playOffline,          // the same asset, its downloaded copy
  playOnlineOtherVideo  // the other video of the catalogue, online
};

struct LatePlaybackCase {
  const char* name;
  const char* video;  // the first playback's
  LatePlaybackAnswer late;
  Replacement then;
  // The new playback then switches to a quality whose licence is refused
  // with 2001 (fps only).
  bool refusedSwitch = false;
};

void PrintTo(const LatePlaybackCase& c, std::ostream* out) {
  *out << c.name;
}

std::int64_t codeOf(LatePlaybackAnswer late) {
  switch (late) {
    case LatePlaybackAnswer::refusedLicence:
      return 2001;
    case LatePlaybackAnswer::wrongToken:
      return 3100;
    case LatePlaybackAnswer::failedCertificate:
      return 3307;
    case LatePlaybackAnswer::unplayableMaster:
      return 3518;
    case LatePlaybackAnswer::grantedLicence:
    case LatePlaybackAnswer::none:
      return 0;
  }
  return 0;
}

class LatePlaybackFailureTest : public e2e::RoadTest,
                                public testing::WithParamInterface<LatePlaybackCase> {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    orvu::AssetResourceLoaderDelegate::setKeyUrlMarkerHost(VideoService::kKeyUrlMarkerHost);
  }

  void holdTheFirstAnswer(const LatePlaybackCase& c) {
    switch (c.late) {
      case LatePlaybackAnswer::refusedLicence:
        service.failLicences(VideoService::kLicencePaths[0], 1, 403, 2001);
        service.holdNextLicence();
        break;
      case LatePlaybackAnswer::wrongToken:
        service.failLicences(VideoService::kLicencePaths[0], 1, 400);
        service.holdNextLicence();
        break;
      case LatePlaybackAnswer::failedCertificate:
        service.failCertificates(1, 500);
        service.holdNextCertificate();
        break;
      case LatePlaybackAnswer::unplayableMaster:
        service.breakMaster(c.video);
        service.holdNextMaster();
        break;
      case LatePlaybackAnswer::grantedLicence:
        service.holdNextLicence();
        break;
      case LatePlaybackAnswer::none:
        break;
    }
  }
  bool firstAnswerHeld(LatePlaybackAnswer late) const {
    switch (late) {
      case LatePlaybackAnswer::failedCertificate:
        return service.certificateHeld();
      case LatePlaybackAnswer::unplayableMaster:
        return service.masterHeld();
      case LatePlaybackAnswer::none:
        return true;
      default:
        return service.licenceHeld();
    }
  }
  void releaseTheFirstAnswer() {
    service.releaseLicence();
    service.releaseCertificate();
    service.releaseMaster();
  }

  // The video's copy, downloaded by the asset itself.
  void download(const std::shared_ptr<orvu::OrvuAsset>& asset) {
    service.expectCredentials({Form::token, "token-download", std::nullopt});
    asset->startDownload(orvu::Token{"token-download"});
    ASSERT_TRUE(pumpMainUntil([&] {
      return orvu::AssetPersistenceManager::shared()->activeDownloadsMap().empty() &&
             asset->getDownloadState() == State::downloaded;
    }));
  }

  std::size_t fallbackRequests() const {
    return service.licenceRequests(VideoService::kLicencePaths[1]) +
           service.licenceRequests(VideoService::kLicencePaths[2]);
  }
  static std::vector<std::int64_t> codes(const std::vector<orvu::OrvuError>& errors) {
    std::vector<std::int64_t> out;
    for (const auto& error : errors) out.push_back(error.code);
    return out;
  }
  std::vector<std::int64_t> heardCodes() const { return codes(host->errors()); }

  e2e::LateFailureLog log;
};

TEST_P(LatePlaybackFailureTest, TheReplacedPlaybacksFailureIsNotHeard) {
  const auto& c = GetParam();
  auto manager = orvu::AssetPlaybackManager::shared();
  auto first = host->makeAsset(c.video);
  ASSERT_TRUE(first);
  if (c.then == Replacement::playOffline) download(first);

  service.expectCredentials({Form::token, kFirstToken, std::nullopt});
  holdTheFirstAnswer(c);
  if (c.late != LatePlaybackAnswer::none) {
    first->playOnline(orvu::Token{kFirstToken});
    ASSERT_TRUE(pumpMainUntil([&] { return firstAnswerHeld(c.late); }));
  }
  auto firstItem = manager->playerItem();

  // The new playback, with the right token.
  service.expectCredentials({Form::token, kSecondToken, std::nullopt});
  auto playing = first;
  switch (c.then) {
    case Replacement::playOnlineAgain:
      first->playOnline(orvu::Token{kSecondToken});
      break;
    case Replacement::playOffline:
      first->playOffline();
      break;
    case Replacement::playOnlineOtherVideo:
      playing = host->makeAsset(std::string(c.video) == VideoService::kFpsVideo
                                    ? VideoService::kCbcsiVideo
                                    : VideoService::kFpsVideo);
      ASSERT_TRUE(playing);
      playing->playOnline(orvu::Token{kSecondToken});
      break;
  }
  // A certificate request holds the key session: the new playback's key
  // waits for it.
  if (c.late != LatePlaybackAnswer::failedCertificate) {
    ASSERT_TRUE(pumpMainUntil([&] { return host->readyCount() == 1; }));
  }
  releaseTheFirstAnswer();
  ASSERT_TRUE(pumpMainUntil([&] { return host->readyCount() == 1; }));
  if (c.late != LatePlaybackAnswer::none) {
    // The first playback's answer has come: its item failed or became
    // ready, the host heard of it, or the library wrote its failure down.
    EXPECT_TRUE(pumpMainUntil([&] {
      return (firstItem && firstItem->status() != AVPlayerItem::Status::unknown) ||
             !host->errors().empty() || log.names(c.video, codeOf(c.late));
    })) << "the first playback's answer did not come";
    pumpMain();
  }
  EXPECT_EQ(heardCodes(), std::vector<std::int64_t>{});
  EXPECT_EQ(host->readyCount(), 1);
  EXPECT_TRUE(manager->playerItem() != firstItem);

  if (!c.refusedSwitch) return;
  // The new playback's own first failure: heard at once, without a retry.
  const auto heardBefore = host->errors().size();
  const auto licencesBefore = service.licenceRequests(VideoService::kLicencePaths[0]);
  service.failLicences(VideoService::kLicencePaths[0], 1, 403, 2001);
  auto qualities = playing->getVideoQualities();
  ASSERT_EQ(qualities.size(), 2U);
  playing->enableManualAdaptation(qualities.back());
  auto switchItem = manager->playerItem();
  ASSERT_TRUE(switchItem);
  ASSERT_TRUE(pumpMainUntil([&] { return switchItem->status() == AVPlayerItem::Status::failed; }));
  pumpMain();
  auto after = host->errors();
  after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(heardBefore));
  EXPECT_EQ(codes(after), std::vector<std::int64_t>{2001});
  EXPECT_EQ(service.licenceRequests(VideoService::kLicencePaths[0]), licencesBefore + 1);
  EXPECT_EQ(fallbackRequests(), 0U);
  // Nor later: no reload for a retry on a fallback server.
  clock.advance(10);
  pumpMain();
  EXPECT_TRUE(host->player()->currentItem() == switchItem) << "the stream was loaded again";
  EXPECT_EQ(fallbackRequests(), 0U);
  EXPECT_EQ(host->errors().size(), heardBefore + 1);
}

INSTANTIATE_TEST_SUITE_P(
    , LatePlaybackFailureTest,
    testing::ValuesIn(std::vector<LatePlaybackCase>{
        {"FpsRefusedThenPlayedAgain", VideoService::kFpsVideo, LatePlaybackAnswer::refusedLicence,
         Replacement::playOnlineAgain},
        {"CbcsiRefusedThenPlayedAgain", VideoService::kCbcsiVideo,
         LatePlaybackAnswer::refusedLicence, Replacement::playOnlineAgain},
        {"FpsRefusedThenPlayedOffline", VideoService::kFpsVideo, LatePlaybackAnswer::refusedLicence,
         Replacement::playOffline},
        {"FpsWrongTokenThenPlayedOffline", VideoService::kFpsVideo, LatePlaybackAnswer::wrongToken,
         Replacement::playOffline},
        {"FpsCertificateFailedThenPlayedAgain", VideoService::kFpsVideo,
         LatePlaybackAnswer::failedCertificate, Replacement::playOnlineAgain},
        {"FpsMasterUnplayableThenCbcsiPlayed", VideoService::kFpsVideo,
         LatePlaybackAnswer::unplayableMaster, Replacement::playOnlineOtherVideo},
        {"CbcsiMasterUnplayableThenFpsPlayed", VideoService::kCbcsiVideo,
         LatePlaybackAnswer::unplayableMaster, Replacement::playOnlineOtherVideo},
        {"FpsGrantedThenPlayedAgain", VideoService::kFpsVideo, LatePlaybackAnswer::grantedLicence,
         Replacement::playOnlineAgain},
        {"FpsRefusedThenPlayedAgainAndItsSwitchRefused", VideoService::kFpsVideo,
         LatePlaybackAnswer::refusedLicence, Replacement::playOnlineAgain, true},
        {"FpsWrongTokenThenPlayedAgainAndItsSwitchRefused", VideoService::kFpsVideo,
         LatePlaybackAnswer::wrongToken, Replacement::playOnlineAgain, true},
        {"FpsSwitchRefusedWithoutAnEarlierPlayback", VideoService::kFpsVideo,
         LatePlaybackAnswer::none, Replacement::playOnlineAgain, true},
    }),
    [](const testing::TestParamInfo<LatePlaybackCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
