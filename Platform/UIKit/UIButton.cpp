/*
 * Records a button's content per control state and copies what fits the current state into two
 * subviews made on demand. Lookups go through forState(), which falls back to the normal state. A
 * change of title, colour, image or control state ends in showCurrentState(), which brings the
 * existing subviews up to date.
 */
#include "Platform/UIKit/UIButton.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

// The state is matched as a whole, not bit by bit: disabled and selected together are 2 | 4 = 6,
// so key 6 is tried, then 0, but not 2 or 4. An entry holding an empty value counts as unset, so
// storing none for a state brings the normal value back.
template <class Value>
Value UIButton::forState(const std::map<UIControlState, Value>& values, UIControlState state,
                         Value fallback) {
  for (auto key : {state, UIControlStateNormal}) {
    auto found = values.find(key);
    if (found != values.end() && found->second) return found->second;
  }
  return fallback;
}

std::optional<std::string> UIButton::title(UIControlState state) const {
  return forState(titles_, state, std::optional<std::string>());
}

void UIButton::setTitle(std::optional<std::string> title, UIControlState state) {
  MainThreadChecker::check("UIButton.setTitle");
  titles_[state] = std::move(title);
  showCurrentState();
}

UIColor UIButton::titleColor(UIControlState state) const {
  // The dereference is sound because the fallback holds a colour and forState() skips empty
  // entries.
  return *forState(titleColors_, state, std::optional<UIColor>(UIColor(1, 1, 1, 1)));
}

void UIButton::setTitleColor(std::optional<UIColor> colour, UIControlState state) {
  MainThreadChecker::check("UIButton.setTitleColor");
  titleColors_[state] = std::move(colour);
  showCurrentState();
}

std::shared_ptr<UIImage> UIButton::backgroundImage(UIControlState state) const {
  return forState(backgroundImages_, state, std::shared_ptr<UIImage>());
}

void UIButton::setBackgroundImage(std::shared_ptr<UIImage> image, UIControlState state) {
  MainThreadChecker::check("UIButton.setBackgroundImage");
  backgroundImages_[state] = std::move(image);
}

std::shared_ptr<UIImage> UIButton::image(UIControlState state) const {
  return forState(images_, state, std::shared_ptr<UIImage>());
}

void UIButton::setImage(std::shared_ptr<UIImage> image, UIControlState state) {
  MainThreadChecker::check("UIButton.setImage");
  images_[state] = std::move(image);
  showCurrentState();
}

std::shared_ptr<UIImageView> UIButton::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<UIImageView>();
    addSubview(imageView_);
    // The member has to be assigned before this call, which passes over a view that is still null;
    // otherwise the new view would stay blank until the next change.
    showCurrentState();
  }
  return imageView_;
}

std::shared_ptr<UILabel> UIButton::titleLabel() {
  if (!titleLabel_) {
    titleLabel_ = std::make_shared<UILabel>();
    addSubview(titleLabel_);
    showCurrentState();
  }
  return titleLabel_;
}

void UIButton::setImageEdgeInsets(UIEdgeInsets insets) {
  MainThreadChecker::set("UIButton.imageEdgeInsets", imageEdgeInsets_, insets);
}

void UIButton::stateDidChange() {
  showCurrentState();
}

void UIButton::showCurrentState() {
  // Reads the members and not imageView() or titleLabel(), which would create the views.
  if (imageView_) imageView_->setImage(image(state()));
  if (titleLabel_) {
    titleLabel_->setText(title(state()));
    titleLabel_->setTextColor(titleColor(state()));
  }
}

}  // namespace platform
