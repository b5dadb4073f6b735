/*
 * Stores what a text field shows and whether it is first responder, after a main thread check in
 * each setter. The plain and the attributed placeholder are two forms of one value, so each of
 * their setters rewrites both fields.
 */
#include "Platform/UIKit/UITextField.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

void UITextField::setText(std::optional<std::string> text) {
  MainThreadChecker::check("UITextField.text");
  text_ = std::move(text);
}

void UITextField::setPlaceholder(std::optional<std::string> placeholder) {
  MainThreadChecker::check("UITextField.placeholder");
  attributedPlaceholder_.reset();
  // Copied here because the next statement moves the string away. None clears both forms.
  if (placeholder) attributedPlaceholder_ = NSAttributedString{*placeholder, {}, {}};
  placeholder_ = std::move(placeholder);
}

void UITextField::setAttributedPlaceholder(std::optional<NSAttributedString> placeholder) {
  MainThreadChecker::check("UITextField.attributedPlaceholder");
  placeholder_.reset();
  // The plain text must be read before the attributed string is moved below.
  if (placeholder) placeholder_ = placeholder->string;
  attributedPlaceholder_ = std::move(placeholder);
}

void UITextField::setTextColor(std::optional<UIColor> colour) {
  MainThreadChecker::check("UITextField.textColor");
  textColor_ = std::move(colour);
}

void UITextField::setFont(std::optional<UIFont> font) {
  MainThreadChecker::check("UITextField.font");
  font_ = std::move(font);
}

void UITextField::setBorderStyle(BorderStyle style) {
  MainThreadChecker::check("UITextField.borderStyle");
  borderStyle_ = style;
}

void UITextField::setLeftView(std::shared_ptr<UIView> view) {
  MainThreadChecker::check("UITextField.leftView");
  leftView_ = std::move(view);
}

bool UITextField::becomeFirstResponder() {
  MainThreadChecker::check("UITextField.becomeFirstResponder");
  // Changes this field's flag alone; another field that was first responder keeps its own.
  firstResponder_ = true;
  return true;
}

bool UITextField::resignFirstResponder() {
  MainThreadChecker::check("UITextField.resignFirstResponder");
  firstResponder_ = false;
  return true;
}

}  // namespace platform
