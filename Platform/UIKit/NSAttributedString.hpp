#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIFont.hpp"

namespace platform {

// A text with attributes over its whole length, as far as they are used:
// a font and a foreground colour.
struct NSAttributedString {
  std::string string;
  std::optional<UIFont> font;
  std::optional<UIColor> foregroundColor;

  friend bool operator==(const NSAttributedString&, const NSAttributedString&) = default;
};

}  // namespace platform
