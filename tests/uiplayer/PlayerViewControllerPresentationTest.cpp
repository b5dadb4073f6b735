/*
 * Checks how the player screen reacts when its place on display or its surroundings change: layout
 * inside a shifted view, fullscreen round trips, background mode, and audio route changes and
 * interruptions. The fullscreen tests with a parent go through Embedded, which puts the shared
 * screen into a parent controller; time then moves only through the manual clock, followed by a
 * turn of the main queue that lets transitions settle. Background mode and audio are tables, where
 * each row sets a starting state, triggers one event and states the end state. The shared screen,
 * the host delegate, the log level and the audio session outlive a single pass, so each pass sets
 * up what it relies on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/AVFoundation/AVAudioSession.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/SpriteKit/SKView.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TrackedErrors.hpp"
#include "tests/uiplayer/PlayerScreenFixture.hpp"

namespace orvu::screentest {
namespace {

using platform::AVAudioSession;

// The shared screen embedded in a parent, the parent shown by the window.
struct Embedded {
  // Members are built in declaration order, so the clock is in place before the window, the parent
  // and the screen, and it is released after them.
  testsupport::ManualClock clock;
  KeyWindow key;
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  std::shared_ptr<platform::UIViewController> parent =
      std::make_shared<platform::UIViewController>();
  // One screen for the whole process: it outlives this struct, along with whatever parent it was
  // left in.
  std::shared_ptr<PlayerViewController> screen = sharedPlayerViewController();
  std::shared_ptr<OrvuAsset> asset = makeAsset();

  // `presented`: the parent is presented by the window's root.
  explicit Embedded(bool presented) {
    // The delegate and the asset are set before the screen appears, so the appearance already
    // finds both.
    Lumeno::setUIPlayerDelegate(host);
    screen->assetResource = asset;
    if (presented) {
      key.root->present(parent, false);
      // The parent must have appeared before the screen is embedded. This is an EXPECT because a
      // fatal assertion returns from its function, which a constructor does not allow.
      EXPECT_TRUE(testsupport::pumpMainUntil([&] { return parent->isAppeared(); }));
    } else {
      key.window->setRootViewController(parent);
    }
    // Containment order as UIKit wants it: child first, then its view, then didMove. The
    // appearance is reported by hand and without animation, so the screen counts as shown as soon
    // as the constructor ends.
    parent->addChild(screen);
    parent->view()->addSubview(screen->view());
    screen->didMove(parent);
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
  }

  // Runs what the clock makes due over `seconds`, then the main queue.
  void advance(double seconds) {
    clock.advance(seconds);
    testsupport::pumpMainUntil([] { return true; });
  }
};

// Number of recorded calls of one API, zero for a key that was never recorded. The table is a
// local copy, so the lookup leaves the manager's counts alone.
std::int64_t usage(const std::string& key) {
  auto table = TallyoTrackingManager::shared()->apiUsage();
  return table.count(key) ? table[key] : 0;
}

// A host lays the screen out in its own view, below a bar of 100 points:
// the video and the watermark fill the screen's view, not a shifted copy of
// its place in the parent.
TEST(PlayerViewControllerLayout, AViewAwayFromTheOriginDrawsWithinItself) {
  KeyWindow key;
  auto parent = std::make_shared<platform::UIViewController>();
  key.window->setRootViewController(parent);
  auto screen = PlayerViewController::make();
  auto asset = makeAsset();
  WaterMarkInfo mark;
  mark.text = "mark";
  asset->setWaterMarks(std::vector{mark});
  // The asset carries the watermark before installWaterMark() is called, which needs a text to
  // draw.
  screen->assetResource = asset;
  parent->addChild(screen);
  screen->view()->setFrame(platform::CGRect{{0, 100}, {400, 300}});
  parent->view()->addSubview(screen->view());
  screen->didMove(parent);
  screen->beginAppearanceTransition(true, false);
  screen->endAppearanceTransition();
  screen->installWaterMark();
  // layoutIfNeeded() only works on a pending layout, so one is requested first; the frames below
  // are then final without waiting for the main queue.
  screen->view()->setNeedsLayout();
  screen->view()->layoutIfNeeded();

  // The view's frame starts at y = 100 but its bounds start at 0. A layer given the frame instead
  // of the bounds would sit 100 points down inside the view, which is 200 points down in the
  // parent.
  const platform::CGRect inside{{0, 0}, {400, 300}};
  EXPECT_EQ(screen->view()->bounds(), inside);
  EXPECT_EQ(screen->playerLayer()->frame(), inside);
  EXPECT_EQ(screen->waterMarkView()->frame(), inside);
  // Fatal, because the next line dereferences the scene.
  ASSERT_TRUE(screen->waterMarkScene);
  EXPECT_EQ(screen->waterMarkScene->size(), inside.size);
}

// A screen presented directly by the root has no parent to leave. Entering and leaving fullscreen
// then only flips the two buttons and counts the calls; the host hears nothing and the presenter
// stays the same.
TEST(PlayerViewControllerFullscreen, WithoutParentOnlyButtonsAndCount) {
  testsupport::ManualClock clock;
  KeyWindow key;
  auto host = std::make_shared<RecordingHost>();
  Lumeno::setUIPlayerDelegate(host);
  auto screen = presentScreen(key);
  screen->enterFullscreen();
  EXPECT_TRUE(screen->playerControl->fullScreenBtn.lock()->isSelected());
  EXPECT_FALSE(screen->playerControl->closePlayerBtn.lock()->isHidden());
  screen->exitFullscreen();
  EXPECT_FALSE(screen->playerControl->fullScreenBtn.lock()->isSelected());
  EXPECT_TRUE(screen->playerControl->closePlayerBtn.lock()->isHidden());
  EXPECT_TRUE(host->calls.empty());
  // An absolute count, so the test needs both counters at zero when it starts.
  EXPECT_EQ(usage("PlayerViewController.enterFullscreen()"), 1);
  EXPECT_EQ(usage("PlayerViewController.exitFullscreen()"), 1);
  EXPECT_EQ(screen->presentingViewController(), key.root);
}

// The parent is the window's root here, so it stays where it is: the screen leaves it as a child,
// is presented by it, and later returns to the same container view.
TEST(PlayerViewControllerFullscreen, RoundTripFromAParentThatIsNotPresented) {
  Embedded e(false);
  testsupport::openAnalyticsEvents();
  // Taken before entering, while the view still sits in its container, to compare with the place
  // it returns to.
  auto container = e.screen->view()->superview();
  e.screen->enterFullscreen();
  EXPECT_EQ(e.screen->parent(), nullptr);
  EXPECT_EQ(e.screen->presentingViewController(), e.parent);
  // The screen remembers its former parent here for the way back; the exit clears it again.
  EXPECT_EQ(e.screen->parentCtrl, e.parent);
  EXPECT_EQ(e.host->calls, std::vector<std::string>{"didTapEnterFullScreenFor video-1"});
  e.advance(1);

  // The player runs at 1.0 while the fifth speed row gets selected. After the exit the rate must
  // be that row's, so playback resumes at the selected speed and not at the rate the player had.
  e.screen->player()->setRate(1.0f);
  e.screen->availablePlaybackSpeeds[4]->setIsSelected(true);
  e.screen->exitFullscreen();
  e.advance(1);
  EXPECT_EQ(e.screen->presentingViewController(), nullptr);
  EXPECT_EQ(e.screen->parent(), e.parent);
  EXPECT_EQ(e.screen->view()->superview(), container);
  EXPECT_EQ(e.screen->view()->frame(), container->bounds());
  EXPECT_EQ(e.screen->parentCtrl, nullptr);
  EXPECT_EQ(e.screen->player()->rate(), e.screen->availablePlaybackSpeeds[4]->rate());
  EXPECT_TRUE(e.screen->playerControl->playBtn.lock()->isSelected());
  EXPECT_EQ(e.host->calls, (std::vector<std::string>{"didTapEnterFullScreenFor video-1",
                                                     "didTapExitFullScreenFor video-1"}));
  // Other events may be pending as well, so only names starting with "fullScreen" are kept, in
  // order. An event without a name reads as an empty string and drops out.
  std::vector<std::string> fullScreenEvents;
  for (const auto& event : TallyoTrackingManager::shared()->fields().pendingEvents) {
    auto name = event.value("name", "");
    if (name.starts_with("fullScreen")) fullScreenEvents.push_back(name);
  }
  EXPECT_EQ(fullScreenEvents, (std::vector<std::string>{"fullScreenEnter", "fullScreenExit"}));
}

// A parent that is itself presented has to go: the root dismisses it and presents the screen in
// its place, and the exit brings the parent back with the screen inside. Entering logs one line at
// warning level and none at error level.
TEST(PlayerViewControllerFullscreen, PresentedParentIsDismissedAndComesBack) {
  for (auto level : {Lumeno::LogLevel::warning, Lumeno::LogLevel::error}) {
    SCOPED_TRACE(static_cast<int>(level));
    Lumeno::setLogLevel(level);
    // A new capture for each level, so the count below covers this pass alone.
    testsupport::LogCapture log;
    Embedded e(true);
    e.screen->enterFullscreen();
    EXPECT_EQ(log.lines().size(), level == Lumeno::LogLevel::error ? 0U : 1U);
    e.advance(1);
    EXPECT_EQ(e.parent->presentingViewController(), nullptr);
    EXPECT_EQ(e.screen->presentingViewController(), e.key.root);
    EXPECT_TRUE(e.key.root->definesPresentationContext());

    e.screen->exitFullscreen();
    e.advance(2);
    EXPECT_EQ(e.parent->presentingViewController(), e.key.root);
    EXPECT_EQ(e.screen->parent(), e.parent);
    // The presenter is kept as a weak reference for the way back and is empty again once the
    // parent has returned.
    EXPECT_TRUE(e.screen->parentPresentingCtrl.expired());
    // Paused before: stays paused.
    EXPECT_EQ(e.screen->player()->rate(), 0.0f);
    // The shared screen survives this pass and is still a child of its parent. Taking it out lets
    // the next pass embed it in a new one.
    sharedPlayerViewController()->removeFromParent();
  }
}

// Entering background mode takes the player off its layer, and leaving puts it back. This happens
// only when the mode is enabled and Picture in Picture is not playing.
TEST(PlayerViewControllerBackgroundMode, Table) {
  struct Case {
    const char* what;
    bool enabled;
    bool pipPlaying;
    bool attached;
    bool detaches;
  };
  // The last row starts with no player on the layer. It still counts as entering, the host is
  // told, and the exit attaches the player although the entry had nothing to detach.
  const Case cases[] = {
      {"disabled", false, false, true, false},
      {"enabled", true, false, true, true},
      {"enabled, Picture in Picture playing", true, true, true, false},
      {"enabled, already detached", true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto host = std::make_shared<RecordingHost>();
    auto screen = PlayerViewController::make();
    screen->delegate = host;
    screen->isBackgroundModeEnabled = c.enabled;
    if (c.pipPlaying) screen->playingInPipMode = true;
    if (c.attached) screen->playerLayer()->setPlayer(screen->player());
    screen->enterBackgroundMode();
    // The flag is optional; unset and false both mean that background mode was not entered.
    EXPECT_EQ(screen->playingInBackgroundMode.value_or(false), c.detaches);
    if (c.detaches) {
      EXPECT_EQ(screen->playerLayer()->player(), nullptr);
    }
    if (!c.detaches && c.attached) {
      EXPECT_EQ(screen->playerLayer()->player(), screen->player());
    }
    // Called in every row, also where entering did nothing. In those rows the exit must be silent
    // too, so the host's list stays empty.
    screen->exitBackgroundMode();
    if (c.detaches) {
      EXPECT_EQ(screen->playerLayer()->player(), screen->player());
    }
    std::vector<std::string> expected;
    if (c.detaches) expected = {"didEnterBackgroundModeFor", "didExitBackgroundModeFor"};
    EXPECT_EQ(host->calls, expected);
  }
}

// Posts route changes and interruptions to a presented screen and checks the player's rate, the
// log and the play button.
TEST(PlayerViewControllerAudioRoutes, RouteAndInterruptionTable) {
  using Reason = AVAudioSession::RouteChangeReason;
  using Type = AVAudioSession::InterruptionType;
  using Options = AVAudioSession::InterruptionOptions;
  platform::AVAudioSessionRouteDescription headphones{{{platform::AVAudioSessionPortHeadphones}}};
  platform::AVAudioSessionRouteDescription speaker{{{platform::AVAudioSessionPortBuiltInSpeaker}}};
  // Two receiver outputs on one route; the table still expects a single warning line.
  platform::AVAudioSessionRouteDescription receiver{
      {{platform::AVAudioSessionPortBuiltInReceiver},
       {platform::AVAudioSessionPortBuiltInReceiver}}};
  struct Case {
    const char* what;
    std::function<void(const std::shared_ptr<platform::DispatchQueue>&)> post;
    platform::AVAudioSessionRouteDescription route;
    float rateBefore;
    float rateAfter;
    std::vector<std::string> lines;
  };
  auto session = AVAudioSession::sharedInstance();
  // Builds the closure that posts a row's event. The inner lambda copies the reason and the
  // previous route, so the table can call it after these arguments are gone.
  auto route = [&](Reason reason,
                   std::optional<platform::AVAudioSessionRouteDescription> previous) {
    return [=](const std::shared_ptr<platform::DispatchQueue>& from) {
      session->postRouteChangeForTesting(reason, previous, from);
    };
  };
  auto interruption = [&](Type type, std::optional<Options> options) {
    return [=](const std::shared_ptr<platform::DispatchQueue>& from) {
      session->postInterruptionForTesting(type, options, from);
    };
  };
  const std::string warning =
      "[orvu] WARNING: Audio Session Route changed to 'builtInReceiver' (The speaker you hold to "
      "your ear when on a phone call)";
  // Headphones start a paused player (0 to 1), while a new device without them leaves it at 0. A
  // lost device pauses (1 to 0). The beginning of an interruption is only logged and the rate
  // stays at 1; its end resumes only with shouldResume.
  const Case cases[] = {
      {"headphones plugged in",
       route(Reason::newDeviceAvailable, std::nullopt),
       headphones,
       0,
       1,
       {}},
      {"new device without headphones",
       route(Reason::newDeviceAvailable, std::nullopt),
       speaker,
       0,
       0,
       {}},
      {"device gone", route(Reason::oldDeviceUnavailable, speaker), speaker, 1, 0, {}},
      {"onto the receiver", route(Reason::categoryChange, std::nullopt), receiver, 1, 1, {warning}},
      {"interruption began",
       interruption(Type::began, std::nullopt),
       speaker,
       1,
       1,
       {"Airplay did began"}},
      {"ended, resume",
       interruption(Type::ended, Options::shouldResume),
       speaker,
       0,
       1,
       {"Airplay did end"}},
      {"ended, no resume",
       interruption(Type::ended, Options::none),
       speaker,
       0,
       0,
       {"Airplay did end"}},
  };
  testsupport::ManualClock clock;
  Lumeno::setLogLevel(Lumeno::LogLevel::warning);
  KeyWindow key;
  auto screen = presentScreen(key);
  auto other = platform::DispatchQueue::make("platform audio");
  for (const auto& c : cases) {
    // Each row runs twice, with a null queue and with a queue of its own, so the handlers must
    // give the same result wherever the notification comes from.
    for (auto from : {std::shared_ptr<platform::DispatchQueue>(), other}) {
      SCOPED_TRACE(std::string(c.what) + (from ? " from another thread" : ""));
      testsupport::LogCapture log;
      // Set before posting: the first two rows post the same event and differ only in the current
      // route, so the outcome depends on it.
      session->setCurrentRouteForTesting(c.route);
      screen->player()->setRate(c.rateBefore);
      // Hidden beforehand, so a visible button afterwards can only come from the handling of this
      // event.
      screen->playerControl->playBtn.lock()->setHidden(true);
      c.post(from);
      // A handler moved to the main queue starts its 0.5 s notice when it runs.
      EXPECT_TRUE(testsupport::pumpMainUntil(
          [&] {
            clock.advance(0.5);
            return log.lines() == c.lines && screen->player()->rate() == c.rateAfter;
          },
          std::chrono::seconds(5)));
      // Repeats the awaited condition piece by piece, so a timeout reports which value differs.
      EXPECT_EQ(log.lines(), c.lines);
      EXPECT_EQ(screen->player()->rate(), c.rateAfter);
      // True for one row only, "ended, no resume": its single line starts with "Airplay" and the
      // player ends at rate 0, so the viewer needs the play button to go on.
      bool showsPlay =
          c.lines.size() == 1 && c.lines[0].rfind("Airplay", 0) == 0 && c.rateAfter == 0;
      if (showsPlay) {
        EXPECT_FALSE(screen->playerControl->playBtn.lock()->isHidden());
      }
    }
  }
}

}  // namespace
}  // namespace orvu::screentest
