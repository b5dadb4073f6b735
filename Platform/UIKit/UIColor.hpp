#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class UIImage;

// A colour: red, green, blue and alpha, each from 0 to 1. A plain value; the
// components are kept as given.
class UIColor {
 public:
  UIColor(double red, double green, double blue, double alpha = 1.0)
      : red_(red), green_(green), blue_(blue), alpha_(alpha) {}

  // A colour that tiles `image`. Its components read as opaque black; two
  // pattern colours are equal when they tile the same image object.
  static UIColor fromPatternImage(std::shared_ptr<const UIImage> image);
  // The tiled image of a pattern colour; none for a plain colour.
  const std::shared_ptr<const UIImage>& patternImage() const { return patternImage_; }

  // Fully transparent black.
  static UIColor clear() { return UIColor(0, 0, 0, 0); }
  // The system's opaque mid grey.
  static UIColor systemGray() { return UIColor(142.0 / 255, 142.0 / 255, 147.0 / 255, 1); }
  // The same colour with another alpha (a pattern colour stays a pattern).
  UIColor withAlphaComponent(double alpha) const {
    UIColor copy = *this;
    copy.alpha_ = alpha;
    return copy;
  }

  // The colour of a colour text: an optional "#", then 3, 6 or 8 characters
  // (RGB, RRGGBB, RRGGBBAA; the short forms are opaque). The characters are
  // read as one hexadecimal number (leading white space and "0x" allowed,
  // reading stops at the first other character); when no digit can be read
  // there, each pair is read on its own as strtoul reads it, capped to 0..255.
  // None for any other count of characters.
  static std::optional<UIColor> fromHexString(std::string_view hexString);
  // "#RRGGBB", and "AA" after it when alpha is below 1; upper-case digits.
  // Components are capped to 0..1 first, a NaN one counting as 0.
  std::string hexString() const;

  // The colours of the option sheets, opaque; each made once.
  static const UIColor& sheetSeparator();
  static const UIColor& sheetAccessoryTint();
  static const UIColor& sheetSelectedBackground();

  double red() const { return red_; }
  double green() const { return green_; }
  double blue() const { return blue_; }
  double alpha() const { return alpha_; }

  friend bool operator==(const UIColor&, const UIColor&) = default;

 private:
  double red_;
  double green_;
  double blue_;
  double alpha_;
  std::shared_ptr<const UIImage> patternImage_;
};

}  // namespace platform
