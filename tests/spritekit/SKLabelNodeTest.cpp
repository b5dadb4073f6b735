/*
 * Checks the frame a label computes from its text, font size, line limit and position, and how a
 * parent's accumulated frame takes in a child label. The expected numbers follow from a fixed
 * measure per character and line, so no real font is involved.
 */
#include "Platform/SpriteKit/SKLabelNode.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace platform {
namespace {

struct FrameCase {
  const char* text;
  double fontSize;
  int lines;
  CGPoint position;
  CGRect frame;
};

TEST(SKLabelNodeTest, FrameFollowsTheTextMeasure) {
  const FrameCase cases[] = {
      {"abcd", 10, 0, {100, 50}, {{88, 50}, {24, 12}}},
      {"", 10, 0, {100, 50}, {{100, 50}, {0, 0}}},
      // Several lines: the widest line, all lines high.
      {"ab\nabcd\nx", 10, 0, {0, 0}, {{-12, 0}, {24, 36}}},
      {"ab\nabcd\nx", 10, 2, {0, 0}, {{-12, 0}, {24, 24}}},
      // One line keeps the break as a character of the line.
      {"ab\nc", 20, 1, {0, 0}, {{-24, 0}, {48, 24}}},
      // A scalar, not a byte, per character.
      {"\xc3\xa9t\xc3\xa9", 10, 0, {0, 0}, {{-9, 0}, {18, 12}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto label = std::make_shared<SKLabelNode>("HelveticaNeue");
    label->setText(c.text);
    label->setFontSize(c.fontSize);
    label->setNumberOfLines(c.lines);
    label->setPosition(c.position);
    const CGRect frame = label->frame();
    EXPECT_DOUBLE_EQ(frame.minX(), c.frame.minX());
    EXPECT_DOUBLE_EQ(frame.minY(), c.frame.minY());
    EXPECT_DOUBLE_EQ(frame.width(), c.frame.width());
    EXPECT_DOUBLE_EQ(frame.height(), c.frame.height());
  }
}

TEST(SKLabelNodeTest, AccumulatedFrameTakesInChildrenInTheParentsCoordinates) {
  auto label = std::make_shared<SKLabelNode>("HelveticaNeue");
  label->setText("ab");
  label->setFontSize(10);
  label->setPosition({100, 100});  // own frame: 94..106 × 100..112
  auto child = std::make_shared<SKLabelNode>("HelveticaNeue");
  child->setText("abcd");
  child->setFontSize(10);
  child->setPosition({0, -20});  // 88..112 × 80..92 once moved by the parent
  label->addChild(child);
  const CGRect box = label->calculateAccumulatedFrame();
  // The child is wider and lower, so it sets both x edges and the bottom; the label sets the top.
  EXPECT_DOUBLE_EQ(box.minX(), 88);
  EXPECT_DOUBLE_EQ(box.maxX(), 112);
  EXPECT_DOUBLE_EQ(box.minY(), 80);
  EXPECT_DOUBLE_EQ(box.maxY(), 112);
}

}  // namespace
}  // namespace platform
