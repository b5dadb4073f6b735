#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/CGGeometry.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIFont.hpp"

namespace platform {

class UIImage;

// One step drawn into an image context, kept as given; only the fields of its
// kind are set.
struct DrawingOperation {
  enum class Kind { strokeRoundedRect, drawText, drawImage };

  Kind kind = Kind::strokeRoundedRect;
  CGRect rect;
  double cornerRadius = 0;               // strokeRoundedRect
  double lineWidth = 0;                  // strokeRoundedRect
  std::optional<UIColor> colour;         // strokeRoundedRect, drawText
  std::string text;                      // drawText
  std::optional<UIFont> font;            // drawText
  std::shared_ptr<const UIImage> image;  // drawImage
};

}  // namespace platform
