// The example host's road of answers that come late, alone in a fresh home.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvuFramework/Core/LogOutput.hpp"
#include "tests/e2e/RoadTest.hpp"

namespace {

using testsupport::VideoService;

class LateAnswersRoadTest : public e2e::RoadTest {
 protected:
  void TearDown() override {
    // The road sent the library's lines into its trace.
    orvu::LogOutput::setSink(nullptr);
    RoadTest::TearDown();
  }

  // The library's lines that begin with `prefix`.
  std::vector<std::string> libraryLines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& line : host->libraryLines())
      if (line.starts_with(prefix)) out.push_back(line);
    return out;
  }
};

TEST_F(LateAnswersRoadTest, TheRefusalsOfEndedAttemptsAreOnlyWrittenDown) {
  ASSERT_TRUE(walk("late-answers"));
  EXPECT_TRUE(host->errors().empty());
  EXPECT_EQ(host->readyCount(), 1);

  // Two starts of the download and two plays, each with a licence request of
  // its own to the primary server; the first of each pair was answered
  // after the second.
  EXPECT_EQ(postsButAnalytics(), std::vector<std::string>(4, VideoService::kLicencePaths[0]));
  const auto licences = service.server().requests(VideoService::kLicencePaths[0]);
  ASSERT_EQ(licences.size(), 4U);
  for (const auto& request : licences) ASSERT_TRUE(request.answeredAt.has_value());
  EXPECT_GT(*licences[0].answeredAt, *licences[1].answeredAt);
  EXPECT_GT(*licences[2].answeredAt, *licences[3].answeredAt);

  // The refusals were written down once each, and heard nowhere.
  EXPECT_EQ(
      libraryLines("[orvu] Later failure"),
      (std::vector<std::string>{"[orvu] Later failure of a download, video Id fps-demo: 2001",
                                "[orvu] Later failure of a playback, video Id fps-demo: 2001"}));
  std::vector<std::string> notes;
  for (const auto& note : host->notifications())
    if (!note.starts_with("AssetDownloadProgressNotification")) notes.push_back(note);
  const std::string prefix = "AssetDownloadStateChangedNotification fps-demo state=";
  // The first start, the second start and its end, the delete; not the cancel.
  EXPECT_EQ(notes,
            (std::vector<std::string>{prefix + "\"downloading\"", prefix + "\"downloading\"",
                                      prefix + "\"downloaded\"", prefix + "\"not downloaded\""}));
}

}  // namespace
