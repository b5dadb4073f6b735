/*
 * Holds a control's enabled and selected flags and hands events to the registered actions. Each
 * flag setter stores its value before calling stateDidChange(), so an override that reads state()
 * there sees the new state.
 */
#include "Platform/UIKit/UIControl.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

void UIControl::setEnabled(bool enabled) {
  MainThreadChecker::check("UIControl.isEnabled");
  enabled_ = enabled;
  stateDidChange();
}

void UIControl::setSelected(bool selected) {
  MainThreadChecker::check("UIControl.isSelected");
  selected_ = selected;
  stateDidChange();
}

UIControlState UIControl::state() const {
  // A disabled, selected control gives 2 | 4 = 6; the highlighted bit is not produced here.
  return (enabled_ ? 0 : UIControlStateDisabled) | (selected_ ? UIControlStateSelected : 0);
}

void UIControl::addTarget(std::weak_ptr<const void> target, Action action, UIControlEvents events) {
  MainThreadChecker::check("UIControl.addTarget");
  actions_.add(std::move(target), std::move(action), events);
}

void UIControl::sendActions(UIControlEvents events) {
  MainThreadChecker::check("UIControl.sendActions");
  auto keep = weak_from_this().lock();  // an action may drop the last owner
  actions_.send(*this, events);
}

}  // namespace platform
