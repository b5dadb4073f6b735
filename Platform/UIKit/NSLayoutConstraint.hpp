#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class UIView;

// A layout rule between two views, as a record: nothing solves it.
//   first.firstAttribute  relation  second.secondAttribute × multiplier + constant
// The items are held weakly. An active constraint is held by the nearest view
// that contains both items (the first item when there is none), as on the
// platform, so a caller may keep only a weak reference to it.
//
// A constant that is not finite is rejected loudly, as the platform does: the
// message goes to the rejection handler when one is set (the constant is then
// left as it was), and otherwise is printed and the process aborts.
//
// Threading: main thread only, as UIView.
class NSLayoutConstraint : public std::enable_shared_from_this<NSLayoutConstraint> {
 public:
  // The platform's raw values.
  enum class Attribute {
    notAnAttribute = 0,
    left = 1,
    right = 2,
    top = 3,
    bottom = 4,
    leading = 5,
    trailing = 6,
    width = 7,
    height = 8,
    centerX = 9,
    centerY = 10,
  };
  enum class Relation { lessThanOrEqual = -1, equal = 0, greaterThanOrEqual = 1 };
  using Priority = float;
  static constexpr Priority kRequired = 1000;

  static std::shared_ptr<NSLayoutConstraint> make(const std::shared_ptr<UIView>& item,
                                                  Attribute attribute, Relation relation,
                                                  const std::shared_ptr<UIView>& toItem,
                                                  Attribute toAttribute, double multiplier,
                                                  double constant);

  NSLayoutConstraint(const NSLayoutConstraint&) = delete;
  NSLayoutConstraint& operator=(const NSLayoutConstraint&) = delete;

  std::shared_ptr<UIView> firstItem() const { return firstItem_.lock(); }
  Attribute firstAttribute() const { return firstAttribute_; }
  Relation relation() const { return relation_; }
  // None for a constant size.
  std::shared_ptr<UIView> secondItem() const { return secondItem_.lock(); }
  Attribute secondAttribute() const { return secondAttribute_; }
  double multiplier() const { return multiplier_; }

  double constant() const { return constant_; }
  void setConstant(double constant);
  Priority priority() const { return priority_; }
  void setPriority(Priority priority);
  const std::optional<std::string>& identifier() const { return identifier_; }
  void setIdentifier(std::optional<std::string> identifier);
  bool shouldBeArchived() const { return shouldBeArchived_; }
  void setShouldBeArchived(bool archived);

  bool isActive() const { return active_; }
  // Activating a constraint whose first item is gone does nothing.
  void setActive(bool active);
  static void activate(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);
  static void deactivate(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);

  // None: the default above.
  static void setRejectionHandler(std::function<void(const std::string& message)> handler);

 private:
  NSLayoutConstraint() = default;
  // False (after reporting) when `constant` is not finite.
  static bool acceptsConstant(double constant);

  std::weak_ptr<UIView> firstItem_;
  Attribute firstAttribute_ = Attribute::notAnAttribute;
  Relation relation_ = Relation::equal;
  std::weak_ptr<UIView> secondItem_;
  Attribute secondAttribute_ = Attribute::notAnAttribute;
  double multiplier_ = 1;
  double constant_ = 0;
  Priority priority_ = kRequired;
  std::optional<std::string> identifier_;
  bool shouldBeArchived_ = false;
  bool active_ = false;
  std::weak_ptr<UIView> holder_;  // while active
};

}  // namespace platform
