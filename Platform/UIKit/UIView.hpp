#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Foundation/NSObject.hpp"
#include "Platform/UIKit/CALayer.hpp"
#include "Platform/UIKit/CGAffineTransform.hpp"
#include "Platform/UIKit/CGGeometry.hpp"
#include "Platform/UIKit/NSLayoutAnchor.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIGestureRecognizer.hpp"
#include "Platform/UIKit/UIViewAnimation.hpp"

namespace platform {

class UILayoutGuide;
class UIViewController;
class UIWindow;

// How a view's content is laid out with respect to the reading direction
// (the platform's raw values).
enum class UISemanticContentAttribute {
  unspecified = 0,
  playback = 1,
  spatial = 2,
  forceLeftToRight = 3,
  forceRightToLeft = 4,
};

enum class UIUserInterfaceLayoutDirection { leftToRight = 0, rightToLeft = 1 };

// How a view resizes with its superview (bits, the platform's raw values).
using UIViewAutoresizing = unsigned;
inline constexpr UIViewAutoresizing UIViewAutoresizingNone = 0;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleWidth = 1u << 1;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleHeight = 1u << 4;

// A view: it records what it would show, it draws nothing. It owns its
// subviews (ordered back to front) and knows its superview weakly; it owns a
// layer whose frame follows its own. There is no layout engine: a layout
// pass runs layoutSubviews() when one was asked for, and counts.
//
// Threading: main thread only. Every setter and every change of the tree
// goes through MainThreadChecker first (see there for what a violation does);
// getters do not check.
class UIView : public NSObject, public std::enable_shared_from_this<UIView> {
 public:
  explicit UIView(CGRect frame = {});
  virtual ~UIView() = default;
  UIView(const UIView&) = delete;
  UIView& operator=(const UIView&) = delete;

  // Geometry. The bounds have the frame's size and a zero origin; the centre
  // is the middle of the frame. Setting the bounds keeps the centre.
  CGRect frame() const { return frame_; }
  void setFrame(CGRect frame);
  CGRect bounds() const { return CGRect{{0, 0}, frame_.size}; }
  void setBounds(CGRect bounds);
  CGPoint center() const { return CGPoint{frame_.midX(), frame_.midY()}; }
  void setCenter(CGPoint center);
  const CGAffineTransform& transform() const { return transform_; }
  void setTransform(CGAffineTransform transform);

  // Appearance.
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  // None: no background (clear).
  const std::optional<UIColor>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<UIColor> colour);
  // Opaque system blue unless set.
  const UIColor& tintColor() const { return tintColor_; }
  void setTintColor(UIColor colour);
  const std::shared_ptr<CALayer>& layer() const { return layer_; }

  int tag() const { return tag_; }
  void setTag(int tag);
  UISemanticContentAttribute semanticContentAttribute() const { return semantic_; }
  void setSemanticContentAttribute(UISemanticContentAttribute attribute);
  // The direction an attribute forces: right-to-left only for
  // forceRightToLeft (the application's own direction is asked apart).
  static UIUserInterfaceLayoutDirection userInterfaceLayoutDirection(
      UISemanticContentAttribute attribute);

  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled);
  UIViewAutoresizing autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(UIViewAutoresizing mask);
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool translates);

  // The tree.
  std::shared_ptr<UIView> superview() const { return superview_.lock(); }
  const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
  // Adds `view` in front of the others, first taking it from its old
  // superview. Adding the view itself or one of its superviews is ignored: it
  // would make a loop.
  void addSubview(const std::shared_ptr<UIView>& view);
  // As addSubview, directly behind `sibling`; in front of all when `sibling`
  // is not a subview.
  void insertSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
  // Moves a subview in front of the others; anything else is ignored.
  void bringSubviewToFront(const std::shared_ptr<UIView>& view);
  void removeFromSuperview();
  // The window among this view and its superviews, if any.
  std::shared_ptr<UIWindow> window() const;

  // Recognisers of touches on this view, held by it. Adding one takes it
  // from the view it was on.
  const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const {
    return gestureRecognizers_;
  }
  void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);

  // Constraints: the anchors to make them from, and the active ones this
  // view holds (see NSLayoutConstraint).
  NSLayoutAnchor leadingAnchor() const { return anchor(NSLayoutConstraint::Attribute::leading); }
  NSLayoutAnchor trailingAnchor() const { return anchor(NSLayoutConstraint::Attribute::trailing); }
  NSLayoutAnchor topAnchor() const { return anchor(NSLayoutConstraint::Attribute::top); }
  NSLayoutAnchor bottomAnchor() const { return anchor(NSLayoutConstraint::Attribute::bottom); }
  NSLayoutAnchor widthAnchor() const { return anchor(NSLayoutConstraint::Attribute::width); }
  NSLayoutAnchor heightAnchor() const { return anchor(NSLayoutConstraint::Attribute::height); }
  NSLayoutAnchor centerXAnchor() const { return anchor(NSLayoutConstraint::Attribute::centerX); }
  NSLayoutAnchor centerYAnchor() const { return anchor(NSLayoutConstraint::Attribute::centerY); }
  const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints() const {
    return constraints_;
  }
  // The area not covered by bars or the screen's rounded edges, made on
  // first use; constraints to it are held by this view.
  std::shared_ptr<UILayoutGuide> safeAreaLayoutGuide();

  // Animations, recorded in UIViewAnimation::log(). Nothing moves in
  // between: `animations` runs at once, so the end state holds on return;
  // `completion` runs on the main queue once delay plus duration (a negative
  // or NaN one counting as 0) has passed on the process clock, with true.
  static void animate(double duration, double delay, UIViewAnimationOptions options,
                      const std::function<void()>& animations,
                      std::function<void(bool finished)> completion = nullptr);
  // As animate, with no delay, for the content of `view`.
  static void transition(const std::shared_ptr<UIView>& with, double duration,
                         UIViewAnimationOptions options, const std::function<void()>& animations,
                         std::function<void(bool finished)> completion = nullptr);

  // The size the content asks for; kNoIntrinsicMetric in a dimension that
  // asks for nothing (the base: both).
  static constexpr double kNoIntrinsicMetric = -1;
  virtual CGSize intrinsicContentSize() { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }
  // Tells layout the intrinsic size changed; counted.
  void invalidateIntrinsicContentSize() { ++intrinsicInvalidations_; }
  std::size_t intrinsicContentSizeInvalidations() const { return intrinsicInvalidations_; }

  // Layout. setNeedsLayout() asks for a pass; layoutIfNeeded() runs the
  // passes asked for in this view and its subviews, each calling
  // layoutSubviews() once. A new size or a new subview asks for a pass too.
  void setNeedsLayout();
  void layoutIfNeeded();
  bool needsLayout() const { return needsLayout_; }
  // How many passes ran layoutSubviews() on this view.
  std::size_t layoutCount() const { return layoutCount_; }

 protected:
  // One layout pass; the base does nothing.
  virtual void layoutSubviews() {}

 private:
  friend class UIViewController;
  // The controller whose view this is: it hears of each layout pass.
  std::weak_ptr<UIViewController> viewController_;
  friend class NSLayoutConstraint;
  NSLayoutAnchor anchor(NSLayoutConstraint::Attribute attribute) const {
    return NSLayoutAnchor(std::const_pointer_cast<UIView>(weak_from_this().lock()), attribute);
  }
  void insertAt(const std::shared_ptr<UIView>& view, std::size_t index);
  bool isSelfOrSuperview(const UIView* view) const;

  CGRect frame_;
  CGAffineTransform transform_;
  bool hidden_ = false;
  double alpha_ = 1;
  std::optional<UIColor> backgroundColor_;
  UIColor tintColor_{0, 122.0 / 255, 1, 1};
  std::shared_ptr<CALayer> layer_;
  int tag_ = 0;
  UISemanticContentAttribute semantic_ = UISemanticContentAttribute::unspecified;
  bool userInteractionEnabled_ = true;
  UIViewAutoresizing autoresizingMask_ = UIViewAutoresizingNone;
  bool translatesMask_ = true;
  std::weak_ptr<UIView> superview_;
  std::vector<std::shared_ptr<UIView>> subviews_;
  std::vector<std::shared_ptr<NSLayoutConstraint>> constraints_;
  std::shared_ptr<UILayoutGuide> safeAreaGuide_;
  std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers_;
  bool needsLayout_ = false;
  std::size_t layoutCount_ = 0;
  std::size_t intrinsicInvalidations_ = 0;
};

}  // namespace platform
