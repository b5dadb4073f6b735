#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/RoadTest.hpp"

namespace {

using e2e::RoadTest;
using testsupport::VideoService;

const std::string kId = VideoService::kFpsVideo;

// The callbacks whose line starts with `name`, in order.
std::vector<std::string> callbacksNamed(const host::Host& host, const std::string& name) {
  auto all = host.screenCallbacks();
  std::erase_if(all, [&](const std::string& line) { return !line.starts_with(name + " "); });
  return all;
}

TEST_F(RoadTest, PlayerScreenPlaysGoesFullScreenAndToTheBackground) {
  ASSERT_TRUE(walk("player-screen"));
  EXPECT_EQ(callbacksNamed(*host, "didEnterBackgroundModeFor"),
            std::vector<std::string>{"didEnterBackgroundModeFor " + kId});
  EXPECT_EQ(callbacksNamed(*host, "didExitBackgroundModeFor"),
            std::vector<std::string>{"didExitBackgroundModeFor " + kId});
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
