#pragma once

#include <optional>
#include <string>

#include "Platform/UIKit/UIFont.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace platform {

// A view that shows a line of text, recorded.
// Threading: main thread only, as UIView.
class UILabel : public UIView {
 public:
  using UIView::UIView;

  // None: no text.
  const std::optional<std::string>& text() const { return text_; }
  void setText(std::optional<std::string> text);
  // Opaque black unless set.
  const UIColor& textColor() const { return textColor_; }
  void setTextColor(UIColor colour);
  // The system font of 17 points unless set.
  const UIFont& font() const { return font_; }
  void setFont(UIFont font);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);

 private:
  std::optional<std::string> text_;
  UIColor textColor_{0, 0, 0, 1};
  UIFont font_ = UIFont::systemFont(17);
  bool enabled_ = true;
};

}  // namespace platform
