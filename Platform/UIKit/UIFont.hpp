#pragma once

#include <string_view>

#include "Platform/UIKit/CGGeometry.hpp"

namespace platform {

// A system font: a point size and a weight. Nothing is rasterised, so text
// is measured by a fixed rule (sizeOfText) instead of by glyphs.
class UIFont {
 public:
  enum class Weight { regular, medium, semibold, bold };

  static UIFont systemFont(double pointSize, Weight weight = Weight::regular) {
    return UIFont(pointSize, weight);
  }

  double pointSize() const { return pointSize_; }
  Weight weight() const { return weight_; }

  // The box `text` takes on one line: 0.6 of the point size per Unicode
  // scalar, 1.2 of the point size high (also when empty). An approximation
  // that only keeps placement arithmetic checkable.
  CGSize sizeOfText(std::string_view text) const;

  friend bool operator==(const UIFont&, const UIFont&) = default;

 private:
  UIFont(double pointSize, Weight weight) : pointSize_(pointSize), weight_(weight) {}

  double pointSize_;
  Weight weight_;
};

}  // namespace platform
