// An online playback replaced by another one with other credentials while
// the first one's key is still to be asked for: the replaced playback asks
// the licence service for nothing once the new play has returned, and the
// new playback's licence request carries its own token.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "tests/e2e/RoadTest.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace {

using testsupport::pumpMainUntil;
using testsupport::VideoService;
using Form = testsupport::LicenceProtocolExpectation::CredentialForm;

constexpr const char* kFirstToken = "token-first";
constexpr const char* kSecondToken = "token-second";

// What the service holds while the first playback waits.
enum class Held {
  certificate,  // fps: the certificate answer, before the licence request is made
  master,       // the master playlist, before the key is asked for
};

struct ReplacedPlaybackCase {
  const char* name;
  const char* video;
  Held held;
};

void PrintTo(const ReplacedPlaybackCase& c, std::ostream* out) {
  *out << c.name;
}

class ReplacedPlaybackLicenceTest : public e2e::RoadTest,
                                    public testing::WithParamInterface<ReplacedPlaybackCase> {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    orvu::AssetResourceLoaderDelegate::setKeyUrlMarkerHost(VideoService::kKeyUrlMarkerHost);
  }

  void hold(Held held) {
    if (held == Held::certificate) {
      service.holdNextCertificate();
    } else {
      service.holdNextMaster();
    }
  }
  bool isHeld(Held held) const {
    return held == Held::certificate ? service.certificateHeld() : service.masterHeld();
  }
  void release() {
    service.releaseCertificate();
    service.releaseMaster();
  }
};

TEST_P(ReplacedPlaybackLicenceTest, OnlyTheNewPlaybackAsksForTheLicenceWithItsOwnToken) {
  const auto& c = GetParam();
  auto asset = host->makeAsset(c.video);
  ASSERT_TRUE(asset);
  service.expectCredentials({Form::token, kSecondToken, std::nullopt});
  hold(c.held);
  asset->playOnline(orvu::Token{kFirstToken});
  ASSERT_TRUE(pumpMainUntil([&] { return isHeld(c.held); }));

  asset->playOnline(orvu::Token{kSecondToken});
  release();
  ASSERT_TRUE(pumpMainUntil([&] { return host->readyCount() == 1; }));

  EXPECT_EQ(service.licenceTokens(VideoService::kLicencePaths[0]),
            std::vector<std::string>{kSecondToken});
  EXPECT_TRUE(host->errors().empty());
  // The replaced attempt's request was answered with a cancellation.
  EXPECT_TRUE(everyKeyRequestAnswered());
}

INSTANTIATE_TEST_SUITE_P(, ReplacedPlaybackLicenceTest,
                         testing::ValuesIn(std::vector<ReplacedPlaybackCase>{
                             {"FpsCertificateHeld", VideoService::kFpsVideo, Held::certificate},
                             {"FpsMasterHeld", VideoService::kFpsVideo, Held::master},
                             {"CbcsiMasterHeld", VideoService::kCbcsiVideo, Held::master},
                         }),
                         [](const testing::TestParamInfo<ReplacedPlaybackCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
