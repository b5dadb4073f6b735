/*
 * Records layout constraints and files the active ones with a view. make() builds an inactive
 * record; setActive() then picks the holding view and adds the constraint to its constraints_ list
 * or takes it out again. That list owns the constraint, which points back weakly, so the two form
 * no ownership cycle. Constants pass through acceptsConstant() both on creation and on later
 * changes.
 */
#include "Platform/UIKit/NSLayoutConstraint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/UIKit/FailureHandler.hpp"
#include "Platform/UIKit/MainThreadChecker.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace platform {
namespace {

FailureHandler& rejection() {
  static auto* instance = new FailureHandler();
  return *instance;
}

// The nearest view that is `first` or contains it and is `second` or
// contains it; `first` when there is no second item or no such view.
std::shared_ptr<UIView> holderFor(const std::shared_ptr<UIView>& first,
                                  const std::shared_ptr<UIView>& second) {
  if (!second) return first;
  // For each view upwards from `first`, the whole chain above `second` is searched, so the first
  // match is the lowest one. With a label in a box in a root and a button directly in that root,
  // the label and the box match nothing and the root is returned.
  for (auto above = first; above; above = above->superview()) {
    for (auto other = second; other; other = other->superview()) {
      if (other == above) return above;
    }
  }
  return first;
}

}  // namespace

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::make(const std::shared_ptr<UIView>& item,
                                                             Attribute attribute, Relation relation,
                                                             const std::shared_ptr<UIView>& toItem,
                                                             Attribute toAttribute,
                                                             double multiplier, double constant) {
  // The constructor is private, which rules out std::make_shared.
  std::shared_ptr<NSLayoutConstraint> made(new NSLayoutConstraint());
  made->firstItem_ = item;
  made->firstAttribute_ = attribute;
  made->relation_ = relation;
  made->secondItem_ = toItem;
  // toItem is also null when an anchor's other view is gone; the attribute passed in is then
  // dropped.
  made->secondAttribute_ = toItem ? toAttribute : Attribute::notAnAttribute;
  made->multiplier_ = multiplier;
  // After a rejection that a handler took, the constraint is still returned, with the default
  // constant 0.
  if (acceptsConstant(constant)) made->constant_ = constant;
  return made;
}

// NaN and both infinities are refused. False reaches the caller only when a handler took the
// message; without one the process ends here.
bool NSLayoutConstraint::acceptsConstant(double constant) {
  if (std::isfinite(constant)) return true;
  const std::string message =
      "a layout constraint's constant must be finite, not " + std::to_string(constant);
  if (!rejection().run(message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
  }
  return false;
}

void NSLayoutConstraint::setConstant(double constant) {
  MainThreadChecker::check("NSLayoutConstraint.constant");
  if (acceptsConstant(constant)) constant_ = constant;
}

void NSLayoutConstraint::setPriority(Priority priority) {
  MainThreadChecker::set("NSLayoutConstraint.priority", priority_, priority);
}

void NSLayoutConstraint::setIdentifier(std::optional<std::string> identifier) {
  MainThreadChecker::set("NSLayoutConstraint.identifier", identifier_, std::move(identifier));
}

void NSLayoutConstraint::setShouldBeArchived(bool archived) {
  MainThreadChecker::set("NSLayoutConstraint.shouldBeArchived", shouldBeArchived_, archived);
}

void NSLayoutConstraint::setActive(bool active) {
  MainThreadChecker::check("NSLayoutConstraint.isActive");
  // Activating twice must not add a second entry to the holder's list.
  if (active == active_) return;
  auto self = shared_from_this();  // the holder may have the last reference
  if (active) {
    auto holder = holderFor(firstItem(), secondItem());
    if (!holder) return;
    holder->constraints_.push_back(self);
    // Remembered so that deactivating searches the same list even if the views have moved in the
    // tree since.
    holder_ = holder;
    active_ = true;
    return;
  }
  active_ = false;
  // If the holder is gone, its list went with it and only the constraint's own state needs
  // resetting.
  if (auto holder = holder_.lock()) {
    auto& held = holder->constraints_;
    held.erase(std::remove(held.begin(), held.end(), self), held.end());
  }
  holder_.reset();
}

void NSLayoutConstraint::activate(
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
  for (const auto& constraint : constraints) {
    if (constraint) constraint->setActive(true);
  }
}

// Null entries are skipped. The vector must not be a holder's own constraints_, since
// setActive(false) erases from that list while this loop runs over it.
void NSLayoutConstraint::deactivate(
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
  for (const auto& constraint : constraints) {
    if (constraint) constraint->setActive(false);
  }
}

void NSLayoutConstraint::setRejectionHandler(
    std::function<void(const std::string& message)> handler) {
  rejection().set(std::move(handler));
}

}  // namespace platform
