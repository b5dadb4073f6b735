#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "examples/host/PlayerControlsRoad.hpp"
#include "tests/e2e/RoadTest.hpp"
#include "tests/support/FpsVideoExtras.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace {

using e2e::RoadTest;
using testsupport::VideoService;

const std::string kId = VideoService::kFpsVideo;

bool startsWithAny(const std::string& line, const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return line.starts_with(name + " "); });
}

TEST_F(RoadTest, PlayerControlsTellTheHostEachStepAndTheCloseKeepsTheResumeTime) {
  ASSERT_TRUE(walk("player-controls"));
  const auto all = host->screenCallbacks();

  // The viewer's steps, told in the order they were taken. (The caption
  // model also told the "Off" of its initial choice at readiness.)
  std::vector<std::string> steps = all;
  std::erase_if(steps, [](const std::string& line) {
    return !startsWithAny(
               line, {"didTapForwardFor", "didTapBackwardFor", "didSeekFor", "didChangeChapterFor",
                      "didSetAdaptationFor", "didTapPipFor", "didTapCloseFor"}) &&
           line != "didChangeCaptionFor " + kId + " Français fr";
  });
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "didTapForwardFor " + kId, "didTapBackwardFor " + kId,
                       "didSeekFor " + kId + " 5", "didChangeChapterFor " + kId + " The licence 6",
                       "didChangeCaptionFor " + kId + " Français fr", "didSeekFor " + kId + " 9",
                       "didSetAdaptationFor " + kId + " 1280x720", "didTapPipFor " + kId,
                       "didTapCloseFor " + kId}));

  // Where playback went on after each seek: 2 s in, 10 s forward, back, the
  // slider's place, the chapter's start.
  const auto nextUpdate = [&](const std::string& after) -> std::string {
    auto step = std::find(all.begin(), all.end(), after);
    auto update = std::find_if(step, all.end(), [](const std::string& line) {
      return line.starts_with("didUpdatePlaybackFor ");
    });
    return update == all.end() ? "" : *update;
  };
  EXPECT_EQ(nextUpdate("didTapForwardFor " + kId), "didUpdatePlaybackFor " + kId + " 12");
  EXPECT_EQ(nextUpdate("didTapBackwardFor " + kId), "didUpdatePlaybackFor " + kId + " 2");
  EXPECT_EQ(nextUpdate("didSeekFor " + kId + " 5"), "didUpdatePlaybackFor " + kId + " 5");
  // The chapter's seek keeps playing: the next update is just past its start.
  const auto afterChapter = nextUpdate("didChangeChapterFor " + kId + " The licence 6");
  ASSERT_FALSE(afterChapter.empty());
  const double chapterAt = std::stod(afterChapter.substr(afterChapter.rfind(' ') + 1));
  EXPECT_GE(chapterAt, 6.0);
  EXPECT_LT(chapterAt, 6.5);
  // The caption search's pick: the start of the cue that holds the word.
  EXPECT_EQ(nextUpdate("didSeekFor " + kId + " 9"), "didUpdatePlaybackFor " + kId + " 9");

  // The chosen speed reached the host and survived the quality's new item
  // and Picture in Picture; the close paused.
  std::vector<std::string> rates = all;
  std::erase_if(
      rates, [](const std::string& line) { return !line.starts_with("didChangePlayerRateFor "); });
  ASSERT_GE(rates.size(), 2U);
  EXPECT_NE(std::find(rates.begin(), rates.end(), "didChangePlayerRateFor " + kId + " 1.5"),
            rates.end());
  EXPECT_EQ(rates.back(), "didChangePlayerRateFor " + kId + " 0");

  // The 720p variant came with a licence of its own, once.
  EXPECT_EQ(postsButAnalytics(), (std::vector<std::string>{VideoService::kLicencePaths[0],
                                                           VideoService::kLicencePaths[0]}));
  const auto gets = paths("GET");
  EXPECT_EQ(std::count(gets.begin(), gets.end(), "/v/" + kId + "/video/720p.m3u8"), 1);
  // The caption sheet's pick fetched the chosen track's cues, once.
  const auto& tracks = testsupport::FpsVideoExtras::kCaptionTracks;
  const auto& chosen = tracks[host::kControlsCaptionTrack];
  for (const auto& track : tracks) {
    EXPECT_EQ(
        std::count(gets.begin(), gets.end(), testsupport::FpsVideoExtras::captionPath(kId, track)),
        &track == &chosen ? 1 : 0)
        << track.file;
  }

  // The session document tells how far the viewer went with the caption
  // search: to a seek.
  const auto searchedToASeek = [&] {
    for (const auto& document : service.sessionDocuments()) {
      auto patched = service.patchedDocument(document["session"].get<std::string>());
      if (patched && patched->value("captionSearch", "") == "seek") return true;
    }
    return false;
  };
  EXPECT_TRUE(testsupport::pumpMainUntil(searchedToASeek));

  // Closed 10 s in, inside both margins: no position kept.
  ASSERT_EQ(host->assets().size(), 1U);
  EXPECT_EQ(host->assets().front()->playbackResumeTime().seconds(), 0.0);
}

}  // namespace
