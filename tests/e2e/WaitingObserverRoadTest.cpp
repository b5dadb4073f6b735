// The example host's road of an observer that waits for its own thread's
// download calls, alone in a fresh home.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/RoadTest.hpp"

namespace {

using e2e::RoadTest;
using testsupport::VideoService;

TEST_F(RoadTest, AnObserverThatWaitsForItsThreadsPauseAndCancelDoesNotHang) {
  ASSERT_TRUE(walk("waiting-observer"));
  EXPECT_TRUE(host->errors().empty());
  // Its start, the pause its observer's thread made, its resume and the first
  // "downloaded" (or, when the pause met the first selection's end, that
  // "downloaded" at once); not the cancel.
  std::vector<std::string> states;
  for (const auto& note : host->notifications())
    if (note.starts_with("AssetDownloadStateChangedNotification")) states.push_back(note);
  const std::string prefix = "AssetDownloadStateChangedNotification fps-demo state=";
  const std::vector<std::string> resumed{prefix + "\"downloading\"", prefix + "\"paused\"",
                                         prefix + "\"downloading\"", prefix + "\"downloaded\""};
  const std::vector<std::string> overtaken{prefix + "\"downloading\"", prefix + "\"paused\"",
                                           prefix + "\"downloaded\""};
  EXPECT_TRUE(states == resumed || states == overtaken) << testing::PrintToString(states);
  // One licence request, for the one start.
  EXPECT_EQ(postsButAnalytics(), std::vector<std::string>{VideoService::kLicencePaths[0]});
}

}  // namespace
