#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/UIPlayer/SelectableOptionObject.hpp"
#include "Platform/UIKit/UITableViewDataSource.hpp"
#include "Platform/UIKit/UITableViewDelegate.hpp"
#include "Platform/UIKit/UIViewController.hpp"

namespace platform {
class Bundle;
class UIGestureRecognizer;
class UITableView;
class UIView;
}  // namespace platform

namespace orvu {

class OverlayGrabHandleView;
class OverlayInteractiveDismisser;

// How long after a choice its caller closes an option sheet, in seconds.
inline constexpr double kSheetDismissDelay = 0.2;

// The option sheet: a card at the bottom of the screen listing its caller's
// rows (never copied); a tap marks the tapped row as the only one and hands
// it to optionSelectionCompletion. The caller dismisses it after a choice;
// the viewer closes it by tapping beside the card or dragging its strip down.
// Made from its nib with instantiateFromNib(), held by a shared_ptr.
// Threading: main queue only.
class SelectableOptionsController : public platform::UIViewController,
                                    public platform::UITableViewDataSource,
                                    public platform::UITableViewDelegate {
 public:
  SelectableOptionsController(std::optional<std::string> nibName = std::nullopt,
                              std::shared_ptr<platform::Bundle> bundle = nullptr);

  std::vector<std::shared_ptr<SelectableOptionObject>> dataSource;
  std::function<void(const std::shared_ptr<SelectableOptionObject>&)> optionSelectionCompletion;

  const std::shared_ptr<OverlayGrabHandleView>& grabHandle() const { return grabHandle_; }
  // Made when the strip is installed.
  const std::shared_ptr<OverlayInteractiveDismisser>& interactiveDismisser() const {
    return interactiveDismisser_;
  }
  // Outlets, connected by the nib.
  std::shared_ptr<platform::UIView> dimmedView() const { return dimmedView_.lock(); }
  void setDimmedView(const std::shared_ptr<platform::UIView>& view);
  std::shared_ptr<platform::UITableView> tableView() const { return tableView_.lock(); }
  void setTableView(const std::shared_ptr<platform::UITableView>& table);

  virtual void setupCardLayout();
  virtual void setupGrabHandle();
  virtual void clearDropShadowBackground();

  // The tap beside the card closes the sheet.
  void didTapView(platform::UIGestureRecognizer& sender);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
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
  void select(std::size_t row, platform::UITableView* table);

  std::shared_ptr<OverlayGrabHandleView> grabHandle_;
  std::shared_ptr<OverlayInteractiveDismisser> interactiveDismisser_;
  std::weak_ptr<platform::UIView> dimmedView_;
  std::weak_ptr<platform::UITableView> tableView_;
};

// Registers the nib "SelectableOptionsController" in `bundle`: the root
// view, the dimmed backdrop over it and the table tied to its leading,
// trailing and bottom edges; it loads an option sheet of either kind.
void registerSelectableOptionsControllerNib(const std::shared_ptr<platform::Bundle>& bundle);

}  // namespace orvu
