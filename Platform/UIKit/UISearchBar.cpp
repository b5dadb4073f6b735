/*
 * Builds a search bar around one text field, which owns the text, the placeholder and the first
 * responder state; the bar itself keeps only its styles and a weak link to its delegate. The
 * viewer's actions run through type() and the two click methods, which end in a delegate call if
 * the delegate is still alive.
 */
#include "Platform/UIKit/UISearchBar.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"
#include "Platform/UIKit/UIImage.hpp"
#include "Platform/UIKit/UIImageView.hpp"

namespace platform {

std::shared_ptr<UISearchBarBackground> UISearchTextField::backgroundView() const {
  for (const auto& subview : subviews()) {
    if (auto background = std::dynamic_pointer_cast<UISearchBarBackground>(subview))
      return background;
  }
  return nullptr;
}

UISearchBar::UISearchBar(CGRect frame)
    : UIView(frame), field_(std::make_shared<UISearchTextField>()) {
  // The field is already owned by a shared_ptr here, so the background gets a working link to its
  // superview.
  field_->addSubview(std::make_shared<UISearchBarBackground>());
  // The platform's own magnifier, whatever symbols the OS version lists.
  field_->setLeftView(std::make_shared<UIImageView>(
      std::make_shared<UIImage>(UIImage::Origin::systemSymbol, "magnifyingglass", CGSize{17, 17})));
}

void UISearchBar::setDelegate(const std::shared_ptr<UISearchBarDelegate>& delegate) {
  MainThreadChecker::check("UISearchBar.delegate");
  delegate_ = delegate;
}

void UISearchBar::setText(std::optional<std::string> text) {
  field_->setText(std::move(text));
}

void UISearchBar::setPlaceholder(std::optional<std::string> placeholder) {
  field_->setPlaceholder(std::move(placeholder));
}

void UISearchBar::setSearchBarStyle(Style style) {
  MainThreadChecker::check("UISearchBar.searchBarStyle");
  style_ = style;
}

void UISearchBar::setBarStyle(BarStyle style) {
  MainThreadChecker::check("UISearchBar.barStyle");
  barStyle_ = style;
}

void UISearchBar::setKeyboardAppearance(KeyboardAppearance appearance) {
  MainThreadChecker::check("UISearchBar.keyboardAppearance");
  keyboard_ = appearance;
}

std::shared_ptr<NSObject> UISearchBar::valueForKey(const std::string& key) const {
  // Any other key gives null instead of raising.
  return key == "searchField" ? field_ : nullptr;
}

void UISearchBar::type(const std::string& text) {
  // Stored first, so a delegate that reads text() during the call sees the new text. A direct
  // setText() tells the delegate nothing.
  setText(text);
  if (auto listener = delegate()) listener->textDidChange(*this, text);
}

void UISearchBar::clickSearchButton() {
  if (auto listener = delegate()) listener->searchButtonClicked(*this);
}

void UISearchBar::clickCancelButton() {
  if (auto listener = delegate()) listener->cancelButtonClicked(*this);
}

}  // namespace platform
