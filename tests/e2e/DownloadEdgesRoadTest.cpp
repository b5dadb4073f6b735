// The example host's road of a download's edges, alone in a fresh home.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/RoadTest.hpp"

namespace {

using e2e::RoadTest;
using testsupport::VideoService;

TEST_F(RoadTest, APauseBeforeTheKeyHoldsAndACancelAfterTheEndLeavesNothing) {
  ASSERT_TRUE(walk("download-edges"));
  // The older object's offline play, while the newer object downloads.
  ASSERT_EQ(host->errors().size(), 1U);
  EXPECT_EQ(host->errors().front().code, 3512);
  // What the host heard: its start, its pause, its resume and the end; not
  // its cancel. Then the newer object's start, the older object's refusal,
  // nothing of its offline play, the older object's pause and resume, the
  // newer's end, nothing of the older object's pause after it, and the
  // newer's delete.
  std::vector<std::string> notes;
  for (const auto& note : host->notifications())
    if (!note.starts_with("AssetDownloadProgressNotification")) notes.push_back(note);
  const std::string prefix = "AssetDownloadStateChangedNotification fps-demo state=";
  EXPECT_EQ(
      notes,
      (std::vector<std::string>{
          prefix + "\"downloading\"", prefix + "\"paused\"", prefix + "\"downloading\"",
          prefix + "\"downloaded\"", prefix + "\"downloading\"",
          "AssetDownloadFailedNotification fps-demo code=3513", prefix + "\"paused\"",
          prefix + "\"downloading\"", prefix + "\"downloaded\"", prefix + "\"not downloaded\""}));
  // One licence, the first download's: the newer object's download went by
  // the kept key, and the older object's start asked for nothing.
  EXPECT_EQ(postsButAnalytics(), std::vector<std::string>{VideoService::kLicencePaths[0]});
  EXPECT_EQ(service.server().requestCount("/cert"), 1U);
  // Two downloads: the video's master playlist, once each.
  EXPECT_EQ(
      service.server().requestCount(std::string("/v/") + VideoService::kFpsVideo + "/master.m3u8"),
      2U);
}

}  // namespace
