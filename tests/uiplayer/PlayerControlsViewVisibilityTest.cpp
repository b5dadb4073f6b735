/*
 * Tests when the controls show and hide, and what each tap or button leads to. The fixture
 * replaces waiting with a manual clock and a pumped main queue, and reads fades from the shared
 * animation log. A show that is not suppressed arms a work item which later hides the controls;
 * the tests follow that item through repeated shows, drags, error messages and the overlay's
 * release. The later tables fire buttons and recognisers directly and compare the delegate's
 * recorded calls, the visible views and the number of logged animations.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UITapGestureRecognizer.hpp"
#include "Platform/UIKit/UIViewAnimation.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/uiplayer/PlayerControlsViewFixture.hpp"

namespace orvu {
namespace {

using namespace controlstest;
using platform::UIGestureRecognizer;
using platform::UIViewAnimation;
using State = UIGestureRecognizer::State;

// Compared as a whole, so a transition with one option more or less fails.
constexpr unsigned kTransitionOptions = 0x500102;

// Holds one overlay with its controls hidden, as a new one starts. Members are built in the order
// they are declared and destroyed in reverse, so the clock is there before the overlay and
// outlasts it.
class PlayerControlsViewVisibilityTest : public ::testing::Test {
 protected:
  // Runs what is due on the main queue after `seconds` more on the clock.
  void after(double seconds) {
    // Moving the clock runs nothing by itself; work that has become due runs when the queue is
    // pumped. Calls add up, so 1.5 and then 0.5 reaches 2.0 seconds.
    clock.advance(seconds);
    testsupport::pumpMain();
  }
  bool shown() const { return !container->isHidden(); }
  // The last transition of the controls: duration, options.
  std::pair<double, unsigned> lastTransition() const {
    // Searches from the newest entry backwards. The log also holds entries for other views, so
    // each is matched against this container; an entry whose view is gone locks to null and cannot
    // match.
    for (auto entry = UIViewAnimation::log().rbegin(); entry != UIViewAnimation::log().rend();
         ++entry) {
      if (entry->kind == UIViewAnimation::Kind::transition && entry->view.lock() == container) {
        return {entry->duration, entry->options};
      }
    }
    // No transition of the container was found; -1 cannot be mistaken for a real duration.
    return {-1, 0};
  }
  std::size_t transitions() const {
    std::size_t count = 0;
    for (const auto& entry : UIViewAnimation::log()) {
      // The comparison adds 1 for a match and 0 otherwise.
      count += entry.kind == UIViewAnimation::Kind::transition && entry.view.lock() == container;
    }
    return count;
  }

  testsupport::ManualClock clock;
  std::shared_ptr<PlayerControlsView> overlay = makeOverlay();
  // A strong reference, so the container can still be examined after the overlay has been
  // released.
  std::shared_ptr<platform::UIView> container = overlay->controlsContainerView.lock();
};

// A show is immediate and hides itself 2.0 s later with a 0.6 s fade.
TEST_F(PlayerControlsViewVisibilityTest, AShowHidesItselfTwoSecondsLater) {
  // The first argument is the wanted visibility; the second, when true, suppresses the automatic
  // hide.
  overlay->setControlsVisible(true, false);
  EXPECT_TRUE(shown());
  EXPECT_EQ(container->alpha(), 1);
  EXPECT_FALSE(overlay->controlsContainerBGView.lock()->isHidden());
  EXPECT_EQ(lastTransition(), (std::pair<double, unsigned>{0, kTransitionOptions}));
  testsupport::pumpMain();  // the transition's end arms the hide
  // Checks both sides of the limit: still shown at 1.999 seconds, hidden at 2.0.
  after(1.999);
  EXPECT_TRUE(shown());
  after(0.001);
  EXPECT_FALSE(shown());
  EXPECT_EQ(container->alpha(), 0);
  EXPECT_TRUE(overlay->controlsContainerBGView.lock()->isHidden());
  EXPECT_EQ(lastTransition(), (std::pair<double, unsigned>{0.6, kTransitionOptions}));
  after(0.6);  // the fade's end arms nothing
  EXPECT_FALSE(shown());
  // One transition for the show and one for the hide; a further one would mean the hide had armed
  // something.
  EXPECT_EQ(transitions(), 2u);
}

// A show while the controls show neither cancels nor re-arms the pending hide.
TEST_F(PlayerControlsViewVisibilityTest, ASecondShowChangesNothing) {
  overlay->setControlsVisible(true, false);
  testsupport::pumpMain();
  // The item itself is kept, so that the comparison below can tell an untouched item from a
  // cancelled one replaced by a new one.
  auto pending = overlay->pendingHideViewWorkItem();
  ASSERT_TRUE(pending);
  after(1.0);
  overlay->setControlsVisible(true, false);
  overlay->setControlsVisible(true, true);
  testsupport::pumpMain();
  EXPECT_EQ(overlay->pendingHideViewWorkItem(), pending);
  EXPECT_FALSE(pending->isCancelled());
  EXPECT_EQ(transitions(), 1u);
  // Two seconds after the first show and one after the repeated ones. Had those armed the hide
  // afresh, the controls would still be visible here.
  after(1.0);
  EXPECT_FALSE(shown());
}

// The skip buttons turn round on every change; a hide of hidden controls
// does nothing.
TEST_F(PlayerControlsViewVisibilityTest, OnlyAChangeActs) {
  // The controls are hidden already, so there is no transition and the corner radius of the skip
  // buttons stays 0 until the first real change.
  overlay->setControlsVisible(false, false);
  EXPECT_EQ(transitions(), 0u);
  EXPECT_EQ(overlay->fwdBtn.lock()->layer()->cornerRadius(), 0);
  overlay->setControlsVisible(true, true);
  EXPECT_EQ(overlay->fwdBtn.lock()->layer()->cornerRadius(), 20);
  EXPECT_EQ(overlay->rewindBtn.lock()->layer()->cornerRadius(), 20);
  // Far beyond the 2.0 seconds after which an armed hide would have fired.
  after(10);
  EXPECT_TRUE(shown()) << "a suppressed show arms no hide";
  EXPECT_EQ(overlay->pendingHideViewWorkItem(), nullptr);
}

// A hide armed before the drag still fires mid-drag; the next move shows
// the controls again, and after the drag nothing is pending.
TEST_F(PlayerControlsViewVisibilityTest, HideArmedBeforeScrubbingFiresMidDrag) {
  overlay->setControlsVisible(true, false);
  testsupport::pumpMain();
  after(1.5);
  overlay->setControlsVisible(true, true);  // the drag begins
  // The hide was armed at 0 and is due at 2.0 seconds. The suppressed show at 1.5 met visible
  // controls, so it changed nothing and the item still fires.
  after(0.5);
  EXPECT_FALSE(shown());
  overlay->setControlsVisible(true, true);  // the next move
  EXPECT_TRUE(shown());
  after(0.1);
  overlay->setControlsVisible(true, true);  // the drag ends
  // The overlay keeps the item after it has run, so it is still there, but marked cancelled. The
  // show after the hide was a suppressed one and armed no new item.
  ASSERT_TRUE(overlay->pendingHideViewWorkItem());
  EXPECT_TRUE(overlay->pendingHideViewWorkItem()->isCancelled());
  after(60);
  EXPECT_TRUE(shown());
}

// The controls start hidden, so the first message has nothing to fade and logs no transition; the
// second message meets visible controls and fades them out.
TEST_F(PlayerControlsViewVisibilityTest, ErrorMessageHidesWithoutArming) {
  overlay->showErrorMessage("Error 3503: Licence refused");
  EXPECT_EQ(overlay->errorMessagelbl.lock()->text(), "Error 3503: Licence refused");
  EXPECT_FALSE(overlay->errorMessageView.lock()->isHidden());
  EXPECT_FALSE(overlay->dismissErrorMessageBtn.lock()->isHidden());
  EXPECT_EQ(overlay->pendingHideViewWorkItem(), nullptr);
  EXPECT_EQ(transitions(), 0u);

  // Shown controls fade out; the dismiss button follows the close button.
  overlay->setControlsVisible(true, true);
  // With the close button hidden, the error message must not offer its dismiss button either.
  overlay->closeBtn.lock()->setHidden(true);
  overlay->showErrorMessage("again");
  EXPECT_FALSE(shown());
  EXPECT_EQ(lastTransition().first, 0.6);
  EXPECT_TRUE(overlay->dismissErrorMessageBtn.lock()->isHidden());
  EXPECT_EQ(overlay->pendingHideViewWorkItem(), nullptr);
}

TEST_F(PlayerControlsViewVisibilityTest, ReleasedOverlaysPendingHideDoesNothing) {
  overlay->setControlsVisible(true, false);
  testsupport::pumpMain();
  std::weak_ptr<PlayerControlsView> gone = overlay;
  // Drops the fixture's own reference. If the queued hide held a strong one, the overlay would
  // live on and the check below would fail.
  overlay.reset();
  EXPECT_TRUE(gone.expired()) << "the pending hide holds the overlay weakly";
  // The queued work still comes due and runs without its overlay; the container, kept by the
  // fixture, must stay as it was.
  after(2.0);
  EXPECT_TRUE(shown());
}

// The chapters button lies outside the container: it follows the controls
// through its alpha, and stays hidden when chapters are off or collapsed.
TEST_F(PlayerControlsViewVisibilityTest, ChapterButtonsFollowTheControls) {
  // `disabled` may be left unset, which acts like false. Alpha and the hidden flag are checked
  // separately because they are decided separately.
  struct Case {
    const char* name;
    bool chapters;
    std::optional<bool> disabled;
    bool collapsed;
    double alphaShown;
    bool buttonHidden, titleHidden;
  };
  // Without chapters the button is not hidden but has alpha 0 even while the controls show.
  // Disabling hides both the button and the title; collapsing into the settings hides the button
  // and leaves the title.
  const Case cases[] = {
      {"chapters", true, std::nullopt, false, 1, false, false},
      {"no chapters yet", false, false, false, 0, false, false},
      {"disabled", true, true, false, 1, true, true},
      {"collapsed", true, false, true, 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = makeOverlay();
    o->isChaptersEnabled = c.chapters;
    o->disableChapterButton = c.disabled;
    if (c.collapsed) o->setCollapseInSettings({Meta_CollapseSettings::chapters});
    o->applyControlsVisibility(true);
    auto chapters = o->chaptersBtn.lock();
    EXPECT_EQ(chapters->alpha(), c.alphaShown);
    EXPECT_EQ(chapters->isHidden(), c.buttonHidden);
    EXPECT_EQ(o->chaptersLabelBtn.lock()->isHidden(), c.titleHidden);
    // Hiding the controls takes the alpha to 0 in every row, whatever the chapter settings are.
    o->applyControlsVisibility(false);
    EXPECT_EQ(chapters->alpha(), 0);
  }
}

// Taps: the overlay's own recogniser toggles unless the end-of-playback view
// shows; a side zone's toggles always, once its double tap has failed.
TEST_F(PlayerControlsViewVisibilityTest, TapsToggleTheControls) {
  // The overlay's own tap recogniser is the first one attached to it.
  auto& overlayTap = *overlay->gestureRecognizers().front();
  EXPECT_TRUE(overlayTap.delaysTouchesBegan());
  ASSERT_TRUE(overlayTap.fire(State::ended));
  EXPECT_TRUE(shown());
  ASSERT_TRUE(overlayTap.fire(State::ended));
  EXPECT_FALSE(shown());

  // From here on the end-of-playback view shows, so the overlay's tap still fires but no longer
  // toggles.
  overlay->replayView.lock()->setHidden(false);
  ASSERT_TRUE(overlayTap.fire(State::ended));
  EXPECT_FALSE(shown());

  auto zone = overlay->rightSupplementaryGestureView.lock();
  std::shared_ptr<UIGestureRecognizer> single, twice;
  for (const auto& recognizer : zone->gestureRecognizers()) {
    // The result is used unchecked, so the zone may carry tap recognisers only. The number of taps
    // required sorts them into the single and the double one.
    auto taps = std::dynamic_pointer_cast<platform::UITapGestureRecognizer>(recognizer);
    (taps->numberOfTapsRequired() == 2 ? twice : single) = recognizer;
  }
  ASSERT_TRUE(single && twice);
  EXPECT_TRUE(single->delaysTouchesBegan());
  EXPECT_FALSE(twice->delaysTouchesBegan());
  EXPECT_FALSE(single->fire(State::ended)) << "waits for the double tap to fail";
  // Once the double tap has failed, the single tap may fire. It shows the controls although the
  // end-of-playback view is still visible.
  twice->fire(State::failed);
  ASSERT_TRUE(single->fire(State::ended));
  EXPECT_TRUE(shown());
}

// `calls` lists what the delegate should record when there is one, and `showsControls` whether the
// action then also brings the controls up.
struct ActionCase {
  const char* name;
  std::function<void(PlayerControlsView&)> fire;
  std::vector<std::string> calls;
  bool showsControls = false;
};

// Triggers the button's actions directly, so a button among hidden controls can be sent a tap too.
void send(const std::weak_ptr<platform::UIButton>& button) {
  button.lock()->sendActions(platform::UIControlEventTouchUpInside);
}

// A tap on the speed label's container, which lies among the controls:
// they show while the finger is there.
void tapSpeedContainer(PlayerControlsView& o) {
  auto controls = o.controlsContainerView.lock();
  // The earlier state is put back after the tap, because the action table checks afterwards
  // whether the controls show.
  const bool hidden = controls->isHidden();
  controls->setHidden(false);
  EXPECT_TRUE(o.speedLblContainer.lock()->gestureRecognizers().front()->fire(State::ended));
  controls->setHidden(hidden);
}

// A double tap on a side zone at `x` in the overlay (one touch).
void doubleTap(PlayerControlsView& o, double x, std::size_t touches = 1) {
  // An x of exactly 200 goes to the right zone. It still has to count as backward, so the zone
  // that was touched does not decide the direction.
  auto zone =
      x < 200 ? o.leftSupplementaryGestureView.lock() : o.rightSupplementaryGestureView.lock();
  for (const auto& recognizer : zone->gestureRecognizers()) {
    auto taps = std::dynamic_pointer_cast<platform::UITapGestureRecognizer>(recognizer);
    if (taps->numberOfTapsRequired() == 2) {
      // The recogniser takes a point in its zone's own coordinates, so the zone's origin is
      // subtracted from x.
      taps->fire(State::ended, {x - zone->frame().origin.x, 50}, touches);
    }
  }
}

// Each action, with and without a delegate: the delegate operation it ends
// in and whether it shows the controls.
TEST_F(PlayerControlsViewVisibilityTest, ActionTable) {
  using O = PlayerControlsView;
  // A double tap goes by its place in the overlay: 200 gives "backward" and 201 "forward". Right
  // to left swaps the two, whether it is set on the overlay or on the application. Two touches do
  // nothing. The AirPlay button itself reports nothing.
  const ActionCase cases[] = {
      {"play", [](O& o) { send(o.playBtn); }, {"playPause play"}},
      {"forward", [](O& o) { send(o.fwdBtn); }, {"forward"}},
      {"rewind", [](O& o) { send(o.rewindBtn); }, {"backward"}},
      {"close", [](O& o) { send(o.closeBtn); }, {"close tag 0 close"}},
      {"close in full screen", [](O& o) { send(o.closePlayerBtn); }, {"close tag 1 closePlayer"}},
      {"dismiss error", [](O& o) { send(o.dismissErrorMessageBtn); }, {"close tag 0 dismissError"}},
      {"full screen", [](O& o) { send(o.fullScreenBtn); }, {"fullScreen"}},
      {"quality", [](O& o) { send(o.adaptationsBtn); }, {"quality overlay"}},
      {"captions", [](O& o) { send(o.captionsBtn); }, {"captions"}, true},
      {"caption search", [](O& o) { send(o.captionsSearchBtn); }, {"captionSearch overlay"}},
      {"speed button", [](O& o) { send(o.playbackRateBtn); }, {"playbackRate overlay"}},
      {"speed label", [](O& o) { send(o.playbackRateHiddenBtn); }, {"playbackRate overlay"}},
      {"speed container", tapSpeedContainer, {"playbackRate overlay"}},
      {"picture in picture", [](O& o) { send(o.pipBtn); }, {"pip"}},
      {"settings", [](O& o) { send(o.settingsBtn); }, {"settings"}, true},
      {"chapters", [](O& o) { send(o.chaptersBtn); }, {"chapters"}, true},
      {"chapter title", [](O& o) { send(o.chaptersLabelBtn); }, {"chapters"}, true},
      {"continue", [](O& o) { send(o.continueButton); }, {"continue"}},
      {"replay", [](O& o) { send(o.replaybutton); }, {"replay"}},
      {"airplay", [](O& o) { send(o.airplayBtn); }, {}},
      {"slider value", [](O& o) { o.sliderValueDidUpdate(*o.playBtn.lock()); }, {}},
      {"touch feedback",
       [](O& o) { o.adaptationsBtn.lock()->sendActions(platform::UIControlEventTouchDown); },
       {}},
      {"double tap left", [](O& o) { doubleTap(o, 50); }, {"backward"}},
      {"double tap right", [](O& o) { doubleTap(o, 350); }, {"forward"}},
      {"double tap on the middle", [](O& o) { doubleTap(o, 200); }, {"backward"}},
      {"double tap just right of the middle", [](O& o) { doubleTap(o, 201); }, {"forward"}},
      {"double tap with two touches", [](O& o) { doubleTap(o, 350, 2); }, {}},
      {"right to left: near the right edge",
       [](O& o) {
         o.setSemanticContentAttribute(platform::UISemanticContentAttribute::forceRightToLeft);
         doubleTap(o, 350);
       },
       {"backward"}},
      {"right to left: near the left edge",
       [](O& o) {
         platform::UIApplication::shared().setUserInterfaceLayoutDirection(
             platform::UIUserInterfaceLayoutDirection::rightToLeft);
         doubleTap(o, 50);
       },
       {"forward"}},
  };
  for (const bool withDelegate : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (withDelegate ? "" : ", no delegate"));
      // The direction is held by the shared application and one row changes it, so it is set back
      // before every row.
      platform::UIApplication::shared().setUserInterfaceLayoutDirection(
          platform::UIUserInterfaceLayoutDirection::leftToRight);
      auto o = makeOverlay();
      auto delegate = std::make_shared<RecordingControlsDelegate>();
      // Lets the recorder name this overlay and its buttons in its lines.
      delegate->overlay = o;
      if (withDelegate) o->setDelegate(delegate);
      // Both views start visible, so an action that hides one of them can be noticed.
      o->replayView.lock()->setHidden(false);
      o->errorMessageView.lock()->setHidden(false);

      // Counted after the set-up, so that only animations started by the action itself make a
      // difference.
      const auto animations = UIViewAnimation::log().size();
      c.fire(*o);

      EXPECT_EQ(delegate->calls, withDelegate ? c.calls : std::vector<std::string>{});
      // Needs both the row's flag and a delegate: without one, even the captions button leaves the
      // controls hidden.
      EXPECT_EQ(!o->controlsContainerView.lock()->isHidden(), withDelegate && c.showsControls);
      // Only replay and dismiss-error hide their views, with or without a delegate.
      EXPECT_EQ(o->replayView.lock()->isHidden(), std::string(c.name) == "replay");
      EXPECT_EQ(o->errorMessageView.lock()->isHidden(), std::string(c.name) == "dismiss error");
      if (!withDelegate) {
        // The grey flash on touch down is the one exception, as it does not depend on a delegate.
        EXPECT_EQ(UIViewAnimation::log().size() > animations,
                  std::string(c.name) == "touch feedback")
            << "without a delegate an action neither flashes nor shows anything";
      }
    }
  }
}

// The grey flash: at once, then back to clear in 0.25 s after 0.5 s; the
// speed button's without options, none through the speed container.
TEST_F(PlayerControlsViewVisibilityTest, TouchFeedback) {
  struct Case {
    const char* name;
    std::function<void()> fire;
    std::optional<unsigned> options;  // none: no flash
  };
  auto delegate = std::make_shared<RecordingControlsDelegate>();
  // The delegate is needed for the speed button, which does not flash without one. Its recorded
  // lines are not read here, so its overlay pointer stays unset.
  overlay->setDelegate(delegate);
  // An option button flashes on touch down, the speed button on the completed tap. The container
  // reaches the same delegate operation without a flash.
  const Case cases[] = {
      {"option button",
       [&] { overlay->captionsBtn.lock()->sendActions(platform::UIControlEventTouchDown); }, 0x2},
      {"speed button", [&] { send(overlay->playbackRateBtn); }, 0},
      {"speed container", [&] { tapSpeedContainer(*overlay); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = UIViewAnimation::log().size();
    c.fire();
    const auto& log = UIViewAnimation::log();
    // A row without options must leave the log at its old length, and there is no entry to
    // examine.
    if (!c.options) {
      EXPECT_EQ(log.size(), before);
      continue;
    }
    // Exactly one new entry is required before the last one is read, so an older flash cannot pass
    // for this one.
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_EQ(log.back().kind, UIViewAnimation::Kind::animate);
    EXPECT_EQ(log.back().duration, 0.25);
    EXPECT_EQ(log.back().delay, 0.5);
    EXPECT_EQ(log.back().options, *c.options);
  }
  // The clock has not been moved, yet the background already reads clear: the animation's end
  // value is set on the view at once.
  EXPECT_EQ(overlay->captionsBtn.lock()->backgroundColor(), platform::UIColor::clear());
}

}  // namespace
}  // namespace orvu
