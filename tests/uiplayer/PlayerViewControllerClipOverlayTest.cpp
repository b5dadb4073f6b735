/*
 * Checks which of the two offers, replay and continue, the overlay shows when a clip ends or a
 * replay is asked for, and that resetting removes the clip window. The table stores each action as
 * a function, so every case runs the same path: fix both views, set the window, act, compare. The
 * last test covers the start and end markers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "OrvuFramework/Core/Clipping.hpp"
#include "tests/uiplayer/ObservedScreenFixture.hpp"

namespace orvu::screentest {
namespace {

// The view must still be alive, since the locked pointer is used without a check.
bool shown(const std::weak_ptr<platform::UIView>& view) {
  return !view.lock()->isHidden();
}

TEST(PlayerViewControllerClipOverlay, ReplayOffersFollowTheWindow) {
  struct Case {
    const char* what;
    std::shared_ptr<Clipping> clipping;
    std::function<void(PlayerViewController&)> act;
    bool replay;
    bool continues;
  };
  // The two windows differ only in the last argument, so that flag alone decides between replay
  // and continue when the clip ends.
  auto clipped = std::make_shared<Clipping>(std::nullopt, 2, 5, true);
  auto preview = std::make_shared<Clipping>(std::nullopt, 2, 5, false);
  const Case cases[] = {
      {"clip ended, clipped", clipped, [](auto& s) { s.showClipEndedOverlay(); }, true, false},
      {"clip ended, not clipped", preview, [](auto& s) { s.showClipEndedOverlay(); }, false, true},
      {"clip ended, no window", nullptr, [](auto& s) { s.showClipEndedOverlay(); }, false, true},
      {"replay, continue hidden", nullptr, [](auto& s) { s.showReplayOverlay(true); }, true, false},
      {"replay, continue shown", nullptr, [](auto& s) { s.showReplayOverlay(false); }, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ObservedScreen f;
    auto overlay = f.screen->playerControl;
    // The start state is the reverse of what a clipped window must produce, so that case passes
    // only if both views are changed.
    overlay->replayView.lock()->setHidden(true);
    overlay->continueButtonView.lock()->setHidden(false);
    f.screen->setClipping(c.clipping);
    c.act(*f.screen);
    EXPECT_EQ(shown(overlay->replayView), c.replay);
    EXPECT_EQ(shown(overlay->continueButtonView), c.continues);
  }
}

TEST(PlayerViewControllerClipOverlay, ResetClippingDropsTheWindowAndItsMarkers) {
  ObservedScreen f;
  auto overlay = f.screen->playerControl;
  // The window is not a clipped one, so the reset is shown to drop it whatever that flag says.
  f.screen->setClipping(std::make_shared<Clipping>(std::nullopt, 2, 5, false));
  overlay->startClippingView.lock()->setHidden(false);
  overlay->endClippingView.lock()->setHidden(false);
  f.screen->resetClipping();
  EXPECT_EQ(f.screen->clipping(), nullptr);
  EXPECT_FALSE(shown(overlay->startClippingView));
  EXPECT_FALSE(shown(overlay->endClippingView));
}

}  // namespace
}  // namespace orvu::screentest
