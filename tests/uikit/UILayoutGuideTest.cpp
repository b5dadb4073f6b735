#include "Platform/UIKit/UILayoutGuide.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "Platform/UIKit/NSLayoutConstraint.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace platform {
namespace {

// A view's safe-area guide is made once and is no subview; a constraint
// between one of its subviews and the guide is held by the view itself.
TEST(UILayoutGuideTest, TheSafeAreaGuideBelongsToItsView) {
  auto root = std::make_shared<UIView>(CGRect{{0, 0}, {390, 844}});
  auto card = std::make_shared<UIView>();
  root->addSubview(card);
  auto guide = root->safeAreaLayoutGuide();
  ASSERT_TRUE(guide);
  EXPECT_EQ(root->safeAreaLayoutGuide(), guide);
  EXPECT_EQ(guide->owningView(), root);
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<UIView>>{card}));

  auto bottom = card->bottomAnchor().constraint(guide->bottomAnchor(), -8);
  bottom->setActive(true);
  EXPECT_EQ(root->constraints(), (std::vector<std::shared_ptr<NSLayoutConstraint>>{bottom}));
  EXPECT_TRUE(card->constraints().empty());

  // The guide does not keep its view alive.
  std::weak_ptr<UIView> weakRoot = root;
  root.reset();
  EXPECT_TRUE(weakRoot.expired());
  EXPECT_EQ(guide->owningView(), nullptr);
}

}  // namespace
}  // namespace platform
