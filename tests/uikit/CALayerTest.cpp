/*
 * Checks how layers form a tree: the order of sublayers, the single superlayer of each layer, the
 * refusal of cycles, and ownership while a layer moves. Most tests name their layers and compare
 * the list of names after each change, so a failure shows the whole order.
 */
#include "Platform/UIKit/CALayer.hpp"

#include <gtest/gtest.h>

#include "Platform/AVFoundation/AVPlayerLayer.hpp"
#include "Platform/UIKit/CAShapeLayer.hpp"

namespace platform {
namespace {

std::shared_ptr<CALayer> named(const char* name) {
  auto layer = std::make_shared<CALayer>();
  layer->setName(name);
  return layer;
}

std::vector<std::string> names(const CALayer& layer) {
  std::vector<std::string> out;
  for (const auto& sublayer : layer.sublayers()) out.push_back(sublayer->name());
  return out;
}

TEST(CALayerTest, SublayersKeepTheirOrderAndOneSuperlayer) {
  auto root = named("root");
  auto a = named("a"), b = named("b"), c = named("c");
  root->addSublayer(a);
  root->addSublayer(b);
  root->insertSublayer(c, 0);
  EXPECT_EQ(names(*root), (std::vector<std::string>{"c", "a", "b"}));
  // An index past the end is not an error: the layer goes last.
  root->insertSublayer(named("last"), 99);
  EXPECT_EQ(names(*root).back(), "last");

  auto other = named("other");
  other->addSublayer(a);  // moves it
  EXPECT_EQ(names(*root), (std::vector<std::string>{"c", "b", "last"}));
  EXPECT_EQ(a->superlayer(), other);

  root->addSublayer(c);  // already there: moves to the front
  EXPECT_EQ(names(*root), (std::vector<std::string>{"b", "last", "c"}));

  b->removeFromSuperlayer();
  EXPECT_EQ(b->superlayer(), nullptr);
  EXPECT_EQ(names(*root), (std::vector<std::string>{"last", "c"}));
  b->removeFromSuperlayer();  // without a superlayer: nothing
}

TEST(CALayerTest, ALayerCannotContainItselfOrItsSuperlayers) {
  auto root = named("root");
  auto child = named("child");
  auto grandchild = named("grandchild");
  root->addSublayer(child);
  child->addSublayer(grandchild);

  // The three calls try the layer itself, a superlayer two levels up and the direct superlayer.
  // Each must be refused before anything is detached, or child would be missing from root below.
  child->addSublayer(child);
  grandchild->addSublayer(root);
  grandchild->insertSublayer(child, 0);
  EXPECT_TRUE(grandchild->sublayers().empty());
  EXPECT_EQ(names(*root), (std::vector<std::string>{"child"}));
  EXPECT_EQ(root->superlayer(), nullptr);
}

TEST(CALayerTest, AMovedLayerOutlivesItsOldSuperlayersLastReference) {
  auto root = named("root");
  std::weak_ptr<CALayer> watched;
  {
    // Once this scope ends, root's list holds the only strong reference. Moving the layer takes it
    // out of that list, so the move must hold a reference of its own until the layer is back in.
    auto only = named("only");
    watched = only;
    root->addSublayer(only);
  }
  root->insertSublayer(root->sublayers().front(), 0);  // the vector held the last reference
  ASSERT_FALSE(watched.expired());
  EXPECT_EQ(names(*root), (std::vector<std::string>{"only"}));
}

TEST(CALayerTest, ShapeAndPlayerLayersAreLayers) {
  auto root = named("Root Layer");
  auto shape = std::make_shared<CAShapeLayer>();
  // A new shape is filled with opaque black; an empty optional, set next, means no colour and must
  // not fall back to black.
  EXPECT_EQ(shape->fillColor(), UIColor(0, 0, 0, 1));
  shape->setFillColor(std::nullopt);
  EXPECT_EQ(shape->fillColor(), std::nullopt);
  auto player = std::make_shared<AVPlayerLayer>();
  player->setMasksToBounds(true);
  root->addSublayer(shape);
  root->addSublayer(player);
  EXPECT_EQ(root->sublayers().size(), 2u);
  // The cast shows that the list still holds the player layer itself, with the flag set before it
  // was added.
  EXPECT_TRUE(std::dynamic_pointer_cast<AVPlayerLayer>(root->sublayers()[1])->masksToBounds());
  EXPECT_EQ(player->superlayer(), root);
}

}  // namespace
}  // namespace platform
