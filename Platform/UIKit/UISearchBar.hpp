#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/UISearchBarDelegate.hpp"
#include "Platform/UIKit/UITextField.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace platform {

// The platform's private view behind a search field.
class UISearchBarBackground : public UIView {
 public:
  using UIView::UIView;
};

// The search bar's text field. Among its subviews lies the platform's
// private background view, and its left view is the magnifier image view.
class UISearchTextField : public UITextField {
 public:
  using UITextField::UITextField;
  // The first direct subview that is the private background, if any.
  std::shared_ptr<UISearchBarBackground> backgroundView() const;
};

// A search field with its buttons. Its text is the text field's. The viewer
// is played by tests: type() changes the text and tells the delegate, the
// two buttons tell it they were clicked.
// Threading: main thread only.
class UISearchBar : public UIView {
 public:
  // The platform's raw values.
  enum class Style { defaultStyle = 0, prominent = 1, minimal = 2 };
  enum class BarStyle { defaultStyle = 0, black = 1 };
  enum class KeyboardAppearance { defaultAppearance = 0, dark = 1, light = 2 };

  explicit UISearchBar(CGRect frame = {});

  std::shared_ptr<UISearchBarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UISearchBarDelegate>& delegate);

  std::optional<std::string> text() const { return field_->text(); }
  void setText(std::optional<std::string> text);
  std::optional<std::string> placeholder() const { return field_->placeholder(); }
  void setPlaceholder(std::optional<std::string> placeholder);

  Style searchBarStyle() const { return style_; }
  void setSearchBarStyle(Style style);
  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle style);
  KeyboardAppearance keyboardAppearance() const { return keyboard_; }
  void setKeyboardAppearance(KeyboardAppearance appearance);

  // From system version 13 on; before, the same field is the value for the
  // key "searchField".
  const std::shared_ptr<UISearchTextField>& searchTextField() const { return field_; }
  std::shared_ptr<NSObject> valueForKey(const std::string& key) const;

  bool isFirstResponder() const { return field_->isFirstResponder(); }
  bool becomeFirstResponder() { return field_->becomeFirstResponder(); }
  bool resignFirstResponder() { return field_->resignFirstResponder(); }

  // The viewer's side.
  void type(const std::string& text);
  void clickSearchButton();
  void clickCancelButton();

 private:
  std::weak_ptr<UISearchBarDelegate> delegate_;
  std::shared_ptr<UISearchTextField> field_;
  Style style_ = Style::defaultStyle;
  BarStyle barStyle_ = BarStyle::defaultStyle;
  KeyboardAppearance keyboard_ = KeyboardAppearance::defaultAppearance;
};

}  // namespace platform
