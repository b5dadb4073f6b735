/*
 * Taps the buttons laid over the player and checks what each does to the clip window, the seeks,
 * the playback rate, the controls and the host. Every test builds an AnswerScreen, brings it into
 * a known state, taps one control, then reads the player and the list of host calls. Tables cover
 * the cases where the same button acts differently by state. Views are often put in the opposite
 * state before the tap, so that a button that does nothing fails the test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/AVKit/AVPictureInPictureController.hpp"
#include "tests/uiplayer/ControlAnswersFixture.hpp"

namespace orvu::screentest {
namespace {

using platform::CMTime;

// The view must still be alive, as the locked pointer is used without a check.
bool shown(const std::weak_ptr<platform::UIView>& view) {
  return !view.lock()->isHidden();
}

// Continue drops both windows and plays on from where playback stands.
TEST(PlayerViewControllerAnswers, ContinuePlaysOnWithoutAWindow) {
  AnswerScreen f;
  f.setSpeeds({1.0f, 1.5f}, 1);
  // Playback stands at 30, the end of the 10 to 30 window, with the replay view up.
  f.moveTo(30);
  f.clip(10, 30, true);
  f.overlay().replayView.lock()->setHidden(false);
  // Drops the seeks made while setting up, so newSeeks reports only what the tap caused.
  f.forgetSeeks();

  tap(f.overlay().continueButton);

  // The window is held both by the screen and by the shared playback manager. Clearing just one
  // would leave the other still clipping.
  EXPECT_EQ(f.screen->clipping(), nullptr);
  EXPECT_EQ(AssetPlaybackManager::shared()->clippingsConfig, nullptr);
  EXPECT_FALSE(shown(f.overlay().replayView));
  // No seek at all: playback goes on from 30 at 1.5, the speed at index 1 of the list set above.
  EXPECT_TRUE(f.newSeeks().empty());
  EXPECT_EQ(f.player->rate(), 1.5f);
  EXPECT_TRUE(f.playSelected());
  EXPECT_TRUE(f.answers->calls.empty());
}

// Replay without a window seeks plainly to zero and plays at once; with a
// window, clipped or not, it seeks to the clip start like a skip and keeps
// the window.
TEST(PlayerViewControllerAnswers, ReplayTable) {
  struct Case {
    const char* what;
    bool window, clipped;
    double target;
  };
  const Case cases[] = {
      {"no window", false, false, 0},
      {"clipped window", true, true, 10},
      {"unclipped window", true, false, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerScreen f;
    f.setSpeeds({1.0f, 1.5f}, 1);
    // 60 lies outside the window and is neither 0 nor 10, so both targets need a real seek.
    f.moveTo(60);
    std::shared_ptr<Clipping> window;
    if (c.window) window = f.clip(10, 30, c.clipped);
    // Both views start opposite to what replay should leave behind.
    f.overlay().replayView.lock()->setHidden(false);
    f.overlay().continueButtonView.lock()->setHidden(true);
    f.forgetSeeks();

    tap(f.overlay().replaybutton);

    EXPECT_FALSE(shown(f.overlay().replayView));
    EXPECT_TRUE(shown(f.overlay().continueButtonView));
    auto seeks = f.newSeeks();
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].time.seconds(), c.target);
    if (c.window) {
      // Infinite tolerance marks the seek made like a skip; the plain seek to zero carries no
      // tolerance.
      EXPECT_EQ(seeks[0].toleranceBefore, CMTime::positiveInfinity());
      EXPECT_EQ(f.player->rate(), 0.0f) << "plays when the seek completes";
      // The very same window object has to survive in both places, even in the unclipped row.
      EXPECT_EQ(f.screen->clipping(), window);
      EXPECT_EQ(AssetPlaybackManager::shared()->clippingsConfig, window);
    } else {
      EXPECT_FALSE(seeks[0].toleranceBefore) << "a plain seek";
      EXPECT_EQ(f.player->rate(), 1.5f);
      EXPECT_TRUE(f.playSelected());
    }
    EXPECT_TRUE(f.answers->calls.empty());
  }
}

// Only the full-screen close button (tag 1) of a player with an embedding
// parent leaves full screen; every other close closes the player.
TEST(PlayerViewControllerAnswers, CloseLeavesFullScreenOnlyForTagOne) {
  // The middle row shows that the tag alone is not enough, and the last that a saved parent alone
  // is not either.
  struct Case {
    const char* what;
    bool fullScreenClose;
    bool savedParent;
    bool leaves;
  };
  const Case cases[] = {
      {"tag 1 with a saved parent", true, true, true},
      {"tag 1 without a parent", true, false, false},
      {"tag 0 with a saved parent", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerScreen f(false);
    if (c.savedParent) f.screen->parentCtrl = std::make_shared<platform::UIViewController>();
    f.overlay().replayView.lock()->setHidden(false);
    // closePlayerBtn is the button with tag 1, closeBtn the one with tag 0.
    tap(c.fullScreenClose ? f.overlay().closePlayerBtn : f.overlay().closeBtn);
    EXPECT_EQ(f.answers->calls, c.leaves ? std::vector<std::string>{"exitFullScreen video-1"}
                                         : std::vector<std::string>{});
    // Leaving full screen also hides the replay view; a plain close leaves it as it was.
    EXPECT_EQ(shown(f.overlay().replayView), !c.leaves);
  }
}

// The full-screen button enters full screen from an embedding parent, which
// then defines the presentation context, and leaves it with a saved parent.
TEST(PlayerViewControllerAnswers, FullScreenButton) {
  struct Case {
    const char* what;
    bool embedded, savedParent;
    const char* callback;
  };
  const Case cases[] = {
      {"embedded", true, false, "enterFullScreen video-1"},
      {"saved parent", false, true, "exitFullScreen video-1"},
      {"neither", false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerScreen f(false);
    std::shared_ptr<platform::UIViewController> parent;
    if (c.embedded) {
      parent = std::make_shared<platform::UIViewController>();
      // The fixture has the screen presented, and it must be dismissed fully before it can become
      // a child of another controller.
      f.screen->dismiss(false);
      ASSERT_TRUE(
          testsupport::pumpMainUntil([&] { return !f.screen->presentingViewController(); }));
      f.key.window->setRootViewController(parent);
      // UIKit's order for embedding: add the child, add its view, then tell it that the move is
      // done.
      parent->addChild(f.screen);
      parent->view()->addSubview(f.screen->view());
      f.screen->didMove(parent);
    }
    if (c.savedParent) f.screen->parentCtrl = std::make_shared<platform::UIViewController>();

    tap(f.overlay().fullScreenBtn);

    if (parent) {
      EXPECT_TRUE(parent->definesPresentationContext());
    }
    // A null callback means the host hears nothing, and it must not be turned into a string.
    EXPECT_EQ(f.answers->calls,
              c.callback ? std::vector<std::string>{c.callback} : std::vector<std::string>{});
  }
}

// The PiP button starts or stops Picture in Picture and tells the host,
// also without a controller; with the setting off it does nothing.
TEST(PlayerViewControllerAnswers, PipButton) {
  using Request = platform::AVPictureInPictureController::Request;
  struct Case {
    const char* what;
    bool enabled, controller, active;
    std::vector<Request> requests;
    bool told;
  };
  // The third row tells the host even though there is no controller to ask; the last has a
  // controller, yet neither it nor the host hears of the tap.
  const Case cases[] = {
      {"inactive", true, true, false, {Request::start}, true},
      {"active", true, true, true, {Request::stop}, true},
      {"no controller", true, false, false, {}, true},
      {"setting off", false, true, false, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerScreen f(false);
    f.screen->isPipModeEnabled = c.enabled;
    std::shared_ptr<platform::AVPictureInPictureController> pip;
    if (c.controller) {
      pip = std::make_shared<platform::AVPictureInPictureController>(f.screen->playerLayer());
      pip->setPictureInPictureActiveForTesting(c.active);
    }
    f.screen->pipController = pip;
    // Controls start hidden, so finding them shown afterwards proves that the tap brought them
    // back. With the setting off they stay hidden.
    f.overlay().setControlsVisible(false, false);

    tap(f.overlay().pipBtn);

    if (pip) {
      EXPECT_EQ(pip->requestsForTesting(), c.requests);
    }
    EXPECT_EQ(f.answers->calls,
              c.told ? std::vector<std::string>{"pip video-1"} : std::vector<std::string>{});
    EXPECT_EQ(f.controlsShown(), c.enabled);
  }
}

TEST(PlayerViewControllerAnswers, AirPlayRoutesOnlyTellTheHost) {
  AnswerScreen f(false);
  auto picker = f.overlay().makeRoutePickerView(nullptr, {});
  // The picker's callback is called directly, as if the route list were about to open.
  f.overlay().routePickerViewWillBeginPresentingRoutes(*picker);
  EXPECT_EQ(f.answers->calls, std::vector<std::string>{"airplay video-1"});
  // Opening the route list must not start playback.
  EXPECT_EQ(f.player->rate(), 0.0f);
}

}  // namespace
}  // namespace orvu::screentest
