#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/RoadTest.hpp"

namespace {

using e2e::RoadTest;
using testsupport::VideoService;

TEST_F(RoadTest, PlayerScreenPlaysGoesFullScreenAndToTheBackground) {
  ASSERT_TRUE(walk("player-screen"));
  const std::string id = VideoService::kFpsVideo;
  EXPECT_EQ(host->screenCallbacks(), (std::vector<std::string>{"didEnterBackgroundModeFor " + id,
                                                               "didExitBackgroundModeFor " + id}));
  // A presented screen is full screen already: the calls are only counted.
  const auto uploads = service.server().requests("/api/usage/log/");
  ASSERT_FALSE(uploads.empty());
  const auto fns = nlohmann::json::parse(uploads.back().body)["fns"];
  EXPECT_EQ(fns["PlayerViewController.enterFullscreen()"], 1);
  EXPECT_EQ(fns["PlayerViewController.exitFullscreen()"], 1);
  EXPECT_EQ(fns["PlayerViewController.setBackgroundMode(_:)"], 1);
  EXPECT_EQ(postsButAnalytics(), std::vector<std::string>{VideoService::kLicencePaths[0]});
}

}  // namespace
