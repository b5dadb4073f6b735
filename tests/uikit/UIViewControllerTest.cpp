/*
 * Follows view controllers through being shown, presented, dismissed, contained and popped, by
 * comparing the exact order of their callbacks. Controllers made by the fixture write into one
 * shared log, so the order between two of them is visible as well. The usual round is to act, read
 * and empty the log, advance the manual clock, then read again: the "will" callbacks come during
 * the call, while the "did" callbacks and completions of a presentation need the clock to move.
 * Other tests check the links between controllers, the refusal warnings and the main-thread check.
 */
#include "Platform/UIKit/UIViewController.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/MainThreadChecker.hpp"
#include "Platform/UIKit/UINavigationController.hpp"
#include "Platform/UIKit/UITabBarController.hpp"
#include "Platform/UIKit/UIView.hpp"
#include "Platform/UIKit/UIViewControllerTransitionCoordinator.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "tests/support/ManualClock.hpp"

namespace platform {
namespace {

using Log = std::vector<std::string>;

// Writes its life-cycle callbacks into a shared log, prefixed with its name.
class Recording : public UIViewController {
 public:
  Recording(std::string name, std::shared_ptr<Log> log)
      : name_(std::move(name)), log_(std::move(log)) {}

  void viewDidLoad() override { note("load"); }
  // A trailing "+" marks an animated callback, so the expected logs check the flag along with the
  // order.
  void viewWillAppear(bool animated) override { note(animated ? "willAppear+" : "willAppear"); }
  void viewDidAppear(bool animated) override { note(animated ? "didAppear+" : "didAppear"); }
  void viewWillDisappear(bool animated) override {
    note(animated ? "willDisappear+" : "willDisappear");
  }
  void viewDidDisappear(bool animated) override {
    note(animated ? "didDisappear+" : "didDisappear");
  }
  // Notes only whether there is a parent, not which one.
  void willMove(const std::shared_ptr<UIViewController>& parent) override {
    note(parent ? "willMoveTo" : "willMoveToNone");
  }
  void didMove(const std::shared_ptr<UIViewController>& parent) override {
    note(parent ? "didMoveTo" : "didMoveToNone");
  }
  void note(const std::string& what) { log_->push_back(name_ + "." + what); }

 private:
  std::string name_;
  std::shared_ptr<Log> log_;
};

class UIViewControllerTest : public ::testing::Test {
 protected:
  std::shared_ptr<Recording> make(const std::string& name) {
    return std::make_shared<Recording>(name, log);
  }
  // A root controller shown in a visible key window.
  std::shared_ptr<Recording> shownRoot() {
    // On a window that already shows a root, this replaces it, and the old root logs its
    // disappearance. Clearing the log last drops those entries and the new root's own, so a test
    // starts from an empty log.
    auto root = make("root");
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    log->clear();
    return root;
  }
  // Empties the log while reading it, so each expectation covers only what happened since the last
  // call.
  Log taken() { return std::exchange(*log, {}); }

  // Declared first, so the clock is in place before the window is made and goes away after it.
  testsupport::ManualClock clock;
  std::shared_ptr<Log> log = std::make_shared<Log>();
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect{{0, 0}, {400, 800}});
};

TEST_F(UIViewControllerTest, ARootAppearsWhenItsWindowIsShown) {
  auto root = make("root");
  window->setRootViewController(root);
  // Setting the root loads its view at once, even while the window is hidden; appearing waits for
  // the window to be shown.
  EXPECT_EQ(taken(), (Log{"root.load"}));
  window->makeKeyAndVisible();
  EXPECT_EQ(taken(), (Log{"root.willAppear", "root.didAppear"}));
  EXPECT_EQ(root->view()->window(), window);
  EXPECT_EQ(root->view()->frame(), window->bounds());
  // Showing a visible window again repeats no appearance callbacks.
  window->makeKeyAndVisible();
  EXPECT_TRUE(taken().empty());

  auto next = make("next");
  window->setRootViewController(next);
  // The old root has disappeared completely before the new one even loads its view.
  EXPECT_EQ(taken(), (Log{"root.willDisappear", "root.didDisappear", "next.load", "next.willAppear",
                          "next.didAppear"}));
  EXPECT_EQ(root->view()->window(), nullptr);
}

// Each case presents and dismisses once, with the log read at four points. Full screen makes the
// presenter disappear and return, so root has entries in all four; over full screen leaves it in
// place, so only "shown" is logged.
TEST_F(UIViewControllerTest, PresentationsAndDismissals) {
  struct Case {
    const char* what;
    UIModalPresentationStyle style;
    bool animated;
    bool dismissFromPresented;
    Log atOnce;    // after present(), before the clock moves
    Log atTheEnd;  // after the transition's duration
    Log dismissedAtOnce;
    Log dismissedAtTheEnd;
  };
  const Case cases[] = {
      {"full screen, animated, dismissed by the presenter",
       UIModalPresentationStyle::fullScreen,
       true,
       false,
       {"shown.load", "shown.willAppear+", "root.willDisappear+"},
       {"shown.didAppear+", "root.didDisappear+", "completion"},
       {"root.willAppear+", "shown.willDisappear+"},
       {"root.didAppear+", "shown.didDisappear+", "dismissed"}},
      {"over full screen keeps the presenter, dismissed by the presented",
       UIModalPresentationStyle::overFullScreen,
       true,
       true,
       {"shown.load", "shown.willAppear+"},
       {"shown.didAppear+", "completion"},
       {"shown.willDisappear+"},
       {"shown.didDisappear+", "dismissed"}},
      {"plain transitions end on the next turn",
       UIModalPresentationStyle::fullScreen,
       false,
       true,
       {"shown.load", "shown.willAppear", "root.willDisappear"},
       {"shown.didAppear", "root.didDisappear", "completion"},
       {"root.willAppear", "shown.willDisappear"},
       {"root.didAppear", "shown.didDisappear", "dismissed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto root = shownRoot();
    auto shown = make("shown");
    shown->setModalPresentationStyle(c.style);
    // A plain transition has no duration, yet its "did" callbacks still wait for the clock to be
    // advanced.
    const double duration = c.animated ? UIViewController::kTransitionDuration : 0;

    root->present(shown, c.animated, [this] { log->push_back("completion"); });
    EXPECT_EQ(root->presentedViewController(), shown);
    EXPECT_EQ(shown->presentingViewController(), root);
    EXPECT_EQ(shown->view()->window(), window);
    // The presented view hangs in a container inside the window, which is why the subview count is
    // checked after the dismissal.
    EXPECT_NE(shown->view()->superview(), window) << "sits in a container";
    EXPECT_EQ(taken(), c.atOnce);
    if (c.animated) {
      // Stops 0.01 short of the end, where nothing may have been logged; the next step covers the
      // rest. A plain transition gets only that next step.
      clock.advance(duration - 0.01);
      EXPECT_TRUE(log->empty());
    }
    clock.advance(0.01);
    EXPECT_EQ(taken(), c.atTheEnd);

    // Either end may dismiss, with the same result; the log differs by style and animation, not by
    // who asked.
    auto dismisser = c.dismissFromPresented ? std::static_pointer_cast<UIViewController>(shown)
                                            : std::static_pointer_cast<UIViewController>(root);
    dismisser->dismiss(c.animated, [this] { log->push_back("dismissed"); });
    // Both links are cut inside the call, before the transition has ended; the view leaves the
    // window only at the end.
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(shown->presentingViewController(), nullptr);
    EXPECT_EQ(taken(), c.dismissedAtOnce);
    clock.advance(duration);
    EXPECT_EQ(taken(), c.dismissedAtTheEnd);
    EXPECT_EQ(shown->view()->window(), nullptr);
    // The one subview left is the root's view.
    EXPECT_EQ(window->subviews().size(), 1u) << "the container is gone";
  }
}

TEST_F(UIViewControllerTest, RefusedPresentationsWarnAndDropTheirCompletion) {
  auto root = shownRoot();
  auto first = make("first");
  // This presentation has to be accepted and finished first, as it is what makes root refuse the
  // second attempt below.
  root->present(first, false);
  clock.advance(0);
  taken();

  auto outside = make("outside");  // in no window
  auto again = make("again");
  outside->present(again, true, [this] { log->push_back("completion"); });
  root->present(again, true, [this] { log->push_back("completion"); });
  // Moves the clock so that a completion which was merely postponed would show up in the log.
  clock.advance(1);
  EXPECT_TRUE(log->empty());
  EXPECT_EQ(outside->presentedViewController(), nullptr);
  EXPECT_EQ(root->presentedViewController(), first);
  EXPECT_EQ(again->presentingViewController(), nullptr);

  // The warnings come in the order of the attempts, one for each. The count is exact, so no
  // earlier warning may be in the list.
  const auto warnings = UIViewController::presentationWarnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("whose view is not in the window hierarchy"), std::string::npos);
  EXPECT_NE(warnings[1].find("which is already presenting"), std::string::npos);
}

TEST_F(UIViewControllerTest, DismissingTakesWhatThePresentedPresentsAlong) {
  auto root = shownRoot();
  auto middle = make("middle");
  auto top = make("top");
  // Each presentation is completed by advance(0) before the next one starts, so top is presented
  // from a middle that is already settled.
  root->present(middle, false);
  clock.advance(0);
  middle->present(top, false);
  clock.advance(0);
  taken();

  // Only middle's departure takes the transition's time. What it presents loses its links and its
  // window at once, without an animation of its own.
  root->dismiss(true);
  EXPECT_EQ(middle->presentedViewController(), nullptr);
  EXPECT_EQ(top->presentingViewController(), nullptr);
  EXPECT_EQ(top->view()->window(), nullptr);
  clock.advance(UIViewController::kTransitionDuration);
  EXPECT_EQ(middle->view()->window(), nullptr);
  EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(UIViewControllerTest, TheCoordinatorRunsAlongsideAtTheStartAndCompletesAtTheEnd) {
  auto root = shownRoot();
  auto shown = make("shown");
  root->present(shown, true);
  // The coordinator exists only while the transition runs, so it is fetched right after present().
  // Both ends answer with the same one.
  auto coordinator = root->transitionCoordinator();
  ASSERT_NE(coordinator, nullptr);
  EXPECT_EQ(shown->transitionCoordinator(), coordinator);
  EXPECT_DOUBLE_EQ(coordinator->transitionDuration(), UIViewController::kTransitionDuration);
  coordinator->animateAlongsideTransition([this] { log->push_back("alongside"); },
                                          [this] { log->push_back("done"); });
  taken();
  // The alongside block does not run when it is added but on the next turn, which advance(0)
  // provides.
  clock.advance(0);
  EXPECT_EQ(taken(), (Log{"alongside"}));
  clock.advance(UIViewController::kTransitionDuration);
  // The coordinator's completion comes before the "did" callbacks.
  EXPECT_EQ(taken(), (Log{"done", "shown.didAppear+", "root.didDisappear+"}));
  EXPECT_EQ(root->transitionCoordinator(), nullptr);
  // A coordinator kept past its transition takes no more work and returns false.
  EXPECT_FALSE(coordinator->animateAlongsideTransition(nullptr, nullptr));
}

TEST_F(UIViewControllerTest, ContainmentSendsItsMoves) {
  auto parent = make("parent");
  auto child = make("child");
  // Each move has one half sent by the container and one by the caller. addChild() sends willMove
  // and the caller didMove; for removal the caller sends willMove(nullptr) and removeFromParent()
  // sends didMove. Skipping or doubling a half would change the log below.
  parent->addChild(child);
  child->didMove(parent);
  EXPECT_EQ(child->parent(), parent);
  child->willMove(nullptr);
  child->removeFromParent();
  EXPECT_EQ(taken(), (Log{"child.willMoveTo", "child.didMoveTo", "child.willMoveToNone",
                          "child.didMoveToNone"}));
  EXPECT_TRUE(parent->children().empty());

  // Children follow their parent's appearance.
  parent->addChild(child);
  window->setRootViewController(parent);
  window->makeKeyAndVisible();
  taken();
  // Within each phase the parent is told before its child, and both "will" callbacks come before
  // the first "did".
  window->setRootViewController(nullptr);
  EXPECT_EQ(taken(), (Log{"parent.willDisappear", "child.willDisappear", "parent.didDisappear",
                          "child.didDisappear"}));
}

TEST_F(UIViewControllerTest, NavigationPopsAndTabsSelect) {
  auto navigation = std::make_shared<UINavigationController>();
  auto first = make("first");
  auto second = make("second");
  navigation->pushViewController(first, false);
  EXPECT_EQ(navigation->popViewController(false), nullptr) << "the last one stays";
  navigation->pushViewController(second, true);
  EXPECT_EQ(second->navigationController(), navigation);
  EXPECT_EQ(navigation->popViewController(true), second);
  EXPECT_EQ(navigation->topViewController(), first);
  // Popping also ends the containment, so the controller could be used elsewhere.
  EXPECT_EQ(second->parent(), nullptr);

  auto tabs = std::make_shared<UITabBarController>();
  auto a = make("a");
  auto b = make("b");
  tabs->setViewControllers({a, b});
  EXPECT_EQ(tabs->selectedViewController(), a);
  tabs->setSelectedViewController(b);
  EXPECT_EQ(tabs->selectedViewController(), b);
  // A controller that is not a tab leaves the selection as it was.
  tabs->setSelectedViewController(first);
  EXPECT_EQ(tabs->selectedViewController(), b) << "not one of its children";
  EXPECT_EQ(b->tabBarController(), tabs);
}

TEST_F(UIViewControllerTest, TheViewLoadsOnceAndTheBaseAnswerStaysReadable) {
  class Overriding : public Recording {
   public:
    using Recording::Recording;
    // Stays false until ready is set, even once the view is loaded. view() must not rely on this
    // answer to decide about loading, or its second call would load again; the single "c.load"
    // below shows that.
    bool isViewLoaded() const override { return UIViewController::isViewLoaded() && ready; }
    bool ready = false;
  };
  auto controller = std::make_shared<Overriding>("c", log);
  EXPECT_FALSE(controller->isViewLoaded());
  auto view = controller->view();
  EXPECT_EQ(controller->view(), view);
  EXPECT_EQ(taken(), (Log{"c.load"}));
  EXPECT_FALSE(controller->isViewLoaded());
  // The qualified call skips the override and gives the base's own state.
  EXPECT_TRUE(controller->UIViewController::isViewLoaded());
}

TEST_F(UIViewControllerTest, SettersOffTheMainThreadFailTheCheck) {
  std::vector<std::string> violations;
  // The handler refers to a local vector, so it has to be removed before the test returns.
  MainThreadChecker::setViolationHandler(
      [&](const std::string& member) { violations.push_back(member); });
  auto controller = make("c");
  // Joined at once, so the vector is read only after the other thread has finished writing.
  std::thread([&] {
    controller->setModalPresentationStyle(UIModalPresentationStyle::formSheet);
  }).join();
  MainThreadChecker::setViolationHandler(nullptr);
  EXPECT_EQ(violations, (std::vector<std::string>{"UIViewController.modalPresentationStyle"}));
}

}  // namespace
}  // namespace platform
