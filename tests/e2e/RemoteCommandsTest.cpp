#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.hpp"
#include "examples/host/RemoteCommandsRoad.hpp"
#include "tests/e2e/RoadTest.hpp"

namespace {

using e2e::RoadTest;
using testsupport::VideoService;

const std::string kId = VideoService::kFpsVideo;

TEST_F(RoadTest, RemoteCommandsMoveTheScreenAndTheLockScreenShowsThePoster) {
  ASSERT_TRUE(walk("remote-commands"));

  // The skip went by the screen's 10 s, not the 30 s the event asked for
  // (that would have reached the end of the 18 s video); then the position.
  const auto seeks = host->player()->seekRequestsForTesting();
  ASSERT_GE(seeks.size(), 2u);
  const double skipTarget = seeks[seeks.size() - 2].time.seconds();
  EXPECT_GE(skipTarget, 10.0);
  EXPECT_LT(skipTarget, 12.0);
  EXPECT_EQ(seeks.back().time.seconds(), host::kRemotePosition);
  const auto callbacks = host->screenCallbacks();
  EXPECT_EQ(std::count(callbacks.begin(), callbacks.end(), "didTapForwardFor " + kId), 1);
  EXPECT_EQ(std::count(callbacks.begin(), callbacks.end(), "didSeekFor " + kId + " 4"), 1);

  // The poster was fetched once, for the artwork.
  EXPECT_EQ(service.server().requestCount("/posters/" + kId + ".jpeg"), 1u);
  auto info = platform::MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
  ASSERT_TRUE(info);
  ASSERT_TRUE(info->count(platform::MPMediaItemPropertyArtwork));
  const auto& artwork = std::get<std::shared_ptr<platform::MPMediaItemArtwork>>(
      info->at(platform::MPMediaItemPropertyArtwork));
  EXPECT_EQ(artwork->bounds().size,
            (platform::CGSize{VideoService::kPosterWidth, VideoService::kPosterHeight}));

  // The host's subclass counts under its own name.
  const auto uploads = service.server().requests("/api/usage/log/");
  ASSERT_FALSE(uploads.empty());
  const auto fns = nlohmann::json::parse(uploads.back().body)["fns"];
  EXPECT_EQ(fns["HostPlayerController.enterFullscreen()"], 1);
  EXPECT_EQ(fns["HostPlayerController.exitFullscreen()"], 1);
  EXPECT_EQ(fns["HostPlayerController.setBackgroundMode(_:)"], 1);
  EXPECT_FALSE(fns.contains("OrvuPlayerViewController.enterFullscreen()"));
}

}  // namespace
