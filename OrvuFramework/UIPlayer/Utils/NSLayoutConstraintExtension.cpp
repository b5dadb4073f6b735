/*
 * Replaces a layout constraint to change its multiplier, which UIKit does not let one set on an
 * existing constraint.
 */
#include "OrvuFramework/UIPlayer/Utils/NSLayoutConstraintExtension.hpp"

namespace orvu {

std::shared_ptr<platform::NSLayoutConstraint> copyWithMultiplier(
    const std::shared_ptr<platform::NSLayoutConstraint>& constraint, double multiplier) {
  using platform::NSLayoutConstraint;
  auto copy = NSLayoutConstraint::make(
      constraint->firstItem(), constraint->firstAttribute(), constraint->relation(),
      constraint->secondItem(), constraint->secondAttribute(), multiplier, constraint->constant());
  // Set before activation, since UIKit restricts priority changes on an active constraint.
  copy->setPriority(constraint->priority());
  copy->setShouldBeArchived(constraint->shouldBeArchived());
  copy->setIdentifier(constraint->identifier());
  // Deactivated first, so that the two multipliers never compete in the layout.
  NSLayoutConstraint::deactivate({constraint});
  NSLayoutConstraint::activate({copy});
  return copy;
}

}  // namespace orvu
