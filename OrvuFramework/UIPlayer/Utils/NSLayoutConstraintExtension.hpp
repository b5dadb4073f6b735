#pragma once

#include <memory>

#include "Platform/UIKit/NSLayoutConstraint.hpp"

namespace orvu {

// A copy of `constraint` with another multiplier (same items, attributes,
// relation, constant, priority, archiving flag and identifier) that takes
// its place: the original is deactivated and the copy activated. The caller
// keeps the copy instead of the original.
std::shared_ptr<platform::NSLayoutConstraint> copyWithMultiplier(
    const std::shared_ptr<platform::NSLayoutConstraint>& constraint, double multiplier);

}  // namespace orvu
