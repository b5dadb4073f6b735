#pragma once

#include <memory>

#include "Platform/UIKit/NSLayoutConstraint.hpp"

namespace platform {

// One edge, centre or size of a view, to make constraints from. The view is
// held weakly. The constraints made are not active.
class NSLayoutAnchor {
 public:
  NSLayoutAnchor(std::weak_ptr<UIView> item, NSLayoutConstraint::Attribute attribute)
      : item_(std::move(item)), attribute_(attribute) {}

  NSLayoutConstraint::Attribute attribute() const { return attribute_; }

  // this = other + constant.
  std::shared_ptr<NSLayoutConstraint> constraint(const NSLayoutAnchor& other,
                                                 double constant = 0) const {
    return NSLayoutConstraint::make(item_.lock(), attribute_, NSLayoutConstraint::Relation::equal,
                                    other.item_.lock(), other.attribute_, 1, constant);
  }
  // A size only: this = constant.
  std::shared_ptr<NSLayoutConstraint> constraint(double equalToConstant) const {
    return NSLayoutConstraint::make(item_.lock(), attribute_, NSLayoutConstraint::Relation::equal,
                                    nullptr, NSLayoutConstraint::Attribute::notAnAttribute, 1,
                                    equalToConstant);
  }

 private:
  std::weak_ptr<UIView> item_;
  NSLayoutConstraint::Attribute attribute_;
};

}  // namespace platform
