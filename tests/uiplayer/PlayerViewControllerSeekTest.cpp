/*
 * Seeks on a player screen holding a ready 300 s item and checks where they land and what they
 * change around them. The loops build a fresh SeekScreen per case, act through the screen, then
 * read back three records: the seek requests of the players, the clipping window held by the
 * screen and by the shared playback manager, and the calls noted by the host. The scrubbing player
 * follows from the completion of the main seek, so its position is awaited while the main queue is
 * pumped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "tests/uiplayer/ObservedScreenFixture.hpp"

namespace orvu::screentest {
namespace {

using platform::CMTime;

// The screen with a ready item of 300 s; the host records.
struct SeekScreen : ObservedScreen {
  std::shared_ptr<RecordingHost> recording = std::make_shared<RecordingHost>();
  std::shared_ptr<platform::AVPlayerItem> item = makeItem(kFiveMinutes);

  // The delegate goes in after the item is ready, so calls made while loading stay out of
  // `recording->calls`, which one test compares as a whole.
  SeekScreen() {
    attach(item);
    waitReady();
    screen->delegate = recording;
  }
  std::size_t seeks() const { return player->seekRequestsForTesting().size(); }
  // Needs at least one recorded request, since back() on an empty list is undefined; check seeks()
  // first.
  platform::AVPlayer::SeekRequest lastSeek() const {
    return player->seekRequestsForTesting().back();
  }
  // Gives none until the preview has moved, so a wait can poll it: none never equals a target
  // time.
  std::optional<double> lastScrubbingSeek() {
    auto requests = screen->scrubbingPlayer()->seekRequestsForTesting();
    if (requests.empty()) return std::nullopt;
    return requests.back().time.seconds();
  }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(PlayerViewControllerSeek, TargetsStayInTheWindowAndTheItem) {
  struct Case {
    const char* what;
    std::optional<bool> window;  // a 30 to 90 s window, clipped or not; none: no window
    double to;
    std::optional<double> lands;  // none: no seek
    // Stays true in the cases without a window, where the checks that read it are skipped.
    bool windowKept;
  };
  // With the 30 to 90 s window, 10 is raised to 30 whether clipped or not, while 120 is let
  // through because the item runs to 300. Only the unclipped window is dropped then. Without a
  // window the item itself is the limit: -5 lands at 0 and 400 at 300.
  const Case cases[] = {
      {"before a clipped window", true, 10, 30, true},
      {"before an unclipped window", false, 10, 30, true},
      {"beyond a clipped window", true, 120, 120, true},
      {"beyond an unclipped window", false, 120, 120, false},
      {"inside an unclipped window", false, 60, 60, true},
      {"negative", std::nullopt, -5, 0, true},
      {"beyond the item", std::nullopt, 400, 300, true},
      {"not a number", std::nullopt, kNaN, std::nullopt, true},
      {"endless", std::nullopt, kInfinity, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SeekScreen f;
    auto overlay = f.screen->playerControl;
    auto manager = AssetPlaybackManager::shared();
    std::shared_ptr<Clipping> window;
    if (c.window) {
      window = std::make_shared<Clipping>(std::nullopt, 30, 90, *c.window);
      f.screen->setClipping(window);
      // The manager gets its own object, so its window is checked for presence below and the
      // screen's for identity.
      manager->clippingsConfig = std::make_shared<Clipping>(std::nullopt, 30, 90, *c.window);
      overlay->startClippingView.lock()->setHidden(false);
      overlay->endClippingView.lock()->setHidden(false);
    }
    // Both baselines are taken after the setup, so a seek made while attaching or setting the
    // window is not counted.
    float rate = f.player->rate();
    auto seeks = f.seeks();

    f.screen->seek(c.to, std::nullopt);
    if (c.lands) {
      ASSERT_EQ(f.seeks(), seeks + 1);
      auto request = f.lastSeek();
      EXPECT_DOUBLE_EQ(request.time.seconds(), *c.lands);
      // Zero tolerance on both sides asks the player for the exact time instead of a nearby
      // keyframe.
      EXPECT_EQ(request.toleranceBefore, CMTime::zero());
      EXPECT_EQ(request.toleranceAfter, CMTime::zero());
      // The completion brings the scrubbing preview along.
      EXPECT_TRUE(testsupport::pumpMainUntil([&] { return f.lastScrubbingSeek() == *c.lands; }));
    } else {
      // A deferred seek gets its chance to show up before its absence is checked.
      drainTwoTurns();
      EXPECT_EQ(f.seeks(), seeks);
    }
    EXPECT_EQ(f.player->rate(), rate);
    EXPECT_TRUE(f.controlsShown());
    if (!c.window) continue;
    EXPECT_EQ(f.screen->clipping() == window, c.windowKept);
    EXPECT_EQ(manager->clippingsConfig != nullptr, c.windowKept);
    EXPECT_EQ(!overlay->endClippingView.lock()->isHidden(), c.windowKept);
  }
}

TEST(PlayerViewControllerSeek, AWindowWithoutEndIsLeftByAnyLaterTarget) {
  SeekScreen f;
  // Refused times leave the window without start, end or flag.
  auto endless = std::make_shared<Clipping>(std::nullopt, 9, 1, true);
  ASSERT_FALSE(endless->clipEnd());
  f.screen->setClipping(endless);
  // With no end, 0 still counts as inside and 5 as beyond, and without the flag the window gives
  // way.
  f.screen->seek(0, std::nullopt);
  EXPECT_EQ(f.screen->clipping(), endless);
  f.screen->seek(5, std::nullopt);
  EXPECT_EQ(f.screen->clipping(), nullptr);
}

TEST(PlayerViewControllerSeek, OnlyAGivenChapterTitleReachesTheHost) {
  struct Case {
    const char* what;
    std::function<void(PlayerViewController&)> act;
    std::vector<std::string> host;
    std::string label;
  };
  // 150 lies in "Middle", which runs from 100 to 200, so the label names it however the seek was
  // asked for. The last case tells the host the requested -3, not a corrected time, and leaves the
  // label without a title.
  const Case cases[] = {
      {"a chosen chapter",
       [](auto& s) { s.didSelectChapter("Middle", 150); },
       {"didChangeChapterFor video-1 Middle 150"},
       " \u2022Middle"},
      {"a plain seek", [](auto& s) { s.seek(150, std::nullopt); }, {}, " \u2022Middle"},
      {"a caption-search choice",
       [](auto& s) { s.seekToCaption(150); },
       {"didSeekFor video-1 150"},
       " \u2022Middle"},
      {"a caption-search choice before the window",
       [](auto& s) { s.seekToCaption(-3); },
       {"didSeekFor video-1 -3"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SeekScreen f;
    f.screen->chaptersViewModel = std::make_shared<ChaptersViewModel>(
        std::vector<Chapter>{{"1", "Start", 0, 100, std::nullopt},
                             {"2", "Middle", 100, 200, std::nullopt}},
        f.screen);
    c.act(*f.screen);
    // The whole list is compared, so an extra call fails too; an empty list means the host hears
    // nothing.
    EXPECT_EQ(f.recording->calls, c.host);
    auto label = f.screen->playerControl->chaptersLabelBtn.lock();
    EXPECT_EQ(label->title(platform::UIControlStateNormal).value_or(""), c.label);
  }
}

}  // namespace
}  // namespace orvu::screentest
