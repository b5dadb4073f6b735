/*
 * Exercises the UIKit helpers that turn the device, find the key window and its topmost alert,
 * dismiss a controller after a delay, and load cells and controllers from nibs. Much of what they
 * touch is process-wide: the shared application and device, the system version, the registered
 * nibs and the fatal error handler. The tests that vary the system version therefore relaunch
 * before each pass, and those that register a nib or handler clear it at their end. Where
 * presentation or delay matters, a manual clock decides when the pending work runs.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "OrvuFramework/Core/FatalError.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIApplicationExtension.hpp"
#include "OrvuFramework/UIPlayer/Utils/UITableViewExtension.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIViewControllerExtension.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIDevice.hpp"
#include "Platform/UIKit/UIScene.hpp"
#include "Platform/UIKit/UITabBarController.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "tests/support/ManualClock.hpp"

namespace orvu {
namespace {

using namespace platform;

// A controller whose supported orientations a test can choose. Its bare class name also serves as
// the nib name in the last test, so renaming it means changing the strings there.
class Screen : public UIViewController {
 public:
  explicit Screen(UIInterfaceOrientationMask mask = UIInterfaceOrientationMaskAllButUpsideDown)
      : mask_(mask) {}
  // The mask is not set in this list, so it keeps the initializer given at its declaration.
  Screen(std::optional<std::string> nib, std::shared_ptr<Bundle> bundle)
      : UIViewController(std::move(nib), std::move(bundle)) {}
  UIInterfaceOrientationMask supportedInterfaceOrientations() const override { return mask_; }

 private:
  UIInterfaceOrientationMask mask_ = UIInterfaceOrientationMaskAllButUpsideDown;
};

// A key window in a foreground-active window scene.
struct KeyWindow {
  std::shared_ptr<UIWindowScene> scene = std::make_shared<UIWindowScene>();
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect{{0, 0}, {400, 800}});

  // From 13 on the window is looked up through its scene, so it has to be attached to a connected
  // scene as well as made key. The activation state is left alone, because a new scene already
  // counts as foreground-active.
  KeyWindow() {
    UIApplication::shared().connectScene(scene);
    window->setWindowScene(scene);
    window->makeKeyAndVisible();
  }
};

TEST(UIHelpersTest, RotationTurnsTowardsWhatTheControllerSupports) {
  constexpr auto portraitOnly = UIInterfaceOrientationMaskPortrait;
  constexpr auto upsideDownOnly = UIInterfaceOrientationMaskPortraitUpsideDown;
  constexpr auto landscape = UIInterfaceOrientationMaskLandscape;
  constexpr auto rightOnly = UIInterfaceOrientationMaskLandscapeRight;
  struct Case {
    const char* what;
    int osMajor;
    UIInterfaceOrientation scene;  // the key window scene's orientation
    // Mostly set opposite to the scene's orientation, so the result shows which of the two was
    // read. With a portrait scene, a landscape status bar and no scene on the window,
    // portrait-only support gives {1}; reading the scene would have given no request.
    std::optional<UIInterfaceOrientation> statusBar;
    bool keyWindowHasScene;
    UIInterfaceOrientationMask supported;
    bool child;
    // The values asked of the device, in order, and empty when no turn is made. Upside-down
    // support alone still asks for 1, and 3 needs both landscape sides in the mask.
    std::vector<int> requests;
  };
  const auto L = UIInterfaceOrientation::landscapeLeft;
  const auto P = UIInterfaceOrientation::portrait;
  const auto U = UIInterfaceOrientation::unknown;
  const Case cases[] = {
      {"landscape screen, portrait supported", 26, L, P, true, portraitOnly, false, {1}},
      {"landscape screen, upside-down supported", 26, L, P, true, upsideDownOnly, false, {1}},
      {"landscape screen, landscape only", 26, L, P, true, landscape, false, {}},
      {"portrait screen, both landscape sides", 26, P, L, true, landscape, false, {3}},
      {"portrait screen, landscape right only", 26, P, L, true, rightOnly, false, {}},
      {"a child is never turned", 26, L, L, true, portraitOnly, true, {}},
      {"orientation unknown", 26, U, U, true, portraitOnly, false, {}},
      {"no scene: the status bar answers", 26, P, L, false, portraitOnly, false, {1}},
      {"no scene and no status bar", 26, L, std::nullopt, false, portraitOnly, false, {}},
      {"before 13 the status bar answers", 12, P, L, true, portraitOnly, false, {1}},
      {"before 13, portrait status bar", 12, L, P, true, landscape, false, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The requests are compared as a whole list, so one carried over from an earlier case would
    // make this one fail.
    Launch::relaunchForTesting();
    ProcessInfo::setOperatingSystemVersion({c.osMajor, 0, 0});
    KeyWindow key;
    // The scene stays connected and still gets its orientation below; it is just no longer the key
    // window's scene.
    if (!c.keyWindowHasScene) key.window->setWindowScene(nullptr);
    key.scene->setInterfaceOrientation(c.scene);
    UIApplication::shared().setStatusBarOrientation(c.statusBar);
    auto screen = std::make_shared<Screen>(c.supported);
    auto parent = std::make_shared<UIViewController>();
    // Apart from its parent, this screen matches the first case, which does turn, so the parent
    // alone accounts for the empty list.
    if (c.child) parent->addChild(screen);
    rotateToSupportedOrientation(*screen);
    EXPECT_EQ(UIDevice::current()->orientationRequests(), c.requests);
  }
}

TEST(UIHelpersTest, KeyWindowAndTopMostAlert) {
  for (int osMajor : {12, 26}) {
    SCOPED_TRACE(osMajor);
    Launch::relaunchForTesting();
    testsupport::ManualClock clock;
    ProcessInfo::setOperatingSystemVersion({osMajor, 0, 0});
    EXPECT_EQ(currentKeyWindow(), nullptr);
    EXPECT_EQ(topMostAlertController(), nullptr);

    KeyWindow key;
    auto other = std::make_shared<UIWindow>();
    // It shares the active scene but is never made key, so taking the scene's first or last window
    // would not be enough.
    other->setWindowScene(key.scene);  // not key
    EXPECT_EQ(currentKeyWindow(), key.window);
    EXPECT_EQ(topMostAlertController(), nullptr) << "no root controller";

    auto tabs = std::make_shared<UITabBarController>();
    auto first = std::make_shared<UIViewController>();
    auto second = std::make_shared<UIViewController>();
    tabs->setViewControllers({first, second});
    key.window->setRootViewController(tabs);
    // UIKit presents only from a controller whose view is in a window, so the second tab's view is
    // put into the tree by hand.
    tabs->view()->addSubview(second->view());
    tabs->setSelectedViewController(second);
    auto alert = UIAlertController::make("t", "m", UIAlertController::Style::alert);
    second->present(alert, false);
    // No time passes, but advancing runs the work already due, so the alert is in place before the
    // lookup.
    clock.advance(0);
    EXPECT_EQ(topMostAlertController(), alert) << "found through the selected tab";

    auto sheet = std::make_shared<UIViewController>();
    alert->present(sheet, false);
    clock.advance(0);
    // The search goes to the very top of the presentation chain and answers only if an alert is
    // there; it does not fall back to the alert underneath.
    EXPECT_EQ(topMostAlertController(), nullptr) << "something covers the alert";
  }
  // From 13 on, only a foreground-active window scene counts.
  Launch::relaunchForTesting();
  KeyWindow key;
  // The window stays key throughout, so the scene's state alone makes it vanish and come back.
  key.scene->setActivationState(UISceneActivationState::background);
  EXPECT_EQ(currentKeyWindow(), nullptr);
  key.scene->setActivationState(UISceneActivationState::foregroundActive);
  EXPECT_EQ(currentKeyWindow(), key.window);
}

TEST(UIHelpersTest, ADelayedDismissalOfAReleasedControllerDoesNothing) {
  testsupport::ManualClock clock;
  KeyWindow key;
  auto root = std::make_shared<UIViewController>();
  key.window->setRootViewController(root);
  std::vector<std::string> log;

  auto kept = std::make_shared<UIViewController>();
  root->present(kept, false);
  clock.advance(0);
  dismiss(kept, 0.2, false, [&] { log.push_back("kept"); });
  // Stops just short of the 0.2 s delay to show that nothing is dismissed early; the next 0.01 s
  // reaches it exactly.
  clock.advance(0.19);
  EXPECT_EQ(root->presentedViewController(), kept);
  clock.advance(0.01);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"kept"}));

  auto released = std::make_shared<UIViewController>();
  dismiss(released, 0.2, true, [&] { log.push_back("released"); });
  // Drops the test's only reference while the dismissal is still pending. If the helper kept the
  // controller alive, the closure would run within the next second and add "released" to the log.
  released.reset();
  clock.advance(1);
  EXPECT_EQ(log, (std::vector<std::string>{"kept"}));
}

class OptionCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
};
class NeverRegisteredCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
};

TEST(UIHelpersTest, CellsRegisterAndDequeueByTheirClassName) {
  // The builder returns the nib's top-level objects, here a single cell. The nib name is the class
  // name, and the reuse identifier is that name followed by Identifier.
  UINib::registerNib("OptionCell", nullptr, [](NSObject*) {
    return std::vector<std::shared_ptr<NSObject>>{std::make_shared<OptionCell>()};
  });
  UITableView table;
  register_<OptionCell>(table);
  auto cell = dequeueReusableCell<OptionCell>(table, {0, 0});
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->reuseIdentifier(), "OptionCellIdentifier");

  // Throwing turns the fatal error into something the test can catch, and leaves the dequeue
  // before it has to return a cell.
  setFatalErrorHandler([](const std::string& message, const std::string&, int) {
    throw std::runtime_error(message);
  });
  try {
    dequeueReusableCell<NeverRegisteredCell>(table, {0, 1});
    ADD_FAILURE() << "dequeued a cell never registered";
  } catch (const std::runtime_error& stop) {
    EXPECT_STREQ(stop.what(),
                 "Could not dequeue cell with identifier: NeverRegisteredCellIdentifier");
  }
  // The handler and the nib outlive this test, so both are cleared; otherwise a fatal error in a
  // later test would throw from here.
  setFatalErrorHandler(nullptr);
  UINib::registerNib("OptionCell", nullptr, nullptr);
}

TEST(UIHelpersTest, AControllerFromItsNib) {
  // The owner is the controller being loaded, and the builder hands it the view as a nib's view
  // outlet would. The odd 1 by 2 size lets the check below recognise that view.
  UINib::registerNib("Screen", nullptr, [](NSObject* owner) {
    auto view = std::make_shared<UIView>(CGRect{{0, 0}, {1, 2}});
    dynamic_cast<UIViewController*>(owner)->setView(view);
    return std::vector<std::shared_ptr<NSObject>>{view};
  });
  auto screen = instantiateFromNib<Screen>();
  // The name has no namespace in it, although the class sits inside orvu and an unnamed one.
  EXPECT_EQ(screen->nibName(), "Screen");
  EXPECT_EQ(screen->view()->frame().size, (CGSize{1, 2}));
  UINib::registerNib("Screen", nullptr, nullptr);
}

}  // namespace
}  // namespace orvu
