/*
 * Holds the view tree and the state of each view. A parent owns its subviews, while the links back
 * to superview, controller and a recognizer's view are weak. Changes to the tree or to a view's
 * size only mark a view as needing layout; layoutIfNeeded() later does the work from the top down.
 * Animations apply their changes at once, and only the completion waits on the main queue.
 */
#include "Platform/UIKit/UIView.hpp"

#include <algorithm>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/UIKit/MainThreadChecker.hpp"
#include "Platform/UIKit/UILayoutGuide.hpp"
#include "Platform/UIKit/UIViewController.hpp"
#include "Platform/UIKit/UIWindow.hpp"

namespace platform {

UIView::UIView(CGRect frame) : frame_(frame), layer_(std::make_shared<CALayer>()) {
  layer_->setFrame(frame);
}

void UIView::setFrame(CGRect frame) {
  MainThreadChecker::check("UIView.frame");
  // Compared before frame_ is overwritten. A mere move needs no layout, only a change of size
  // does.
  const bool resized = frame.size != frame_.size;
  frame_ = frame;
  layer_->setFrame(frame);
  if (resized) needsLayout_ = true;
}

void UIView::setBounds(CGRect bounds) {
  MainThreadChecker::check("UIView.bounds");
  // The size changes around the centre and the origin of the given bounds is not used: with the
  // centre at (50, 50), bounds of 20 by 10 give a frame origin of (40, 45).
  const auto middle = center();
  setFrame(CGRect{{middle.x - bounds.width() / 2, middle.y - bounds.height() / 2},
                  {bounds.width(), bounds.height()}});
}

void UIView::setCenter(CGPoint center) {
  MainThreadChecker::check("UIView.center");
  setFrame(CGRect{{center.x - frame_.width() / 2, center.y - frame_.height() / 2},
                  {frame_.width(), frame_.height()}});
}

void UIView::setTransform(CGAffineTransform transform) {
  MainThreadChecker::set("UIView.transform", transform_, transform);
}

void UIView::setHidden(bool hidden) {
  MainThreadChecker::set("UIView.isHidden", hidden_, hidden);
}

void UIView::setAlpha(double alpha) {
  MainThreadChecker::set("UIView.alpha", alpha_, alpha);
}

void UIView::setBackgroundColor(std::optional<UIColor> colour) {
  MainThreadChecker::set("UIView.backgroundColor", backgroundColor_, std::move(colour));
}

void UIView::setTintColor(UIColor colour) {
  MainThreadChecker::set("UIView.tintColor", tintColor_, std::move(colour));
}

void UIView::setTag(int tag) {
  MainThreadChecker::set("UIView.tag", tag_, tag);
}

void UIView::setSemanticContentAttribute(UISemanticContentAttribute attribute) {
  MainThreadChecker::set("UIView.semanticContentAttribute", semantic_, attribute);
}

UIUserInterfaceLayoutDirection UIView::userInterfaceLayoutDirection(
    UISemanticContentAttribute attribute) {
  // Every attribute other than forceRightToLeft counts as left to right.
  return attribute == UISemanticContentAttribute::forceRightToLeft
             ? UIUserInterfaceLayoutDirection::rightToLeft
             : UIUserInterfaceLayoutDirection::leftToRight;
}

void UIView::setUserInteractionEnabled(bool enabled) {
  MainThreadChecker::set("UIView.isUserInteractionEnabled", userInteractionEnabled_, enabled);
}

void UIView::setAutoresizingMask(UIViewAutoresizing mask) {
  MainThreadChecker::set("UIView.autoresizingMask", autoresizingMask_, mask);
}

void UIView::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
  MainThreadChecker::set("UIView.translatesAutoresizingMaskIntoConstraints", translatesMask_,
                         translates);
}

bool UIView::isSelfOrSuperview(const UIView* view) const {
  // The walk starts at this view itself, so insertAt() refuses a view as its own subview as well
  // as any of its ancestors. A cycle would make layoutIfNeeded() recurse without end.
  for (const UIView* above = this; above; above = above->superview_.lock().get()) {
    if (above == view) return true;
  }
  return false;
}

void UIView::insertAt(const std::shared_ptr<UIView>& view, std::size_t index) {
  if (!view || isSelfOrSuperview(view.get())) return;
  auto keep = view;  // leaving its old superview may drop the last owner
  keep->removeFromSuperview();
  // The removal may have shortened this very list. Adding a child again to a parent of three
  // passes index 3, two remain, and the child goes in last at 2.
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  // Empty while no shared_ptr owns this view, as in its constructor; a subview added then would
  // not find its superview.
  keep->superview_ = weak_from_this();
  needsLayout_ = true;
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
  MainThreadChecker::check("UIView.addSubview");
  insertAt(view, subviews_.size());
}

void UIView::insertSubview(const std::shared_ptr<UIView>& view,
                           const std::shared_ptr<UIView>& sibling) {
  MainThreadChecker::check("UIView.insertSubview(belowSubview:)");
  if (view == sibling) return;
  if (view && view->superview_.lock().get() == this) {
    // Taken out first, so that the sibling's index is read afterwards.
    auto keep = view;
    keep->removeFromSuperview();
    // Recurses only once, as the view has no superview now. Moving A below C in [A, B, C] leaves
    // [B, C], finds C at 1 and gives [B, A, C]; the old index 2 would have put A last.
    insertSubview(keep, sibling);
    return;
  }
  // A null or unknown sibling puts the view at the end, in front of the others.
  auto found = std::find(subviews_.begin(), subviews_.end(), sibling);
  insertAt(view, found == subviews_.end() || !sibling
                     ? subviews_.size()
                     : static_cast<std::size_t>(found - subviews_.begin()));
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
  MainThreadChecker::check("UIView.bringSubviewToFront");
  auto found = std::find(subviews_.begin(), subviews_.end(), view);
  if (found == subviews_.end() || !view) return;
  // Shifts the later views down by one and keeps their order: B in [A, B, C, D] gives [A, C, D,
  // B].
  std::rotate(found, found + 1, subviews_.end());
}

void UIView::removeFromSuperview() {
  MainThreadChecker::check("UIView.removeFromSuperview");
  auto parent = superview_.lock();
  superview_.reset();
  if (!parent) return;
  auto& siblings = parent->subviews_;
  // This may drop the last owner of the view, so only the parent, held by the local pointer, is
  // used afterwards.
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                [this](const auto& view) { return view.get() == this; }),
                 siblings.end());
  parent->needsLayout_ = true;
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
  MainThreadChecker::check("UIView.addGestureRecognizer");
  if (!recognizer) return;
  // A recognizer belongs to one view at a time. Adding it again to the same view moves it to the
  // end instead of listing it twice.
  if (auto previous = recognizer->view()) {
    auto& held = previous->gestureRecognizers_;
    held.erase(std::remove(held.begin(), held.end(), recognizer), held.end());
  }
  gestureRecognizers_.push_back(recognizer);
  recognizer->view_ = weak_from_this();
}

std::shared_ptr<UILayoutGuide> UIView::safeAreaLayoutGuide() {
  // Made on first use and kept for later calls.
  if (!safeAreaGuide_) {
    safeAreaGuide_ = std::make_shared<UILayoutGuide>(bounds());
    safeAreaGuide_->superview_ = weak_from_this();
  }
  return safeAreaGuide_;
}

std::shared_ptr<UIWindow> UIView::window() const {
  // Starts with the view itself, so a window answers with itself. A view whose chain of superviews
  // holds no window gives null.
  for (auto view = std::const_pointer_cast<UIView>(weak_from_this().lock()); view;
       view = view->superview()) {
    if (auto window = std::dynamic_pointer_cast<UIWindow>(view)) return window;
  }
  return nullptr;
}

namespace {

double lengthOf(double seconds) {
  return seconds > 0 ? seconds : 0;
}  // NaN too

void run(UIViewAnimation animation, const std::function<void()>& animations,
         std::function<void(bool)> completion) {
  // Read before the animation is moved into the record. Each part is limited on its own, so a
  // negative delay does not shorten the duration.
  const double total = lengthOf(animation.delay) + lengthOf(animation.duration);
  UIViewAnimation::record(std::move(animation));
  // Runs within the call, so the views hold their final values when animate() or transition()
  // returns.
  if (animations) animations();
  if (!completion) return;
  auto complete = [completion = std::move(completion)] { completion(true); };
  // The completion is queued even for a zero length, never called from here directly. A delay of
  // 0.2 and a duration of 0.3 make it due 0.5 seconds from now.
  if (total == 0) {
    DispatchQueue::main()->async(std::move(complete));  // the clock need not move
  } else {
    DispatchQueue::main()->asyncAfter(DispatchTime::now() + total, std::move(complete));
  }
}

}  // namespace

void UIView::animate(double duration, double delay, UIViewAnimationOptions options,
                     const std::function<void()>& animations,
                     std::function<void(bool finished)> completion) {
  MainThreadChecker::check("UIView.animate");
  run({UIViewAnimation::Kind::animate, {}, duration, delay, options}, animations,
      std::move(completion));
}

void UIView::transition(const std::shared_ptr<UIView>& with, double duration,
                        UIViewAnimationOptions options, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion) {
  MainThreadChecker::check("UIView.transition");
  run({UIViewAnimation::Kind::transition, with, duration, 0, options}, animations,
      std::move(completion));
}

void UIView::setNeedsLayout() {
  MainThreadChecker::set("UIView.setNeedsLayout", needsLayout_, true);
}

void UIView::layoutIfNeeded() {
  MainThreadChecker::check("UIView.layoutIfNeeded");
  if (needsLayout_) {
    // Cleared before the pass, so that a setNeedsLayout() made during it stays set for the next
    // call.
    needsLayout_ = false;
    ++layoutCount_;
    layoutSubviews();
    // The controller hears of it after the view's own pass, but before the subviews have had
    // theirs.
    if (auto controller = viewController_.lock()) controller->viewDidLayoutSubviews();
  }
  // A copy: a pass may change the subviews.
  const auto subviews = subviews_;
  // Subviews are visited even when this view needed nothing, because a change deeper down marks
  // only the view it concerns.
  for (const auto& view : subviews) view->layoutIfNeeded();
}

}  // namespace platform
