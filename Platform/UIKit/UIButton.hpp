#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/UIControl.hpp"
#include "Platform/UIKit/UIImage.hpp"
#include "Platform/UIKit/UIImageView.hpp"
#include "Platform/UIKit/UILabel.hpp"

namespace platform {

// A button: a title, a title colour and an image per control state, recorded.
// What is not set for a state is that of the normal state. The image view and
// the title label are subviews made on first use; they show what is set for
// the button's current state.
// Threading: main thread only, as UIView.
class UIButton : public UIControl {
 public:
  using UIControl::UIControl;

  std::optional<std::string> title(UIControlState state) const;
  void setTitle(std::optional<std::string> title, UIControlState state);
  // Opaque white unless set.
  UIColor titleColor(UIControlState state) const;
  void setTitleColor(std::optional<UIColor> colour, UIControlState state);
  std::shared_ptr<UIImage> image(UIControlState state) const;
  void setImage(std::shared_ptr<UIImage> image, UIControlState state);

  // Drawn behind the title and image, stretched to the button.
  std::shared_ptr<UIImage> backgroundImage(UIControlState state) const;
  void setBackgroundImage(std::shared_ptr<UIImage> image, UIControlState state);
  std::shared_ptr<UIImageView> imageView();
  std::shared_ptr<UILabel> titleLabel();

  const UIEdgeInsets& imageEdgeInsets() const { return imageEdgeInsets_; }
  void setImageEdgeInsets(UIEdgeInsets insets);

 protected:
  void stateDidChange() override;

 private:
  template <class Value>
  static Value forState(const std::map<UIControlState, Value>& values, UIControlState state,
                        Value fallback);
  void showCurrentState();

  std::map<UIControlState, std::optional<std::string>> titles_;
  std::map<UIControlState, std::optional<UIColor>> titleColors_;
  std::map<UIControlState, std::shared_ptr<UIImage>> images_;
  std::map<UIControlState, std::shared_ptr<UIImage>> backgroundImages_;
  UIEdgeInsets imageEdgeInsets_;
  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UILabel> titleLabel_;
};

}  // namespace platform
