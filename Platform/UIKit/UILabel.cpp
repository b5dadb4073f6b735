/*
 * Each setter passes a property name, the field and its new value to MainThreadChecker::set, and
 * none of them measures text or touches the label's frame.
 */
#include "Platform/UIKit/UILabel.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

void UILabel::setText(std::optional<std::string> text) {
  MainThreadChecker::set("UILabel.text", text_, std::move(text));
}

void UILabel::setTextColor(UIColor colour) {
  MainThreadChecker::set("UILabel.textColor", textColor_, std::move(colour));
}

void UILabel::setFont(UIFont font) {
  MainThreadChecker::set("UILabel.font", font_, std::move(font));
}

void UILabel::setEnabled(bool enabled) {
  MainThreadChecker::set("UILabel.isEnabled", enabled_, enabled);
}

}  // namespace platform
