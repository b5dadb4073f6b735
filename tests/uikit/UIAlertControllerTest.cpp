/*
 * Takes an alert from presentation in a window to the action handler that runs after its
 * dismissal, then checks its attributed texts and the record of haptic feedback. Time comes from a
 * manual clock, so the dismissal ends only when the test advances it.
 */
#include "Platform/UIKit/UIAlertController.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UIKit/UINotificationFeedbackGenerator.hpp"
#include "Platform/UIKit/UIView.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "tests/support/ManualClock.hpp"

namespace platform {
namespace {

TEST(UIAlertControllerTest, PresentedItSitsInAContainerWithAThreeLevelChain) {
  testsupport::ManualClock clock;
  auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {400, 800}});
  auto root = std::make_shared<UIViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();

  auto alert = UIAlertController::make(std::nullopt, "Message", UIAlertController::Style::alert);
  std::vector<std::string> log;
  alert->addAction(std::make_shared<UIAlertAction>(
      "OK", UIAlertAction::Style::destructive, [&](const UIAlertAction& action) {
        // The suffix records whether the alert was still presented when the handler ran, so "OK
        // gone" proves the order as well as the call.
        log.push_back(*action.title() + (alert->presentingViewController() ? " shown" : " gone"));
      }));
  root->present(alert, false);
  clock.advance(0);
  EXPECT_TRUE(root->isAppeared()) << "an alert leaves its presenter on screen";

  auto container = alert->view()->superview();
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->superview(), window);
  EXPECT_EQ(container->frame().height(), 800);
  // Goes down through first subviews, asking for three levels below the alert's view. The
  // assertion stops the walk before front() would be called on an empty list.
  auto level = alert->view();
  for (int depth = 0; depth < 3; ++depth) {
    ASSERT_FALSE(level->subviews().empty()) << depth;
    level = level->subviews().front();
  }

  alert->tapAction(1);  // no such action
  alert->tapAction(0);
  // The presenter lets go at once, while the handler and the removal from the window wait for the
  // transition time.
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_TRUE(log.empty()) << "the handler waits for the dismissal";
  clock.advance(UIViewController::kTransitionDuration);
  EXPECT_EQ(log, (std::vector<std::string>{"OK gone"}));
  EXPECT_EQ(alert->view()->window(), nullptr);
}

TEST(UIAlertControllerTest, TypedAttributedTextsAndHaptics) {
  auto alert = UIAlertController::make("Title", std::nullopt, UIAlertController::Style::alert);
  EXPECT_EQ(alert->attributedTitle(), std::nullopt);
  NSAttributedString white{"Title", std::nullopt, UIColor(1, 1, 1, 1)};
  alert->setAttributedTitle(white);
  EXPECT_EQ(alert->attributedTitle(), white);
  alert->setAttributedMessage(std::nullopt);
  EXPECT_EQ(alert->attributedMessage(), std::nullopt);

  UINotificationFeedbackGenerator().notificationOccurred(
      UINotificationFeedbackGenerator::FeedbackType::error);
  // The record is static and outlives the temporary generator; an exact match also needs that
  // nothing earlier in the process reported feedback.
  EXPECT_EQ(UINotificationFeedbackGenerator::occurred(),
            (std::vector{UINotificationFeedbackGenerator::FeedbackType::error}));
}

}  // namespace
}  // namespace platform
