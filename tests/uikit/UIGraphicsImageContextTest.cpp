/*
 * Tests a drawing context that records operations and returns them, in drawing order, as part of
 * an image. It also covers when a context closes, how a font measures text, when pattern colours
 * are equal and where the edges of a rectangle with a negative size lie.
 */
#include "Platform/UIKit/UIGraphicsImageContext.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Kind = DrawingOperation::Kind;

TEST(UIGraphicsImageContextTest, RecordsWhatIsDrawnIntoAnImageOfItsSize) {
  UIGraphicsImageContext context(CGSize{24, 20});
  UIColor white(1, 1, 1);
  auto font = UIFont::systemFont(9, UIFont::Weight::semibold);
  auto symbol =
      std::make_shared<UIImage>(UIImage::Origin::systemSymbol, "play.circle", CGSize{17, 17});
  // The 0.75 inset is half the line width, so the stroke just fills the context: 22.5 + 1.5 = 24
  // across and 18.5 + 1.5 = 20 down.
  context.strokeRoundedRect(CGRect{{0.75, 0.75}, {22.5, 18.5}}, 4, white, 1.5);
  context.drawText("HQ", CGRect{{6, 4}, {12, 11}}, font, white);
  context.drawImage(symbol, CGRect{{0, 0}, {24, 20}});

  auto image = context.image();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->origin(), UIImage::Origin::drawn);
  EXPECT_EQ(image->size(), (CGSize{24, 20}));
  const auto& ops = image->drawingOperations();
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].kind, Kind::strokeRoundedRect);
  EXPECT_EQ(ops[0].cornerRadius, 4);
  EXPECT_EQ(ops[0].lineWidth, 1.5);
  EXPECT_EQ(ops[0].colour, white);
  EXPECT_EQ(ops[1].kind, Kind::drawText);
  EXPECT_EQ(ops[1].text, "HQ");
  EXPECT_EQ(ops[1].font, font);
  EXPECT_EQ(ops[2].kind, Kind::drawImage);
  EXPECT_EQ(ops[2].image, symbol);
  EXPECT_EQ(ops[2].rect, (CGRect{{0, 0}, {24, 20}}));
}

TEST(UIGraphicsImageContextTest, ClosesAtEndOrWhenLeftAndIgnoresLaterDrawing) {
  // The count is shared by all contexts, so it is compared with its starting value, not with 0.
  int before = UIGraphicsImageContext::openCount();
  {
    // One context closes through end(), the other by leaving the block. The ended one must not be
    // counted off again when it is destroyed, or the last check would fall below `before`.
    UIGraphicsImageContext left(CGSize{1, 1});
    UIGraphicsImageContext ended(CGSize{1, 1});
    EXPECT_EQ(UIGraphicsImageContext::openCount(), before + 2);
    ended.end();
    ended.end();  // a second end changes nothing
    EXPECT_FALSE(ended.isOpen());
    EXPECT_EQ(UIGraphicsImageContext::openCount(), before + 1);
    ended.drawText("late", CGRect{}, UIFont::systemFont(10), UIColor(0, 0, 0));
    EXPECT_EQ(ended.image(), nullptr);
    // Taken while `left` is still open: the later text must not reach an image already handed out.
    auto drawnBefore = left.image();
    left.drawText("after", CGRect{}, UIFont::systemFont(10), UIColor(0, 0, 0));
    EXPECT_TRUE(drawnBefore->drawingOperations().empty()) << "an image taken is not changed";
  }
  EXPECT_EQ(UIGraphicsImageContext::openCount(), before);
}

TEST(UIFontTest, MeasuresByUnicodeScalarsNotBytes) {
  struct Case {
    const char* text;
    double width;
  };
  // Each scalar is 0.6 of the point size wide, so "HQ" at 10 points gives 12. The five bytes of
  // the accented word are three scalars and give 18. The height stays 12 even for empty text.
  const Case cases[] = {
      {"", 0},
      {"HQ", 2 * 0.6 * 10},
      {"\xC3\xA9t\xC3\xA9", 3 * 0.6 * 10},  // "été": two-byte scalars
      {"\xF0\x9F\x8E\xAC", 1 * 0.6 * 10},   // one four-byte scalar
  };
  auto font = UIFont::systemFont(10, UIFont::Weight::semibold);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto size = font.sizeOfText(c.text);
    EXPECT_DOUBLE_EQ(size.width, c.width);
    EXPECT_DOUBLE_EQ(size.height, 12);
  }
}

// The two images have the same origin, name and size, yet their patterns differ: equality goes by
// the image object, not its content.
TEST(UIColorPatternTest, EqualByTheirImage) {
  auto image = std::make_shared<UIImage>(UIImage::Origin::drawn, "", CGSize{2, 2});
  auto other = std::make_shared<UIImage>(UIImage::Origin::drawn, "", CGSize{2, 2});
  auto pattern = UIColor::fromPatternImage(image);
  EXPECT_EQ(pattern.patternImage(), image);
  EXPECT_EQ(pattern, UIColor::fromPatternImage(image));
  EXPECT_NE(pattern, UIColor::fromPatternImage(other));
  EXPECT_NE(pattern, UIColor(0, 0, 0, 1)) << "a plain colour with the same components";
  EXPECT_EQ(UIColor(0, 0, 0, 1).patternImage(), nullptr);
}

TEST(CGRectTest, EdgesOfARectWithANegativeSize) {
  // A width of -4 from x = 10 covers 6 to 10. Insetting starts from those edges: the origin
  // becomes (6 + 1, 10 + 2) and the size (4 - 2, 6 - 4).
  CGRect rect{{10, 10}, {-4, 6}};
  EXPECT_EQ(rect.minX(), 6);
  EXPECT_EQ(rect.maxX(), 10);
  EXPECT_EQ(rect.midY(), 13);
  EXPECT_EQ(rect.insetBy(1, 2), (CGRect{{7, 12}, {2, 2}}));
}

}  // namespace
}  // namespace platform
