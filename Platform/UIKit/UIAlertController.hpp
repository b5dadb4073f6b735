#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/NSAttributedString.hpp"
#include "Platform/UIKit/UIAlertAction.hpp"
#include "Platform/UIKit/UIViewController.hpp"

namespace platform {

// An alert or action sheet. Its view holds a chain of three first subviews
// (the card and what carries its content); presented, the view sits in a
// container view of the window. The attributed title and message the
// platform keeps under private keys have typed setters here.
// Threading: main thread only.
class UIAlertController : public UIViewController {
 public:
  // The platform's raw values.
  enum class Style { actionSheet = 0, alert = 1 };

  static std::shared_ptr<UIAlertController> make(std::optional<std::string> title,
                                                 std::optional<std::string> message,
                                                 Style preferredStyle);
  UIAlertController(std::optional<std::string> title, std::optional<std::string> message,
                    Style preferredStyle);
  // As a subclass's nib initialiser: no title or message, alert style.
  UIAlertController(std::optional<std::string> nibName, std::shared_ptr<Bundle> bundle);

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title);
  const std::optional<std::string>& message() const { return message_; }
  void setMessage(std::optional<std::string> message);
  Style preferredStyle() const { return style_; }

  const std::vector<std::shared_ptr<UIAlertAction>>& actions() const { return actions_; }
  void addAction(std::shared_ptr<UIAlertAction> action);

  const std::optional<NSAttributedString>& attributedTitle() const { return attributedTitle_; }
  void setAttributedTitle(std::optional<NSAttributedString> text);
  const std::optional<NSAttributedString>& attributedMessage() const { return attributedMessage_; }
  void setAttributedMessage(std::optional<NSAttributedString> text);

  // A tap on the action at `index`: the alert is dismissed with animation,
  // then the action's handler runs. A disabled action or an alert that is
  // not presented does nothing.
  void tapAction(std::size_t index);

 protected:
  void loadView() override;

 private:
  std::optional<std::string> title_;
  std::optional<std::string> message_;
  Style style_ = Style::alert;
  std::vector<std::shared_ptr<UIAlertAction>> actions_;
  std::optional<NSAttributedString> attributedTitle_;
  std::optional<NSAttributedString> attributedMessage_;
};

}  // namespace platform
