#pragma once

#include <optional>
#include <string>

#include "Platform/SpriteKit/SKNode.hpp"
#include "Platform/UIKit/UIColor.hpp"

namespace platform {

// A node that draws text, its position being the horizontal centre of the
// text on the baseline of its last line.
//
// The frame follows UIFont::sizeOfText for the font size, whatever the font
// name: each line is 0.6 × fontSize wide per Unicode scalar and 1.2 ×
// fontSize high; the frame is as wide as the widest line, as high as all
// lines, centred on position.x and rising from position.y. Lines are split
// at "\n"; numberOfLines 0 keeps all of them, n keeps the first n, and 1
// (the default) draws the text on one line. An empty text has an empty frame.
// Threading: main thread only.
class SKLabelNode : public SKNode {
 public:
  explicit SKLabelNode(std::string fontName) : fontName_(std::move(fontName)) {}

  const std::string& fontName() const { return fontName_; }
  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  double fontSize() const { return fontSize_; }
  void setFontSize(double size) { fontSize_ = size; }
  double alpha() const { return alpha_; }
  void setAlpha(double alpha) { alpha_ = alpha; }
  // The blend colour and the text colour; none draws nothing tinted.
  const std::optional<UIColor>& color() const { return color_; }
  void setColor(std::optional<UIColor> colour) { color_ = std::move(colour); }
  const std::optional<UIColor>& fontColor() const { return fontColor_; }
  void setFontColor(std::optional<UIColor> colour) { fontColor_ = std::move(colour); }
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines) { numberOfLines_ = lines; }

  CGRect frame() const override;

 private:
  std::string fontName_;
  std::string text_;
  double fontSize_ = 32;
  double alpha_ = 1;
  std::optional<UIColor> color_;
  std::optional<UIColor> fontColor_ = UIColor(1, 1, 1, 1);
  int numberOfLines_ = 1;
};

}  // namespace platform
