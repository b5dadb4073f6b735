/*
 * Checks that UI members called off the main thread are reported by name, and that the same calls
 * on the main thread are not. A table pairs each expected name with a call, which runs first on a
 * short-lived thread and then on the test's own while a handler collects the reports. With no
 * handler the outcome depends on the build: under NDEBUG a warning goes to stderr and the change
 * still takes effect, otherwise the process dies naming the member.
 */
#include "Platform/UIKit/MainThreadChecker.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/UIKit/UIActivityIndicatorView.hpp"
#include "Platform/UIKit/UIButton.hpp"
#include "Platform/UIKit/UIStackView.hpp"

namespace platform {
namespace {

// The handler captures `this`, so the object must outlive each thread that may report; the
// destructor clears the handler before the members go.
struct Violations {
  std::mutex mutex;
  std::vector<std::string> members;

  Violations() {
    MainThreadChecker::setViolationHandler([this](const std::string& member) {
      std::lock_guard lock(mutex);
      members.push_back(member);
    });
  }
  ~Violations() { MainThreadChecker::setViolationHandler(nullptr); }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    // Leaves the list empty, so the next check sees only the reports of its own call.
    return std::exchange(members, {});
  }
};

struct Touch {
  const char* member;
  std::function<void()> act;
};

// The entries share their views and must run in this order: removeFromSuperview has a superview to
// leave only because addSubview ran before it.
std::vector<Touch> touches() {
  auto view = std::make_shared<UIView>();
  auto other = std::make_shared<UIView>();
  auto button = std::make_shared<UIButton>();
  auto label = std::make_shared<UILabel>();
  auto indicator = std::make_shared<UIActivityIndicatorView>();
  auto stack = std::make_shared<UIStackView>();
  return {
      {"UIView.frame", [=] { view->setFrame({}); }},
      {"UIView.isHidden", [=] { view->setHidden(true); }},
      {"UIView.alpha", [=] { view->setAlpha(0); }},
      {"UIView.backgroundColor", [=] { view->setBackgroundColor(std::nullopt); }},
      {"UIView.transform", [=] { view->setTransform({}); }},
      {"UIView.isUserInteractionEnabled", [=] { view->setUserInteractionEnabled(false); }},
      {"UIView.addSubview", [=] { view->addSubview(other); }},
      {"UIView.removeFromSuperview", [=] { other->removeFromSuperview(); }},
      {"UIView.layoutIfNeeded", [=] { view->layoutIfNeeded(); }},
      {"UIControl.isEnabled", [=] { button->setEnabled(false); }},
      {"UIControl.sendActions", [=] { button->sendActions(UIControlEventTouchUpInside); }},
      {"UIButton.setTitle", [=] { button->setTitle("x", UIControlStateNormal); }},
      {"UILabel.text", [=] { label->setText("x"); }},
      {"UIActivityIndicatorView.startAnimating", [=] { indicator->startAnimating(); }},
      {"UIStackView.spacing", [=] { stack->setSpacing(4); }},
  };
}

TEST(MainThreadCheckerTest, AViewTouchedOffTheMainThreadFailsTheCheck) {
  Violations violations;
  for (const Touch& touch : touches()) {
    // Joining at once keeps the calls from overlapping, and all of this thread's reports are in
    // before take().
    std::thread(touch.act).join();
    auto seen = violations.take();
    ASSERT_FALSE(seen.empty()) << touch.member;
    EXPECT_EQ(seen.front(), touch.member);

    touch.act();  // on the main thread
    EXPECT_EQ(violations.take(), std::vector<std::string>{}) << touch.member;
  }
}

#ifdef NDEBUG
TEST(MainThreadCheckerTest, WithoutAHandlerAViolationIsOnlyAWarningInARelease) {
  auto view = std::make_shared<UIView>();
  testing::internal::CaptureStderr();
  std::thread([&] { view->setHidden(true); }).join();
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "warning: UI member UIView.isHidden used off the main thread"),
            std::string::npos);
  EXPECT_TRUE(view->isHidden());
}
#else
TEST(MainThreadCheckerDeathTest, WithoutAHandlerAViolationAbortsWithItsMember) {
  auto view = std::make_shared<UIView>();
  // The thread starts inside the death statement, so it runs in the child process that is expected
  // to die.
  EXPECT_DEATH(std::thread([&] { view->setHidden(true); }).join(),
               "UIView.isHidden used off the main thread");
}
#endif

}  // namespace
}  // namespace platform
