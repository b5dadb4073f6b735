/*
 * Follows layout constraints from creation to release: anchors build inactive records, activation
 * hands each one to a view that then keeps it alive, and deactivation lets it go. Constants that
 * are NaN or infinite are turned away through a handler or, in a debug build without one, by
 * ending the process. No layout pass is requested, so the checks concern the records and their
 * holders, not the resulting frames.
 */
#include "Platform/UIKit/NSLayoutConstraint.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Platform/UIKit/UIView.hpp"

namespace platform {
namespace {

using Attribute = NSLayoutConstraint::Attribute;
using Relation = NSLayoutConstraint::Relation;

// Collects rejection messages while it lives. The handler is set for the whole class and captures
// `this`, so two of these must not overlap, and the destructor has to clear it.
struct Rejections {
  std::vector<std::string> messages;
  Rejections() {
    NSLayoutConstraint::setRejectionHandler(
        [this](const std::string& message) { messages.push_back(message); });
  }
  ~Rejections() { NSLayoutConstraint::setRejectionHandler(nullptr); }
};

// Each constant is tried on both paths, creation and setConstant. A rejected creation still yields
// a constraint, with constant 0, whereas a rejected change keeps the old value: for NaN, `made`
// reads 0, `set` stays at 3 and two messages arrive.
TEST(NSLayoutConstraintTest, ANonFiniteConstantIsRejected) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double constant;
    bool accepted;
  };
  // Since -0.0 compares equal to 0, its row shows that the value is accepted but not that its sign
  // is kept.
  const Case cases[] = {
      {std::nan(""), false}, {inf, false},  {-inf, false},
      {-0.0, true},          {1e308, true}, {-12.5, true},
  };
  auto view = std::make_shared<UIView>();
  for (const Case& c : cases) {
    Rejections rejections;
    auto made = view->widthAnchor().constraint(c.constant);
    auto set = view->widthAnchor().constraint(3);
    set->setConstant(c.constant);
    const double kept = c.accepted ? c.constant : 0;
    EXPECT_EQ(made->constant(), kept) << c.constant;
    EXPECT_EQ(set->constant(), c.accepted ? c.constant : 3) << c.constant;
    EXPECT_EQ(rejections.messages.size(), c.accepted ? 0u : 2u) << c.constant;
  }
}

#ifndef NDEBUG
TEST(NSLayoutConstraintDeathTest, WithoutAHandlerANonFiniteConstantAborts) {
  auto view = std::make_shared<UIView>();
  // Built with a finite constant outside the death statement, so the expected abort can come only
  // from the change to NaN.
  auto constraint = view->heightAnchor().constraint(1);
  EXPECT_DEATH(constraint->setConstant(std::nan("")), "constant must be finite, not");
}
#endif

TEST(NSLayoutConstraintTest, AnchorsMakeInactiveRecords) {
  auto parent = std::make_shared<UIView>();
  auto child = std::make_shared<UIView>();
  parent->addSubview(child);

  struct Case {
    std::shared_ptr<NSLayoutConstraint> constraint;
    Attribute first;
    std::shared_ptr<UIView> second;
    Attribute secondAttribute;
    double constant;
  };
  // The two sides need not name the same attribute: centerX is tied to trailing, and top to
  // bottom. A size given as a plain number has no second side, which reads back as a null item and
  // notAnAttribute.
  const Case cases[] = {
      {child->leadingAnchor().constraint(parent->leadingAnchor()), Attribute::leading, parent,
       Attribute::leading, 0},
      {child->trailingAnchor().constraint(parent->trailingAnchor(), -8), Attribute::trailing,
       parent, Attribute::trailing, -8},
      {child->centerXAnchor().constraint(parent->trailingAnchor(), 4), Attribute::centerX, parent,
       Attribute::trailing, 4},
      {child->centerYAnchor().constraint(parent->centerYAnchor()), Attribute::centerY, parent,
       Attribute::centerY, 0},
      {child->topAnchor().constraint(parent->bottomAnchor()), Attribute::top, parent,
       Attribute::bottom, 0},
      {child->heightAnchor().constraint(22), Attribute::height, nullptr, Attribute::notAnAttribute,
       22},
      {child->widthAnchor().constraint(0), Attribute::width, nullptr, Attribute::notAnAttribute, 0},
  };
  for (const Case& c : cases) {
    const auto& k = *c.constraint;
    EXPECT_EQ(k.firstItem(), child);
    EXPECT_EQ(k.firstAttribute(), c.first);
    EXPECT_EQ(k.relation(), Relation::equal);
    EXPECT_EQ(k.secondItem(), c.second);
    EXPECT_EQ(k.secondAttribute(), c.secondAttribute);
    EXPECT_EQ(k.multiplier(), 1);
    EXPECT_EQ(k.constant(), c.constant);
    EXPECT_EQ(k.priority(), NSLayoutConstraint::kRequired);
    EXPECT_EQ(k.identifier(), std::nullopt);
    EXPECT_FALSE(k.shouldBeArchived());
    EXPECT_FALSE(k.isActive());
  }
}

// The holder is the lowest view whose tree has both items, and a view counts as part of its own
// tree: leaf with right gives root, but leaf with left gives left. With no second item, or one in
// a separate tree, the first item is the holder.
TEST(NSLayoutConstraintTest, AnActiveConstraintIsHeldByTheNearestViewHoldingBothItems) {
  auto root = std::make_shared<UIView>();
  auto left = std::make_shared<UIView>();
  auto right = std::make_shared<UIView>();
  auto leaf = std::make_shared<UIView>();
  auto stranger = std::make_shared<UIView>();
  root->addSubview(left);
  root->addSubview(right);
  left->addSubview(leaf);

  struct Case {
    const char* what;
    std::shared_ptr<UIView> first, second, holder;
  };
  const Case cases[] = {
      {"siblings' cousins", leaf, right, root},    {"a child to its parent", leaf, left, left},
      {"a parent to its child", left, leaf, left}, {"a size", right, nullptr, right},
      {"no common view", leaf, stranger, leaf},
  };
  for (const Case& c : cases) {
    std::weak_ptr<NSLayoutConstraint> weak;
    {
      auto constraint = NSLayoutConstraint::make(c.first, Attribute::centerX, Relation::equal,
                                                 c.second, Attribute::centerX, 0.5, 0);
      weak = constraint;
      // The same constraint is passed twice, yet the holder must list it once.
      NSLayoutConstraint::activate({constraint, constraint});
    }
    // The block's pointer is gone by now, so lock() succeeds only if activation made something
    // else an owner.
    auto held = weak.lock();
    ASSERT_TRUE(held) << c.what;
    EXPECT_TRUE(held->isActive());
    EXPECT_EQ(c.holder->constraints(), std::vector{held}) << c.what;

    NSLayoutConstraint::deactivate({held});
    EXPECT_FALSE(held->isActive());
    EXPECT_TRUE(c.holder->constraints().empty()) << c.what;
    // This pointer must go before the check, or it would itself keep the constraint alive.
    held.reset();
    EXPECT_TRUE(weak.expired()) << c.what;
  }
}

TEST(NSLayoutConstraintTest, AConstraintWhoseFirstItemIsGoneStaysInactive) {
  auto other = std::make_shared<UIView>();
  auto gone = std::make_shared<UIView>();
  auto constraint = gone->widthAnchor().constraint(other->widthAnchor());
  // Drops the test's last pointer to the first view, which the constraint must not keep alive.
  // Activation then finds no holder, and the second item does not step in.
  gone.reset();
  constraint->setActive(true);
  EXPECT_FALSE(constraint->isActive());
  EXPECT_TRUE(other->constraints().empty());
}

}  // namespace
}  // namespace platform
