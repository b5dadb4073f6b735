/*
 * Presents, replaces and removes scenes on one view, checking that view and scene point at each
 * other only while presented, and that the anchor point shifts the scene's frame.
 */
#include "Platform/SpriteKit/SKView.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(SKViewTest, PresentsOneSceneAndNodesLeaveTheirParent) {
  auto view = std::make_shared<SKView>(CGRect{{0, 0}, {300, 200}});
  auto scene = std::make_shared<SKScene>(CGSize{300, 200});
  scene->setAnchorPoint({0, 0});
  scene->setBackgroundColor(UIColor::clear());
  view->presentScene(scene);
  EXPECT_EQ(view->scene(), scene);
  EXPECT_EQ(scene->view(), view);

  auto label = std::make_shared<SKNode>();
  scene->addChild(label);
  EXPECT_EQ(label->parent(), scene);
  label->removeFromParent();
  EXPECT_TRUE(scene->children().empty());

  struct AnchorCase {
    CGPoint anchor;
    CGRect frame;
  };
  // The origin is minus the anchor times the size: 0.5 * 300 gives -150 and 0.5 * 200 gives -100.
  for (const auto& c : {AnchorCase{{0, 0}, {{0, 0}, {300, 200}}},
                        AnchorCase{{0.5, 0.5}, {{-150, -100}, {300, 200}}}}) {
    scene->setAnchorPoint(c.anchor);
    EXPECT_EQ(scene->frame().origin, c.frame.origin);
    EXPECT_EQ(scene->frame().size, c.frame.size);
  }

  auto next = std::make_shared<SKScene>(CGSize{1, 1});
  // Presenting another scene has to clear the old scene's link to the view.
  view->presentScene(next);
  EXPECT_EQ(scene->view(), nullptr);
  view->presentScene(nullptr);
  EXPECT_EQ(next->view(), nullptr);
}

}  // namespace
}  // namespace platform
