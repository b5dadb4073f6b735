#pragma once

#include <memory>

#include "Platform/UIKit/TargetActions.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace platform {

// The events a control sends (bits, the platform's raw values).
using UIControlEvents = unsigned;
inline constexpr UIControlEvents UIControlEventTouchDown = 1u << 0;
inline constexpr UIControlEvents UIControlEventTouchUpInside = 1u << 6;
inline constexpr UIControlEvents UIControlEventValueChanged = 1u << 12;
inline constexpr UIControlEvents UIControlEventPrimaryActionTriggered = 1u << 13;

// The states a control is in (bits, the platform's raw values); normal is none.
using UIControlState = unsigned;
inline constexpr UIControlState UIControlStateNormal = 0;
inline constexpr UIControlState UIControlStateHighlighted = 1u << 0;
inline constexpr UIControlState UIControlStateDisabled = 1u << 1;
inline constexpr UIControlState UIControlStateSelected = 1u << 2;

// A view that sends actions to targets for events. Targets are held weakly:
// a target that is gone receives nothing. Touches are not routed here; tests
// and code send the events with sendActions().
// Threading: main thread only, as UIView.
class UIControl : public UIView {
 public:
  using Action = TargetActions<UIControl>::Action;

  using UIView::UIView;

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  // Disabled and selected as bits (normal when neither).
  UIControlState state() const;

  // `action` runs for each of `events` while `target` lives.
  void addTarget(std::weak_ptr<const void> target, Action action, UIControlEvents events);
  // A member of the target as the action.
  template <class T, class Sender>
  void addTarget(const std::shared_ptr<T>& target, void (T::*method)(Sender&),
                 UIControlEvents events) {
    addTarget(std::weak_ptr<const void>(target), TargetActions<UIControl>::bind(target, method),
              events);
  }
  // Runs, in the order they were added, the actions registered for any of
  // `events` whose target lives, whether or not the control is enabled (as
  // the platform does for events sent by code).
  void sendActions(UIControlEvents events);

 protected:
  // A change of state (enabled, selected), for subclasses that show it.
  virtual void stateDidChange() {}

 private:
  bool enabled_ = true;
  bool selected_ = false;
  TargetActions<UIControl> actions_;
};

}  // namespace platform
