#include <gtest/gtest.h>

#include "tests/e2e/RoadTest.hpp"

namespace {

using e2e::RoadTest;
using testsupport::VideoService;

TEST_F(RoadTest, OnlineFpsPlaybackReachesTheHostAndPlaysToTheEnd) {
  ASSERT_TRUE(walk("online-fps"));
  EXPECT_EQ(host->readyCount(), 1);
  EXPECT_TRUE(host->errors().empty());
  // One licence from the primary server, after the certificate.
  EXPECT_EQ(paths("POST"), std::vector<std::string>{VideoService::kLicencePaths[0]});
  auto gets = paths("GET");
  auto cert = std::find(gets.begin(), gets.end(), "/cert");
  ASSERT_NE(cert, gets.end());
  EXPECT_EQ(std::count(gets.begin(), gets.end(), "/v/fps-demo/master.m3u8"), 1);
  EXPECT_LT(std::find(gets.begin(), gets.end(), "/v/fps-demo/master.m3u8"), cert);
}

TEST_F(RoadTest, LicenceFailureRecoversOnTheFirstFallbackServer) {
  ASSERT_TRUE(walk("licence-fallback"));
  EXPECT_EQ(host->readyCount(), 1);
  EXPECT_TRUE(host->errors().empty());
  EXPECT_EQ(paths("POST"), (std::vector<std::string>{VideoService::kLicencePaths[0],
                                                     VideoService::kLicencePaths[1]}));
}

}  // namespace
