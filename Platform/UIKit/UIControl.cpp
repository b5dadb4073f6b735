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
  return (enabled_ ? 0 : UIControlStateDisabled) | (selected_ ? UIControlStateSelected : 0);
}

void UIControl::addTarget(std::weak_ptr<const void> target, Action action, UIControlEvents events) {
  MainThreadChecker::check("UIControl.addTarget");
  if (!action || events == 0) return;
  registrations_.push_back({std::move(target), std::move(action), events});
}

void UIControl::sendActions(UIControlEvents events) {
  MainThreadChecker::check("UIControl.sendActions");
  // A copy: an action may add targets or drop the control's last owner.
  const auto registrations = registrations_;
  auto keep = weak_from_this().lock();
  for (const auto& registration : registrations) {
    if ((registration.events & events) == 0 || !registration.target.lock()) continue;
    registration.action(*this);
  }
}

}  // namespace platform
