#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkInfo.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/SpriteKit/SKView.hpp"
#include "examples/host/PlayerScreenRoad.hpp"
#include "examples/host/PresentedScreen.hpp"
#include "examples/host/Roads.hpp"
#include "tests/e2e/RoadTest.hpp"
#include "tests/support/FpsVideoExtras.hpp"
#include "tests/support/MainQueuePump.hpp"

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

// The titles of the rows, and those of the selected ones.
template <class Row>
std::pair<std::vector<std::string>, std::vector<std::string>> titles(
    const std::vector<std::shared_ptr<Row>>& rows) {
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  for (const auto& row : rows) {
    out.first.push_back(row->optionTitle());
    if (row->isSelected()) out.second.push_back(row->optionTitle());
  }
  return out;
}

TEST_F(RoadTest, PlayerScreenPlaysGoesFullScreenAndToTheBackground) {
  ASSERT_TRUE(walk("player-screen"));
  EXPECT_EQ(callbacksNamed(*host, "didEnterBackgroundModeFor"),
            std::vector<std::string>{"didEnterBackgroundModeFor " + kId});
  EXPECT_EQ(callbacksNamed(*host, "didExitBackgroundModeFor"),
            std::vector<std::string>{"didExitBackgroundModeFor " + kId});
  // Embedded in the host's page, the screen went full screen and came back
  // into the page, and told the host each time.
  EXPECT_EQ(callbacksNamed(*host, "didTapEnterFullScreenFor"),
            std::vector<std::string>{"didTapEnterFullScreenFor " + kId});
  EXPECT_EQ(callbacksNamed(*host, "didTapExitFullScreenFor"),
            std::vector<std::string>{"didTapExitFullScreenFor " + kId});
  const auto uploads = service.server().requests("/api/usage/log/");
  ASSERT_FALSE(uploads.empty());
  const auto fns = nlohmann::json::parse(uploads.back().body)["fns"];
  EXPECT_EQ(fns["PlayerViewController.enterFullscreen()"], 1);
  EXPECT_EQ(fns["PlayerViewController.exitFullscreen()"], 1);
  EXPECT_EQ(fns["PlayerViewController.setBackgroundMode(_:)"], 1);
  EXPECT_EQ(postsButAnalytics(), std::vector<std::string>{VideoService::kLicencePaths[0]});
}

// A clipped video whose screen the host shows only once the video is ready
// keeps its clip: the slider spans the window and playback stops at its end
// (the road checks both), and the screen and the playback manager still hold
// the window afterwards.
TEST_F(RoadTest, PlayerScreenShownOnceReadyKeepsTheClipOfItsVideo) {
  ASSERT_TRUE(walk("player-screen-clip"));
  const auto clipping = orvu::sharedPlayerViewController()->clipping();
  ASSERT_TRUE(clipping && clipping->clipEnd());
  EXPECT_EQ(clipping->clipEnd()->seconds(), host::kScreenClipEnd);
  EXPECT_TRUE(orvu::AssetPlaybackManager::shared()->clippingsConfig);
  EXPECT_TRUE(callbacksNamed(*host, "playbackDidPlayToEndFor").empty());
}

TEST_F(RoadTest, PlayerScreenStartsAtTheKeptSpeedLabelsQualitiesAndPlaysToTheEnd) {
  ASSERT_TRUE(walk("player-screen"));
  auto screen = orvu::sharedPlayerViewController();

  // The configured speeds, the kept one selected; the screen started there
  // and told the host before any other rate.
  const auto [speeds, selectedSpeeds] = titles(screen->availablePlaybackSpeeds);
  EXPECT_EQ(speeds, (std::vector<std::string>{"0.75x", "Normal", "1.25x", "1.5x", "2.0x"}));
  EXPECT_EQ(selectedSpeeds, std::vector<std::string>{host::kKeptSpeed.text});
  const auto rates = callbacksNamed(*host, "didChangePlayerRateFor");
  ASSERT_FALSE(rates.empty());
  EXPECT_EQ(rates.front(), "didChangePlayerRateFor " + kId + " " + host::kKeptSpeed.rateText);

  // The labels the configuration asks for, "Auto" last, one row selected.
  const auto [qualities, selectedQualities] = titles(screen->availableAdaptationOptions);
  EXPECT_EQ(qualities, (std::vector<std::string>{"360p • LQ", "720p • HQ", "Auto"}));
  EXPECT_EQ(selectedQualities.size(), 1U);

  // An update for every second of the 18 s video, then the end, told once;
  // the screen is back at the start, paused, offering a replay.
  std::vector<bool> secondSeen(18);
  for (const auto& line : callbacksNamed(*host, "didUpdatePlaybackFor")) {
    const double at = std::stod(line.substr(line.rfind(' ') + 1));
    if (at >= 0 && at < 18) secondSeen[static_cast<std::size_t>(at)] = true;
  }
  EXPECT_EQ(std::count(secondSeen.begin(), secondSeen.end(), false), 0);
  EXPECT_EQ(callbacksNamed(*host, "playbackDidPlayToEndFor"),
            std::vector<std::string>{"playbackDidPlayToEndFor " + kId});
  EXPECT_EQ(host->player()->rate(), 0.0f);
  EXPECT_EQ(host->player()->currentTime().seconds(), 0.0);
  auto replay = screen->playerControl->replayView.lock();
  ASSERT_TRUE(replay);
  EXPECT_FALSE(replay->isHidden());

  // One watermark view, directly below the overlay.
  const auto& views = screen->view()->subviews();
  const auto overlay = std::find(views.begin(), views.end(), screen->playerControl);
  ASSERT_NE(overlay, views.end());
  ASSERT_NE(overlay, views.begin());
  EXPECT_TRUE(std::dynamic_pointer_cast<platform::SKView>(*(overlay - 1)));
  EXPECT_EQ(std::count_if(views.begin(), views.end(),
                          [](const auto& view) {
                            return std::dynamic_pointer_cast<platform::SKView>(view) != nullptr;
                          }),
            1);
}

// The host chose the same track twice: its file came once and stays in the
// caches under its own name.
TEST_F(RoadTest, PlayerScreenFetchesAChosenCaptionFileOnceIntoTheCaches) {
  ASSERT_TRUE(walk("player-screen"));
  const auto& track = testsupport::FpsVideoExtras::kCaptionTracks[host::kChosenCaptionTrack];
  const auto gets = paths("GET");
  EXPECT_EQ(
      std::count(gets.begin(), gets.end(), testsupport::FpsVideoExtras::captionPath(kId, track)),
      1);
  for (const auto& other : testsupport::FpsVideoExtras::kCaptionTracks) {
    if (&other != &track) {
      EXPECT_EQ(std::count(gets.begin(), gets.end(),
                           testsupport::FpsVideoExtras::captionPath(kId, other)),
                0);
    }
  }
  const auto cached = platform::Home::caches() / track.file;
  ASSERT_TRUE(std::filesystem::is_regular_file(cached));
  std::ifstream in(cached, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, track.webVtt);
}

TEST_F(RoadTest, PlayerScreenWatermarkStaysInsideHidesForItsSkipAndMovesBetweenPlaces) {
  ASSERT_TRUE(walk("player-screen"));
  const auto marks = orvu::WaterMarkInfo::decodeList(VideoService::kWatermarkDefinitions);
  ASSERT_TRUE(marks);
  const auto moving = std::find_if(marks->begin(), marks->end(), [](const auto& mark) {
    return mark.type == orvu::WaterMarkInfo::Type::dynamic;
  });
  ASSERT_NE(moving, marks->end());
  ASSERT_TRUE(moving->interval && moving->skip);

  const auto samples = host->waterMarkSamples();
  ASSERT_GE(samples.size(), 2U);
  double step = 0;
  for (std::size_t i = 1; i < samples.size(); ++i)
    step = std::max(step, samples[i].time - samples[i - 1].time);

  // A move nudges the label by up to one point past where the clamp put it.
  constexpr double kNudge = 1.0;
  for (const auto& sample : samples) {
    EXPECT_EQ(sample.text, moving->text);
    const auto& frame = sample.frame;
    EXPECT_TRUE(frame.minX() >= -kNudge && frame.maxX() <= sample.scene.width + kNudge &&
                frame.minY() >= -kNudge && frame.maxY() <= sample.scene.height + kNudge)
        << "at " << sample.time << ": (" << frame.minX() << ", " << frame.minY() << ") to ("
        << frame.maxX() << ", " << frame.maxY() << ") in " << sample.scene.width << " x "
        << sample.scene.height;
  }

  // Runs of samples alike in being hidden: a shown run keeps one place; the
  // next shown run has another.
  struct Run {
    bool hidden;
    std::size_t first, last;  // sample indices
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (runs.empty() || runs.back().hidden != samples[i].hidden)
      runs.push_back({samples[i].hidden, i, i});
    runs.back().last = i;
  }
  std::optional<platform::CGPoint> previousPlace;
  int moves = 0;
  for (const auto& run : runs) {
    if (run.hidden) continue;
    const auto place = samples[run.first].position;
    for (auto i = run.first; i <= run.last; ++i) EXPECT_EQ(samples[i].position, place) << i;
    if (previousPlace) {
      EXPECT_NE(place, *previousPlace);
      ++moves;
    }
    previousPlace = place;
  }
  EXPECT_GE(moves, 1);

  // A run seen from its start to its end lasts its watermark's time: shown
  // for the interval, hidden for the skip (within one step of the samples).
  const struct {
    bool hidden;
    double seconds;
  } durations[] = {{false, *moving->interval / 1000}, {true, *moving->skip / 1000}};
  for (const auto& expected : durations) {
    int seen = 0;
    for (std::size_t r = 1; r + 1 < runs.size(); ++r) {
      if (runs[r].hidden != expected.hidden) continue;
      ++seen;
      const double lasted = samples[runs[r + 1].first].time - samples[runs[r].first].time;
      EXPECT_NEAR(lasted, expected.seconds, step) << (expected.hidden ? "hidden" : "shown");
    }
    EXPECT_GE(seen, 1) << (expected.hidden ? "no whole hidden run" : "no whole shown run");
  }
}

// A licence whose watermark list takes a while to read: the screen that
// handles the item the licence made ready already shows every mark of it.
TEST_F(RoadTest, PlayerScreenShowsTheWatermarksOfTheLicenceThatMadeItsItemReady) {
  constexpr int kMarks = 4000;
  std::string list = "[";
  for (int i = 0; i < kMarks; ++i) {
    list += (i ? "," : "") + std::string(R"({"type":"text","text":"viewer )") + std::to_string(i) +
            R"(","color":"#FFFFFF","x":8,"y":8,"size":10})";
  }
  service.setWatermarkDefinitions(list + "]");
  auto shown = host::PresentedScreen::present();
  ASSERT_TRUE(shown);
  ASSERT_TRUE(host::readyOnline(*host, service, VideoService::kFpsVideo, "demo-token-fps"));

  // The ready handling ends by telling the host the player's rate.
  const std::string rateTold = std::string("didChangePlayerRateFor ") + VideoService::kFpsVideo;
  ASSERT_TRUE(testsupport::pumpMainUntil([&] {
    auto told = host->screenCallbacks();
    return std::any_of(told.begin(), told.end(),
                       [&](const std::string& line) { return line.starts_with(rateTold); });
  }));
  const auto scene = shown->screen->waterMarkScene;
  ASSERT_TRUE(scene) << "no watermark over the video";
  ASSERT_EQ(scene->waterMarks().size(), static_cast<std::size_t>(kMarks));
  EXPECT_EQ(scene->waterMarks().back().text, "viewer " + std::to_string(kMarks - 1));
}

}  // namespace
