#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "OrvuFramework/UIPlayer/CollapseInSettingsItem.hpp"
#include "Platform/UIKit/UITableViewDataSource.hpp"
#include "Platform/UIKit/UITableViewDelegate.hpp"
#include "Platform/UIKit/UIViewController.hpp"

namespace platform {
class UIGestureRecognizer;
class UIView;
}  // namespace platform

namespace orvu {

class OverlayGrabHandleView;
class OverlayInteractiveDismisser;
class SelfSizingTableView;

// The settings sheet: a card at the bottom of the screen, built in code, with
// one row per collapsed setting (icon, title, current value, chevron). A tap
// hands the row's setting to optionSelectionCompletion; the caller closes the
// sheet. The viewer closes it by tapping beside the card or dragging its
// strip down. Held by a shared_ptr.
// Threading: main queue only.
class CollapseInSettingsController : public platform::UIViewController,
                                     public platform::UITableViewDataSource,
                                     public platform::UITableViewDelegate {
 public:
  CollapseInSettingsController();

  std::vector<CollapseInSettingsItem> dataSource;
  std::function<void(Meta_CollapseSettings)> optionSelectionCompletion;
  std::function<std::vector<CollapseInSettingsItem>()> dataSourceProvider;

  const std::shared_ptr<platform::UIView>& dimmedView() const { return dimmedView_; }
  const std::shared_ptr<SelfSizingTableView>& tableView() const { return tableView_; }
  const std::shared_ptr<platform::UIView>& cardContainer() const { return cardContainer_; }
  const std::shared_ptr<OverlayGrabHandleView>& grabHandle() const { return grabHandle_; }
  // Made with the card.
  const std::shared_ptr<OverlayInteractiveDismisser>& interactiveDismisser() const {
    return interactiveDismisser_;
  }

  // The items anew from the provider, shown at once; only with a provider
  // and a loaded view.
  virtual void reloadDataSource();
  virtual void clearDropShadowBackground();
  virtual void setupDimmedView();
  virtual void setupCardContainer();

  // The tap beside the card closes the sheet; no setting is chosen.
  void didTapDimmed(platform::UIGestureRecognizer& sender);

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  // Runs `completion` once the sheet is gone, then turns a presenting player
  // screen back to an orientation it supports.
  void dismiss(bool animated, std::function<void()> completion = nullptr) override;
  platform::UIModalPresentationStyle modalPresentationStyle() const override;
  // The presenter's, else the shared player screen's.
  platform::UIInterfaceOrientationMask supportedInterfaceOrientations() const override;
  platform::UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
  bool shouldAutorotate() const override { return false; }

  int numberOfRowsInSection(platform::UITableView& tableView, int section) override;
  std::shared_ptr<platform::UITableViewCell> cellForRowAt(platform::UITableView& tableView,
                                                          platform::IndexPath indexPath) override;
  bool didSelectRowAt(platform::UITableView& tableView, platform::IndexPath indexPath) override;

 private:
  std::shared_ptr<platform::UIView> dimmedView_;
  std::shared_ptr<SelfSizingTableView> tableView_;
  std::shared_ptr<platform::UIView> cardContainer_;
  std::shared_ptr<OverlayGrabHandleView> grabHandle_;
  std::shared_ptr<OverlayInteractiveDismisser> interactiveDismisser_;
};

}  // namespace orvu
