#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/NSAttributedString.hpp"
#include "Platform/UIKit/UIControl.hpp"
#include "Platform/UIKit/UIFont.hpp"

namespace platform {

// A one-line text entry. Typing is not routed here: the owner (a search bar)
// or a test sets the text.
// Threading: main thread only.
class UITextField : public UIControl {
 public:
  // The platform's raw values.
  enum class BorderStyle { none = 0, line = 1, bezel = 2, roundedRect = 3 };

  using UIControl::UIControl;

  const std::optional<std::string>& text() const { return text_; }
  void setText(std::optional<std::string> text);
  // Setting one replaces the other, as on the platform.
  const std::optional<std::string>& placeholder() const { return placeholder_; }
  void setPlaceholder(std::optional<std::string> placeholder);
  const std::optional<NSAttributedString>& attributedPlaceholder() const {
    return attributedPlaceholder_;
  }
  void setAttributedPlaceholder(std::optional<NSAttributedString> placeholder);

  const std::optional<UIColor>& textColor() const { return textColor_; }
  void setTextColor(std::optional<UIColor> colour);
  const std::optional<UIFont>& font() const { return font_; }
  void setFont(std::optional<UIFont> font);
  BorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(BorderStyle style);
  std::shared_ptr<UIView> leftView() const { return leftView_; }
  void setLeftView(std::shared_ptr<UIView> view);

  bool isFirstResponder() const { return firstResponder_; }
  bool becomeFirstResponder();
  bool resignFirstResponder();

 private:
  std::optional<std::string> text_;
  std::optional<std::string> placeholder_;
  std::optional<NSAttributedString> attributedPlaceholder_;
  std::optional<UIColor> textColor_;
  std::optional<UIFont> font_;
  BorderStyle borderStyle_ = BorderStyle::none;
  std::shared_ptr<UIView> leftView_;
  bool firstResponder_ = false;
};

}  // namespace platform
