#pragma once

#include "Platform/UIKit/CALayer.hpp"

namespace platform {

// A layer that fills a shape; the fill is recorded. Opaque black unless set;
// none: no fill.
class CAShapeLayer : public CALayer {
 public:
  const std::optional<UIColor>& fillColor() const { return fillColor_; }
  void setFillColor(std::optional<UIColor> colour) { fillColor_ = std::move(colour); }

 private:
  std::optional<UIColor> fillColor_ = UIColor(0, 0, 0, 1);
};

}  // namespace platform
