/*
 * Drives a controller's view loading, containment, presentation and appearance callbacks, and the
 * child handling of the navigation and tab bar containers. present() and dismiss() change the
 * presenting links and then hand over to runTransition(), which begins the appearance changes at
 * once and ends them in a main-queue block. Each controller's appearance_ state decides which
 * callbacks it still gets, so repeated begins or ends do nothing. Parents own children and
 * presenters own what they present; the links back are weak, which keeps ownership free of cycles.
 */
#include "Platform/UIKit/UIViewController.hpp"

#include <algorithm>
#include <sstream>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchTime.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/ClassName.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/MainThreadChecker.hpp"
#include "Platform/UIKit/UINavigationController.hpp"
#include "Platform/UIKit/UINib.hpp"
#include "Platform/UIKit/UITabBarController.hpp"
#include "Platform/UIKit/UIView.hpp"
#include "Platform/UIKit/UIViewControllerTransitionCoordinator.hpp"
#include "Platform/UIKit/UIWindow.hpp"

namespace platform {
namespace {

std::vector<std::string>& warnings() {
  static auto* list = new PerLaunch<std::vector<std::string>>;
  return list->get();
}

// typeid on the reference gives the run-time class, so a warning names the subclass and not
// UIViewController.
std::string describe(const UIViewController& controller) {
  std::ostringstream text;
  text << "<" << NSStringFromClass(typeid(controller)) << ": " << &controller << ">";
  return text.str();
}

// Over-styles leave the presenter on screen.
bool hidesPresenter(UIModalPresentationStyle style) {
  // Any style not listed counts as hiding, automatic and none included: the presenter of a
  // pageSheet gets viewWillDisappear, that of a popover does not.
  return style != UIModalPresentationStyle::overFullScreen &&
         style != UIModalPresentationStyle::overCurrentContext &&
         style != UIModalPresentationStyle::popover && style != UIModalPresentationStyle::custom;
}

// Even zero seconds goes through the queue, so the work never runs inside the caller.
void runLater(double seconds, std::function<void()> work) {
  if (seconds > 0) {
    DispatchQueue::main()->asyncAfter(DispatchTime::now() + seconds, std::move(work));
  } else {
    DispatchQueue::main()->async(std::move(work));
  }
}

}  // namespace

UIViewController::UIViewController() : UIViewController(std::nullopt, nullptr) {}

// The default style depends on the system: automatic from 13.0.0 on, fullScreen before.
// hidesPresenter() treats both alike.
UIViewController::UIViewController(std::optional<std::string> nibName,
                                   std::shared_ptr<Bundle> bundle)
    : nibName_(std::move(nibName)),
      nibBundle_(std::move(bundle)),
      presentationStyle_(ProcessInfo::isOperatingSystemAtLeast({13, 0, 0})
                             ? UIModalPresentationStyle::automatic
                             : UIModalPresentationStyle::fullScreen) {}

UIViewController::~UIViewController() = default;

std::shared_ptr<UIView> UIViewController::view() {
  loadViewIfNeeded();
  return view_;
}

// The old view is unlinked first, so its layout passes no longer reach this controller. The new
// link comes from weak_from_this(), which is empty until a shared_ptr owns the controller; a view
// set in a constructor would therefore have no controller to tell.
void UIViewController::setView(std::shared_ptr<UIView> view) {
  MainThreadChecker::check("UIViewController.view");
  if (view_) view_->viewController_.reset();
  view_ = std::move(view);
  if (view_) view_->viewController_ = weak_from_this();
}

void UIViewController::loadView() {
  if (nibName_) {
    UINib(*nibName_, nibBundle_).instantiate(this);
    // The nib reaches setView() through the owner passed above. If it set no view, the plain one
    // below takes its place.
    if (view_) return;
  }
  setView(std::make_shared<UIView>());
}

// view_ is set before viewDidLoad() runs, so that callback may use view() freely. An override of
// loadView() must call setView() before it asks for view(), or loading would start again from the
// top.
void UIViewController::loadViewIfNeeded() {
  if (view_) return;
  MainThreadChecker::check("UIViewController.loadViewIfNeeded");
  loadView();
  // Covers an override of loadView() that set nothing, so that viewDidLoad() finds a view.
  if (!view_) setView(std::make_shared<UIView>());
  viewDidLoad();
}

// Adding a controller that is already a child moves it to the end of the list, since it is removed
// first. Only willMove() is sent here; the containers below send didMove() themselves once this
// returns.
void UIViewController::addChild(const std::shared_ptr<UIViewController>& child) {
  MainThreadChecker::check("UIViewController.addChild");
  if (!child || child.get() == this) return;
  child->removeFromParent();
  child->willMove(shared_from_this());
  child->parent_ = weak_from_this();
  children_.push_back(child);
}

void UIViewController::removeFromParent() {
  MainThreadChecker::check("UIViewController.removeFromParent");
  auto parent = parent_.lock();
  // Cleared before didMove(nullptr), so the callback already sees no parent.
  parent_.reset();
  if (!parent) return;
  // The parent's list may hold the last reference; without this one the erase could destroy the
  // controller before didMove() runs.
  auto keep = shared_from_this();
  std::erase_if(parent->children_, [this](const auto& child) { return child.get() == this; });
  didMove(nullptr);
}

// The search starts at the parent, so a navigation controller does not find itself, only one that
// contains it.
std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
  for (auto ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
    if (auto found = std::dynamic_pointer_cast<UINavigationController>(ancestor)) return found;
  }
  return nullptr;
}

std::shared_ptr<UITabBarController> UIViewController::tabBarController() const {
  for (auto ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
    if (auto found = std::dynamic_pointer_cast<UITabBarController>(ancestor)) return found;
  }
  return nullptr;
}

std::vector<std::string> UIViewController::presentationWarnings() {
  return warnings();
}

std::shared_ptr<UIViewControllerTransitionCoordinator> UIViewController::transitionCoordinator()
    const {
  // transition_ stays set after the transition ends, so a completed one is filtered out here.
  return transition_ && !transition_->isCompleted() ? transition_ : nullptr;
}

// Shared by present() and dismiss(). A null `appearing` or `disappearing` means that side gets no
// callbacks, as for the presenter under an "over" style, yet the presenter still gets the
// coordinator. The coordinator is stored on both controllers before the will-callbacks, so these
// can already ask for it.
void UIViewController::runTransition(const std::shared_ptr<UIViewController>& appearing,
                                     const std::shared_ptr<UIViewController>& disappearing,
                                     const std::shared_ptr<UIViewController>& presented,
                                     bool removeView, bool animated,
                                     std::function<void()> completion) {
  auto coordinator =
      std::make_shared<UIViewControllerTransitionCoordinator>(animated ? kTransitionDuration : 0);
  transition_ = coordinator;
  presented->transition_ = coordinator;
  if (appearing) appearing->beginAppearanceTransition(true, animated);
  if (disappearing) disappearing->beginAppearanceTransition(false, animated);
  coordinator->start();
  // The block owns the controllers, because dismiss() has already dropped the presenter's
  // reference and the dismissed one must live until viewDidDisappear(). The completion comes last,
  // after the did-callbacks and the removal of the view.
  runLater(coordinator->transitionDuration(), [coordinator, appearing, disappearing, presented,
                                               removeView, completion = std::move(completion)] {
    coordinator->finish();
    if (appearing) appearing->endAppearanceTransition();
    if (disappearing) disappearing->endAppearanceTransition();
    if (removeView) {
      // The presentation's container goes with the presented view.
      if (auto view = presented->viewIfLoaded()) {
        if (auto container = view->superview()) {
          view->removeFromSuperview();
          if (container->subviews().empty()) container->removeFromSuperview();
        }
      }
    }
    if (completion) completion();
  });
}

void UIViewController::present(const std::shared_ptr<UIViewController>& controller, bool animated,
                               std::function<void()> completion) {
  MainThreadChecker::check("UIViewController.present");
  if (!controller || controller.get() == this) return;
  // Reads view_ directly: a presenter whose view was never loaded is refused, not loaded.
  auto window = view_ ? view_->window() : nullptr;
  std::string refusal;
  // The first test that applies gives the text. A controller that has a parent counts as shown, so
  // a child must leave its container before it can be presented.
  if (presented_) {
    refusal = " which is already presenting " + describe(*presented_);
  } else if (controller->presentingViewController() || controller->parent()) {
    refusal = ": the controller is already shown elsewhere";
  } else if (!window) {
    refusal = " whose view is not in the window hierarchy";
  }
  if (!refusal.empty()) {
    warnings().push_back("Attempt to present " + describe(*controller) + " on " + describe(*this) +
                         refusal + ".");
    return;
  }
  auto self = shared_from_this();
  presented_ = controller;
  controller->presenting_ = self;
  // May load the view now. The links are set by this point, so viewDidLoad() can read
  // presentingViewController().
  auto view = controller->view();
  auto container = std::make_shared<UIView>(window->bounds());
  view->setFrame(window->bounds());
  container->addSubview(view);
  window->addSubview(container);
  const bool hides = hidesPresenter(controller->modalPresentationStyle());
  // The presenter is passed as disappearing only when the style hides it; its view stays in the
  // window either way.
  runTransition(controller, hides ? self : nullptr, controller, false, animated,
                std::move(completion));
}

void UIViewController::dismiss(bool animated, std::function<void()> completion) {
  MainThreadChecker::check("UIViewController.dismiss");
  if (!presented_) {
    // The presenter's presented_ is this controller, so the forwarded call takes the main path
    // below. With no presenter either, there is nothing to dismiss and the completion is still
    // queued.
    if (auto presenter = presenting_.lock()) {
      presenter->dismiss(animated, std::move(completion));
    } else if (completion) {
      DispatchQueue::main()->async(std::move(completion));
    }
    return;
  }
  auto self = shared_from_this();
  auto presented = std::move(presented_);
  presented_.reset();
  presented->presenting_.reset();
  // What the dismissed controller presents goes with it, without a transition.
  for (auto above = presented; above->presented_;) {
    auto next = std::move(above->presented_);
    above->presented_.reset();
    next->presenting_.reset();
    next->beginAppearanceTransition(false, false);
    next->endAppearanceTransition();
    if (auto view = next->viewIfLoaded()) {
      if (auto container = view->superview()) container->removeFromSuperview();
    }
    above = next;
  }
  // The same test as in present(), with the roles swapped: a presenter that was never told to
  // disappear is not told to appear.
  const bool hides = hidesPresenter(presented->modalPresentationStyle());
  runTransition(hides ? self : nullptr, presented, presented, true, animated,
                std::move(completion));
}

void UIViewController::setModalPresentationStyle(UIModalPresentationStyle style) {
  MainThreadChecker::check("UIViewController.modalPresentationStyle");
  presentationStyle_ = style;
}

void UIViewController::setModalTransitionStyle(UIModalTransitionStyle style) {
  MainThreadChecker::check("UIViewController.modalTransitionStyle");
  transitionStyle_ = style;
}

void UIViewController::setModalInPresentation(bool modal) {
  MainThreadChecker::check("UIViewController.isModalInPresentation");
  modalInPresentation_ = modal;
}

void UIViewController::setDefinesPresentationContext(bool defines) {
  MainThreadChecker::check("UIViewController.definesPresentationContext");
  definesContext_ = defines;
}

// The state changes before the callback, so a nested call in the same direction returns early. A
// turn halfway is allowed: begin(true), begin(false), end gives viewWillAppear, viewWillDisappear
// and viewDidDisappear, with no viewDidAppear. Children are told after their parent, and not at
// all when the parent returns early.
void UIViewController::beginAppearanceTransition(bool appearing, bool animated) {
  if (appearing) {
    if (appearance_ == Appearance::appearing || appearance_ == Appearance::appeared) return;
    // Loaded first, so that viewDidLoad() comes before viewWillAppear().
    loadViewIfNeeded();
    appearance_ = Appearance::appearing;
    appearanceAnimated_ = animated;
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::disappearing || appearance_ == Appearance::disappeared) return;
    appearance_ = Appearance::disappearing;
    appearanceAnimated_ = animated;
    viewWillDisappear(animated);
  }
  for (auto child : children_) child->beginAppearanceTransition(appearing, animated);
}

void UIViewController::endAppearanceTransition() {
  if (appearance_ == Appearance::appearing) {
    appearance_ = Appearance::appeared;
    viewDidAppear(appearanceAnimated_);
  } else if (appearance_ == Appearance::disappearing) {
    appearance_ = Appearance::disappeared;
    viewDidDisappear(appearanceAnimated_);
  } else {
    // Already settled: a second end for the same change sends nothing, to the children neither.
    return;
  }
  for (auto child : children_) child->endAppearanceTransition();
}

// An override that does not call this base version stops the size change from reaching its
// children and the controller it presents.
void UIViewController::viewWillTransition(
    CGSize size, const std::shared_ptr<UIViewControllerTransitionCoordinator>& coordinator) {
  for (auto child : children_) child->viewWillTransition(size, coordinator);
  if (presented_) presented_->viewWillTransition(size, coordinator);
}

// The children serve as the stack: the root is first, the top is last.
std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
  return children().empty() ? nullptr : children().back();
}

// The animation flag is ignored and no transition runs. Pushing a controller already on the stack
// brings it to the top.
void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller,
                                                bool) {
  addChild(controller);
  controller->didMove(shared_from_this());
}

std::shared_ptr<UIViewController> UINavigationController::popViewController(bool) {
  MainThreadChecker::check("UINavigationController.popViewController");
  // The root stays: with two children one is popped, with one the result is null.
  if (children().size() < 2) return nullptr;
  auto top = children().back();
  // removeFromParent() sends only didMove(nullptr), so the announcement is made here. `top` keeps
  // the controller alive for the caller.
  top->willMove(nullptr);
  top->removeFromParent();
  return top;
}

void UITabBarController::setViewControllers(
    const std::vector<std::shared_ptr<UIViewController>>& controllers) {
  while (!children().empty()) children().back()->removeFromParent();
  // The old children are gone by now, so the new list order becomes the child order. The selection
  // restarts at the first controller, or at none for an empty list.
  for (const auto& controller : controllers) {
    addChild(controller);
    controller->didMove(shared_from_this());
  }
  selected_.reset();
  if (!controllers.empty()) selected_ = controllers.front();
}

void UITabBarController::setSelectedViewController(
    const std::shared_ptr<UIViewController>& controller) {
  MainThreadChecker::check("UITabBarController.selectedViewController");
  // Only a direct child can be selected; null, a stranger or a child's own child leaves the
  // selection as it was.
  if (controller && controller->parent().get() == this) selected_ = controller;
}

}  // namespace platform
