// A presenter in a key window on the manual clock, to show an option sheet
// and follow it until it is gone.

#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "OrvuFramework/UIPlayer/CollapseInSettingsController.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionsController.hpp"
#include "OrvuFramework/UIPlayer/SelfSizingTableView.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIScene.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/support/ViewerGestures.hpp"

namespace sheettest {

// A player screen with its own orientation answers, for the sheets that
// follow the screen that presents them.
class OrientedPlayer : public orvu::OrvuPlayerViewController {
 public:
  explicit OrientedPlayer(
      platform::UIInterfaceOrientationMask mask = platform::UIInterfaceOrientationMaskPortrait)
      : mask_(mask) {}
  platform::UIInterfaceOrientationMask supportedInterfaceOrientations() const override {
    return mask_;
  }
  platform::UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
    return platform::UIInterfaceOrientation::landscapeRight;
  }

 private:
  platform::UIInterfaceOrientationMask mask_;
};

// The viewer taps the settings sheet's row of `entry`; false when the sheet
// has no such row.
inline bool tapEntry(const orvu::CollapseInSettingsController& sheet,
                     orvu::Meta_CollapseSettings entry) {
  for (std::size_t row = 0; row < sheet.dataSource.size(); ++row)
    if (sheet.dataSource[row].option == entry) return testsupport::tapRow(sheet.tableView(), row);
  return false;
}

struct SheetStage {
  testsupport::ManualClock clock;
  std::shared_ptr<platform::UIWindowScene> scene = std::make_shared<platform::UIWindowScene>();
  std::shared_ptr<platform::UIWindow> window =
      std::make_shared<platform::UIWindow>(platform::CGRect{{0, 0}, {400, 800}});
  std::shared_ptr<platform::UIViewController> presenter =
      std::make_shared<platform::UIViewController>();

  SheetStage() {
    platform::UIApplication::shared().connectScene(scene);
    window->setWindowScene(scene);
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
  }
  // The sheet the presenter shows, once its animated presentation ended.
  std::shared_ptr<orvu::SelectableOptionsController> sheet() {
    auto shown = std::dynamic_pointer_cast<orvu::SelectableOptionsController>(
        presenter->presentedViewController());
    if (!shown) return nullptr;
    clock.advance(platform::UIViewController::kTransitionDuration);
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return shown->isAppeared(); }));
    return shown;
  }
  // Runs the main queue after `seconds` on the clock.
  void after(double seconds) {
    clock.advance(seconds);
    testsupport::pumpMain();
  }
  // The sheet is shown until 0.2 s after a pick, then closes, animated.
  void expectClosesAfterAFifthOfASecond() {
    after(0.19);
    EXPECT_TRUE(presenter->presentedViewController()) << "closed too early";
    after(0.01 + platform::UIViewController::kTransitionDuration);
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return !presenter->presentedViewController(); }));
  }
};

}  // namespace sheettest
