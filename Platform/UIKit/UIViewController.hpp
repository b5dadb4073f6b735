#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/NSObject.hpp"
#include "Platform/UIKit/CGGeometry.hpp"
#include "Platform/UIKit/UIInterfaceOrientation.hpp"

namespace platform {

class Bundle;
class UINavigationController;
class UITabBarController;
class UIView;
class UIViewControllerTransitionCoordinator;

// The platform's raw values.
enum class UIModalPresentationStyle {
  automatic = -2,
  none = -1,
  fullScreen = 0,
  pageSheet = 1,
  formSheet = 2,
  currentContext = 3,
  custom = 4,
  overFullScreen = 5,
  overCurrentContext = 6,
  popover = 7,
};

enum class UIModalTransitionStyle {
  coverVertical = 0,
  flipHorizontal = 1,
  crossDissolve = 2,
  partialCurl = 3,
};

// A screen's controller: its view, containment, presentation and the
// life-cycle callbacks the platform sends. It records, it does not render.
//
// Presenting and dismissing change the links at once; an animated transition
// then takes kTransitionDuration on the clock (a plain one ends on the next
// main-queue turn), after which the appearance callbacks end and the
// completion runs. A presentation is refused, with a recorded warning and
// without its completion, when the presenter's view is in no window or the
// presenter already presents a controller. The presented view goes into a
// container view of the presenter's window; the presenter keeps its view in
// the window, and it disappears (callbacks only) unless the presented style
// is one of the "over" styles.
//
// Threading: main thread only; the setters check it.
class UIViewController : public NSObject, public std::enable_shared_from_this<UIViewController> {
 public:
  static constexpr double kTransitionDuration = 0.35;

  UIViewController();
  // The view comes from the nib of that name in `bundle` (the main bundle
  // when none); without a name, loadView() makes a plain view.
  UIViewController(std::optional<std::string> nibName, std::shared_ptr<Bundle> bundle);
  UIViewController(const UIViewController&) = delete;
  UIViewController& operator=(const UIViewController&) = delete;
  virtual ~UIViewController();

  const std::optional<std::string>& nibName() const { return nibName_; }
  std::shared_ptr<Bundle> nibBundle() const { return nibBundle_; }

  // The view, loaded on first use: loadView(), then viewDidLoad().
  std::shared_ptr<UIView> view();
  std::shared_ptr<UIView> viewIfLoaded() const { return view_; }
  void setView(std::shared_ptr<UIView> view);
  // Overridable; UIViewController::isViewLoaded() is the platform's own
  // answer (whether the view exists).
  virtual bool isViewLoaded() const { return view_ != nullptr; }
  void loadViewIfNeeded();

  // Containment. addChild() sends willMove(toParent: this) first;
  // removeFromParent() sends didMove(toParent: none) last.
  std::shared_ptr<UIViewController> parent() const { return parent_.lock(); }
  const std::vector<std::shared_ptr<UIViewController>>& children() const { return children_; }
  void addChild(const std::shared_ptr<UIViewController>& child);
  void removeFromParent();
  virtual void willMove(const std::shared_ptr<UIViewController>& parent) { (void)parent; }
  virtual void didMove(const std::shared_ptr<UIViewController>& parent) { (void)parent; }
  // The nearest container of that kind among the parents.
  std::shared_ptr<UINavigationController> navigationController() const;
  std::shared_ptr<UITabBarController> tabBarController() const;

  // Presentation.
  void present(const std::shared_ptr<UIViewController>& controller, bool animated,
               std::function<void()> completion = nullptr);
  // Dismisses what this controller presents (with all it presents in turn),
  // or, when it presents nothing, this controller from its presenter.
  virtual void dismiss(bool animated, std::function<void()> completion = nullptr);
  std::shared_ptr<UIViewController> presentingViewController() const { return presenting_.lock(); }
  std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
  // The running transition this controller takes part in, if any.
  std::shared_ptr<UIViewControllerTransitionCoordinator> transitionCoordinator() const;
  // What refused presentations printed, oldest first (per launch).
  static std::vector<std::string> presentationWarnings();

  virtual UIModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
  virtual void setModalPresentationStyle(UIModalPresentationStyle style);
  virtual UIModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
  virtual void setModalTransitionStyle(UIModalTransitionStyle style);
  bool isModalInPresentation() const { return modalInPresentation_; }
  void setModalInPresentation(bool modal);
  bool definesPresentationContext() const { return definesContext_; }
  void setDefinesPresentationContext(bool defines);

  // Orientation answers.
  virtual UIInterfaceOrientationMask supportedInterfaceOrientations() const {
    return UIInterfaceOrientationMaskAllButUpsideDown;
  }
  virtual bool shouldAutorotate() const { return true; }
  virtual UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const {
    return UIInterfaceOrientation::portrait;
  }
  virtual bool shouldAutomaticallyForwardRotationMethods() const { return true; }

  // Appearance as the platform drives it (windows, presentations,
  // containers): each begin sends will-appear or will-disappear unless the
  // controller is already on that way, each end the matching did-callback.
  // Children follow their parent.
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();
  bool isAppeared() const { return appearance_ == Appearance::appeared; }

  // Life cycle. The base implementations do nothing but pass size changes
  // on to children and to the presented controller.
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) { (void)animated; }
  virtual void viewDidAppear(bool animated) { (void)animated; }
  virtual void viewWillDisappear(bool animated) { (void)animated; }
  virtual void viewDidDisappear(bool animated) { (void)animated; }
  virtual void viewDidLayoutSubviews() {}
  virtual void viewWillTransition(
      CGSize size, const std::shared_ptr<UIViewControllerTransitionCoordinator>& coordinator);

 protected:
  // Makes the view: from the nib when one is named (its builder sets the
  // view through the owner), else a plain view.
  virtual void loadView();

 private:
  enum class Appearance { disappeared, appearing, appeared, disappearing };

  void runTransition(const std::shared_ptr<UIViewController>& appearing,
                     const std::shared_ptr<UIViewController>& disappearing,
                     const std::shared_ptr<UIViewController>& presented, bool removeView,
                     bool animated, std::function<void()> completion);

  std::optional<std::string> nibName_;
  std::shared_ptr<Bundle> nibBundle_;
  std::shared_ptr<UIView> view_;
  std::weak_ptr<UIViewController> parent_;
  std::vector<std::shared_ptr<UIViewController>> children_;
  std::weak_ptr<UIViewController> presenting_;
  std::shared_ptr<UIViewController> presented_;
  std::shared_ptr<UIViewControllerTransitionCoordinator> transition_;
  UIModalPresentationStyle presentationStyle_;
  UIModalTransitionStyle transitionStyle_ = UIModalTransitionStyle::coverVertical;
  bool modalInPresentation_ = false;
  bool definesContext_ = false;
  Appearance appearance_ = Appearance::disappeared;
  bool appearanceAnimated_ = false;
};

}  // namespace platform
