// A second video started while the first one is still loading: what the
// first one's item, key request and licence answer do afterwards is its own
// business, and the second one's failure is reported as its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Foundation/Home.hpp"
#include "tests/streaming/PlaybackManagerFixture.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/VideoService.hpp"

namespace {

using platform::AVPlayerItem;
using testsupport::pumpMain;
using testsupport::pumpMainUntil;
using testsupport::VideoService;
using Form = testsupport::LicenceProtocolExpectation::CredentialForm;

struct HandOverCase {
  const char* name;
  // The first video: its licence answer, a server failure, is held until the
  // second video has taken over; the second video is the other one.
  const char* oldVideo;
  // Both videos have fallback licence servers.
  bool fallbacks;
  // The second stream only becomes playable once the first item has failed,
  // so the first item is still the one the manager watches when it fails.
  bool oldFailsBeforeNewItem;
};

void PrintTo(const HandOverCase& c, std::ostream* out) {
  *out << c.name;
}

class PlaybackHandOverTest : public testsupport::TempHomeTest,
                             public testing::WithParamInterface<HandOverCase> {
 protected:
  void SetUp() override {
    testsupport::LoopbackServer::trustTestCA();
    ASSERT_TRUE(service.start());
    std::filesystem::create_directories(platform::Home::documents());
    orvu::AssetResourceLoaderDelegate::setKeyUrlMarkerHost(VideoService::kKeyUrlMarkerHost);
    orvu::Lumeno::setPlaybackDelegate(host);
    service.expectCredentials({Form::token, "T-1", std::nullopt});
  }
  void TearDown() override {
    for (const auto& violation : service.violations())
      ADD_FAILURE() << "licence protocol: " << violation;
  }

  // A registered asset made from the service's metadata.
  std::shared_ptr<orvu::OrvuAsset> video(const std::string& id) {
    auto table = orvu::Meta_MetadataTable::decode(*service.metadata(id));
    auto asset = orvu::OrvuAssetBuilder::build(id, *table.value);
    if (asset && !GetParam().fallbacks) asset->setFallbackLicenseServers(std::nullopt);
    return asset;
  }
  std::size_t fallbackRequests() const {
    return service.licenceRequests(VideoService::kLicencePaths[1]) +
           service.licenceRequests(VideoService::kLicencePaths[2]);
  }
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const auto& what : host->received())
      if (what.rfind("error", 0) == 0) out.push_back(what);
    return out;
  }

  testsupport::ManualClock clock;
  VideoService service;
  std::shared_ptr<playbacktest::HostDelegate> host = std::make_shared<playbacktest::HostDelegate>();
  std::shared_ptr<orvu::AssetPlaybackManager> playback = orvu::AssetPlaybackManager::shared();
};

TEST_P(PlaybackHandOverTest, FirstVideosFailureStaysWithItAndTheSecondReportsItsOwnOnce) {
  const auto& c = GetParam();
  const std::string newVideo = std::string(c.oldVideo) == VideoService::kFpsVideo
                                   ? VideoService::kCbcsiVideo
                                   : VideoService::kFpsVideo;
  auto first = video(c.oldVideo);
  auto second = video(newVideo);
  ASSERT_TRUE(first && second);

  service.failLicences(VideoService::kLicencePaths[0], 1, 500);
  service.holdNextLicence();
  first->playOnline(orvu::Token{"T-1"});
  auto oldItem = playback->playerItem();
  ASSERT_TRUE(oldItem);
  ASSERT_TRUE(pumpMainUntil([&] { return service.licenceHeld(); }));

  // The second video's own failure: a refusal that no fallback server retries.
  service.failLicences(VideoService::kLicencePaths[0], 1, 403, 2005);
  platform::AVURLAsset::setMadeNotPlayableForTesting(c.oldFailsBeforeNewItem);
  second->playOnline(orvu::Token{"T-1"});
  platform::AVURLAsset::setMadeNotPlayableForTesting(false);
  EXPECT_EQ(playback->playerItem() == oldItem, c.oldFailsBeforeNewItem);

  // The first video's refusal and its item's failure arrive after the hand-over.
  service.releaseLicence();
  ASSERT_TRUE(pumpMainUntil([&] { return oldItem->status() == AVPlayerItem::Status::failed; }));
  pumpMain();
  if (c.oldFailsBeforeNewItem) playback->urlAsset->setPlayableForTesting(true);
  auto newItem = playback->playerItem();
  ASSERT_NE(newItem, oldItem);

  ASSERT_TRUE(pumpMainUntil([&] { return newItem->status() != AVPlayerItem::Status::unknown; }));
  pumpMain();
  // Past any retry a failure might have scheduled.
  clock.advance(10);
  pumpMain();
  EXPECT_EQ(errors(), std::vector<std::string>{"error 2005"});
  auto log = second->sessionErrorLog();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->front().code, 2005);
  EXPECT_EQ(second->retryAttempt(), 0);
  EXPECT_EQ(first->retryAttempt(), 0);
  EXPECT_EQ(fallbackRequests(), 0u);
  EXPECT_EQ(host->count("ready"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    , PlaybackHandOverTest,
    testing::ValuesIn(std::vector<HandOverCase>{
        {"FpsFailsBeforeTheNewItemWithFallbacks", VideoService::kFpsVideo, true, true},
        {"FpsFailsBeforeTheNewItemWithoutFallbacks", VideoService::kFpsVideo, false, true},
        {"FpsFailsAfterTheNewItemWithFallbacks", VideoService::kFpsVideo, true, false},
        {"FpsFailsAfterTheNewItemWithoutFallbacks", VideoService::kFpsVideo, false, false},
        {"CbcsiFailsBeforeTheNewItemWithFallbacks", VideoService::kCbcsiVideo, true, true},
        {"CbcsiFailsAfterTheNewItemWithoutFallbacks", VideoService::kCbcsiVideo, false, false},
    }),
    [](const testing::TestParamInfo<HandOverCase>& info) { return std::string(info.param.name); });

}  // namespace
