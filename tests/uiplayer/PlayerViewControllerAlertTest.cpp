/*
 * Checks the alerts the player screen puts over itself: their look and position, how they go away,
 * and what acknowledging one does to the screen. Most tests share a fixture that presents the
 * screen, shows an alert through showAlert and moves a manual clock, so timers and animations need
 * no real waiting. The last two tests build their own window and a fresh screen, because they need
 * control over what happens before the screen is presented.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvuFramework/UIPlayer/PlayerUIAlertController.hpp"
#include "OrvuFramework/UIPlayer/UIAlertDismissalTapGestureRecognizer.hpp"
#include "Platform/AVFoundation/AVAudioSession.hpp"
#include "Platform/UIKit/UINavigationController.hpp"
#include "Platform/UIKit/UINotificationFeedbackGenerator.hpp"
#include "Platform/UIKit/UIView.hpp"
#include "Platform/UIKit/UIViewControllerTransitionCoordinator.hpp"
#include "tests/uiplayer/PlayerScreenFixture.hpp"

namespace orvu::screentest {
namespace {

// The tap-outside recogniser on the alert's container, if any.
std::shared_ptr<UIAlertDismissalTapGestureRecognizer> tapOutside(
    const platform::UIAlertController& alert) {
  // The recogniser sits on the superview, not on the alert's own view, so it can be found only
  // once the alert is in a container. viewIfLoaded looks without forcing the view to load. Null
  // therefore means either no container yet or no such recogniser.
  auto container = alert.viewIfLoaded() ? alert.viewIfLoaded()->superview() : nullptr;
  if (!container) return nullptr;
  for (const auto& recognizer : container->gestureRecognizers()) {
    if (auto tap = std::dynamic_pointer_cast<UIAlertDismissalTapGestureRecognizer>(recognizer)) {
      return tap;
    }
  }
  return nullptr;
}

// Presents the shared screen before each test. The clock is declared first, so it exists before
// the window and screen and is destroyed after them.
class PlayerViewControllerAlerts : public ::testing::Test {
 protected:
  void SetUp() override { screen = presentScreen(key); }

  // Shows an alert and waits until it appeared.
  std::shared_ptr<PlayerUIAlertController> show(bool dismissible,
                                                std::optional<std::string> title = std::nullopt) {
    // The alert is read back as soon as showAlert returns, so errorAlertView must already hold the
    // new one by then; only its appearance is waited for.
    screen->showAlert(std::move(title), "Something happened", dismissible);
    auto alert = std::dynamic_pointer_cast<PlayerUIAlertController>(screen->errorAlertView());
    EXPECT_TRUE(alert);
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return alert->isAppeared(); }));
    return alert;
  }
  // Moving the clock is followed by a turn of the main queue, where the work that fell due gets
  // its chance to run. The condition is true from the start, so no particular state is waited for.
  void advance(double seconds) {
    clock.advance(seconds);
    testsupport::pumpMainUntil([] { return true; });
  }

  testsupport::ManualClock clock;
  KeyWindow key;
  std::shared_ptr<PlayerViewController> screen;
};

TEST_F(PlayerViewControllerAlerts, StyledWhiteOnTranslucentBlack) {
  auto alert = show(true);
  EXPECT_EQ(alert->position, AlertPosition::top);
  EXPECT_EQ(alert->animationDuration, 0.5);
  EXPECT_EQ(alert->autoDismissAfterTimeInterval, 5.0);
  const platform::UIColor white(1, 1, 1, 1);
  EXPECT_EQ(alert->attributedMessage(),
            (platform::NSAttributedString{"Something happened", std::nullopt, white}));
  // No title: nothing to colour.
  EXPECT_EQ(alert->attributedTitle(), std::nullopt);
  EXPECT_EQ(alert->view()->tintColor(), white);
  // The coloured card lies three levels below the alert's view, so a change to that nesting breaks
  // this lookup.
  auto card = alert->view()->subviews()[0]->subviews()[0]->subviews()[0];
  EXPECT_EQ(card->backgroundColor(), platform::UIColor(0, 0, 0, 0.8));
  // A dismissible alert gives no haptic feedback, unlike one that must be acknowledged.
  EXPECT_TRUE(platform::UINotificationFeedbackGenerator::occurred().empty());

  auto titled = show(true, "Title");
  EXPECT_EQ(titled->attributedTitle(),
            (platform::NSAttributedString{"Title", std::nullopt, white}));
}

// The offset is a quarter of the container's height, up for top and down for bottom: 800 / 4 =
// 200. The table also checks which view carries it: the alert's first subview when it has no
// action, the alert's own view when it has one.
TEST_F(PlayerViewControllerAlerts, PositionTable) {
  struct Case {
    AlertPosition position;
    bool withAction;
    double offset;
  };
  const Case cases[] = {
      {AlertPosition::top, false, -200},   {AlertPosition::center, false, 0},
      {AlertPosition::bottom, false, 200}, {AlertPosition::top, true, -200},
      {AlertPosition::bottom, true, 200},
  };
  for (const auto& c : cases) {
    // Position in the tens and withAction in the units, so a failure names its row.
    SCOPED_TRACE(static_cast<int>(c.position) * 10 + c.withAction);
    auto alert = show(true);
    if (c.withAction) {
      alert->addAction(
          std::make_shared<platform::UIAlertAction>("A", platform::UIAlertAction::Style::cancel));
    }
    // The expected offsets hold only for this height, so the row stops here if the container
    // differs.
    ASSERT_EQ(alert->view()->superview()->frame().size.height, 800);
    EXPECT_EQ(verticalOffset(*alert, c.position), c.offset);
    // Showing the alert has already moved it to the top. Without clearing both transforms, the old
    // offset could pass for the new one or spoil the check on the view that must stay still.
    alert->view()->setTransform({});
    alert->view()->subviews()[0]->setTransform({});
    applyPosition(*alert, c.position);
    auto moved = c.withAction ? alert->view() : alert->view()->subviews()[0];
    auto still = c.withAction ? alert->view()->subviews()[0] : alert->view();
    EXPECT_EQ(moved->transform(), platform::CGAffineTransform::makeTranslation(0, c.offset));
    EXPECT_TRUE(still->transform().isIdentity());
  }
}

// An alert that is not dismissible offers a single "OK" and has neither of the other ways out, the
// tap outside and the timer.
TEST_F(PlayerViewControllerAlerts, MustBeAcknowledged) {
  auto alert = show(false);
  ASSERT_EQ(alert->actions().size(), 1U);
  EXPECT_EQ(alert->actions()[0]->title(), "OK");
  EXPECT_EQ(alert->actions()[0]->style(), platform::UIAlertAction::Style::destructive);
  EXPECT_EQ(platform::UINotificationFeedbackGenerator::occurred(),
            std::vector{platform::UINotificationFeedbackGenerator::FeedbackType::error});
  EXPECT_EQ(tapOutside(*alert), nullptr);
  // Twice the 5 s after which a dismissible alert would have closed.
  advance(10);
  EXPECT_EQ(screen->presentedViewController(), alert);
}

TEST_F(PlayerViewControllerAlerts, TapOutsideAndTimerOnlyWhileOnTop) {
  // A tap outside closes it.
  auto tapped = show(true);
  auto tap = tapOutside(*tapped);
  ASSERT_TRUE(tap);
  EXPECT_TRUE(tap->fire(platform::UIGestureRecognizer::State::ended));
  // One second is longer than the 0.5 s animation but well short of the 5 s timer, so only the tap
  // can have closed the alert.
  advance(1);
  EXPECT_EQ(screen->presentedViewController(), nullptr);

  // The timer closes it after 5 s.
  auto timed = show(true);
  // The two steps stand on either side of the 5 s limit: still shown at 4.9 s, gone at 5.1 s.
  advance(4.9);
  EXPECT_EQ(screen->presentedViewController(), timed);
  advance(0.2);
  EXPECT_EQ(screen->presentedViewController(), nullptr);

  // Not while it presents something itself.
  auto covered = show(true);
  auto above = std::make_shared<platform::UIViewController>();
  // The timer comes due while the alert has a controller above it. Closing the alert then would
  // take that controller down too, so it has to stay.
  covered->present(above, false);
  advance(6);
  EXPECT_EQ(screen->presentedViewController(), covered);
}

TEST_F(PlayerViewControllerAlerts, ANewAlertReplacesTheShownOne) {
  // The first alert has no timer and no tap outside, so only the arrival of the second can have
  // removed it.
  auto first = show(false);
  auto second = show(true);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->presentingViewController(), nullptr);
  EXPECT_EQ(screen->presentedViewController(), second);
}

// The offset follows the container's height through a rotation: 800 / 4 gives -200 before, 400 / 4
// gives -100 after.
TEST_F(PlayerViewControllerAlerts, RotationKeepsTheRelativePosition) {
  auto alert = show(true);
  EXPECT_EQ(alert->view()->subviews()[0]->transform().ty, -200);
  auto coordinator = std::make_shared<platform::UIViewControllerTransitionCoordinator>(0.3);
  // The alert is told of the new size before the coordinator starts, so that it can add its own
  // work to the transition.
  alert->viewWillTransition({800, 400}, coordinator);
  coordinator->start();
  EXPECT_TRUE(testsupport::pumpMainUntil(
      [&] { return alert->view()->superview()->frame().size.width == 800; }));
  coordinator->finish();
  EXPECT_EQ(alert->view()->superview()->frame().size, (platform::CGSize{800, 400}));
  EXPECT_EQ(alert->view()->subviews()[0]->transform().ty, -100);
}

// The audio session refuses while the screen is made, before any window
// holds it. An alert the host shows meanwhile from its own controller stays;
// the viewer sees the screen's alert once the screen is shown, and it goes
// by itself.
TEST(PlayerViewControllerAudioSessionAlert, ShownWithTheScreenLeavingTheHostsAlert) {
  testsupport::ManualClock clock;
  KeyWindow key;
  auto hostAlert = platform::UIAlertController::make("Host", "The host's own",
                                                     platform::UIAlertController::Style::alert);
  key.root->present(hostAlert, false);
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return hostAlert->isAppeared(); }));
  const auto& session = platform::AVAudioSession::sharedInstance();
  // The failure has to be in place before make(), since it is met while the screen is being
  // created.
  session->setFailureForTesting(platform::AVAudioSession::Call::setActive,
                                platform::Error("NSOSStatusErrorDomain", 561017449, "refused"));
  auto screen = PlayerViewController::make();
  // Lifted again straight after creation, so later calls to the session do not fail and the alert
  // seen below stems from make() alone.
  session->resetForTesting();
  // Gives an alert queued during creation the chance to show itself wrongly, before checking that
  // the host's alert is untouched.
  testsupport::pumpMainUntil([] { return true; });
  EXPECT_EQ(key.root->presentedViewController(), hostAlert);
  EXPECT_TRUE(hostAlert->isAppeared());

  hostAlert->dismiss(false);
  // A controller presents one other at a time, so the host's alert must be gone before the root
  // can present the screen.
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return !key.root->presentedViewController(); }));
  presentScreen(key, screen);
  auto alert = screen->errorAlertView();
  EXPECT_EQ(alert->message(), "Video Airplay mode not supported on the device.");
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return alert->isAppeared(); }));
  EXPECT_EQ(screen->presentedViewController(), alert);
  // Just past the 5 s timer: this alert is dismissible and leaves without a tap.
  clock.advance(5.1);
  EXPECT_TRUE(testsupport::pumpMainUntil([&] { return !screen->presentedViewController(); }));
}

// What "OK" does depends on the host's answer and on how the screen is held. A host that answers
// true decides for itself and the screen stays; otherwise the screen is popped from its navigation
// stack or, when presented, dismissed.
TEST(PlayerViewControllerAlertOk, RouteTable) {
  enum class Place { hostAnswers, navigation, presented };
  for (auto place : {Place::hostAnswers, Place::navigation, Place::presented}) {
    SCOPED_TRACE(static_cast<int>(place));
    testsupport::ManualClock clock;
    KeyWindow key;
    // The set {"none"} matches no callback, so that host answers false and the screen has to close
    // itself.
    auto host = std::make_shared<RecordingHost>(place == Place::hostAnswers
                                                    ? std::set<std::string>{"didDismissAlert"}
                                                    : std::set<std::string>{"none"});
    auto screen = PlayerViewController::make();
    screen->delegate = host;
    std::shared_ptr<platform::UINavigationController> navigation;
    if (place == Place::navigation) {
      // The stand-in's navigation controller shows no child in a window, so
      // what "OK" runs is called directly.
      navigation = std::make_shared<platform::UINavigationController>();
      // A controller below the screen gives the pop somewhere to go: two on the stack before, one
      // after.
      navigation->pushViewController(std::make_shared<platform::UIViewController>(), false);
      navigation->pushViewController(screen, false);
      screen->acknowledgeAlert();
    } else {
      presentScreen(key, screen);
      screen->showAlert(std::nullopt, "Licence expired", false);
      auto alert = screen->errorAlertView();
      ASSERT_TRUE(testsupport::pumpMainUntil([&] { return alert->isAppeared(); }));
      // An alert shown with dismissible false has "OK" as its only action, hence index 0.
      alert->tapAction(0);
    }
    // Time for the alert's and the screen's dismissal to finish before the outcome is read.
    clock.advance(1);
    testsupport::pumpMainUntil([] { return true; });
    switch (place) {
      case Place::hostAnswers:
        EXPECT_EQ(host->calls, std::vector<std::string>{"didDismissAlert"});
        // Still presented by the root: the screen does not close itself once the host has
        // answered.
        EXPECT_EQ(screen->presentingViewController(), key.root);
        break;
      case Place::navigation:
        EXPECT_EQ(navigation->viewControllers().size(), 1U);
        break;
      case Place::presented:
        EXPECT_EQ(screen->presentingViewController(), nullptr);
        break;
    }
  }
}

}  // namespace
}  // namespace orvu::screentest
