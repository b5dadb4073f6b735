// The example host's road of a download's edges, alone in a fresh home.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/RoadTest.hpp"

namespace {

using e2e::RoadTest;

TEST_F(RoadTest, APauseBeforeTheKeyHoldsAndACancelAfterTheEndLeavesNothing) {
  ASSERT_TRUE(walk("download-edges"));
  EXPECT_TRUE(host->errors().empty());
  // What the host heard: its start, its pause, its resume and the end; not
  // its cancel.
  std::vector<std::string> states;
  for (const auto& note : host->notifications())
    if (note.starts_with("AssetDownloadStateChangedNotification")) states.push_back(note);
  const std::string prefix = "AssetDownloadStateChangedNotification fps-demo state=";
  EXPECT_EQ(states,
            (std::vector<std::string>{prefix + "\"downloading\"", prefix + "\"paused\"",
                                      prefix + "\"downloading\"", prefix + "\"downloaded\""}));
}

}  // namespace
