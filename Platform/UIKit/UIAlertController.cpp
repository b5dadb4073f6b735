/*
 * Keeps an alert's texts and actions as recorded data and gives it a bare nest of views; nothing
 * here copies the texts or actions into those views. The setters check the thread first and then
 * store. A tap passes through tapAction(), which tests the index, the action and the presentation
 * before it dismisses the alert, and leaves the handler to the callback given to dismiss().
 */
#include "Platform/UIKit/UIAlertController.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace platform {

std::shared_ptr<UIAlertController> UIAlertController::make(std::optional<std::string> title,
                                                           std::optional<std::string> message,
                                                           Style preferredStyle) {
  return std::make_shared<UIAlertController>(std::move(title), std::move(message), preferredStyle);
}

UIAlertController::UIAlertController(std::optional<std::string> title,
                                     std::optional<std::string> message, Style preferredStyle)
    : title_(std::move(title)), message_(std::move(message)), style_(preferredStyle) {
  setModalPresentationStyle(UIModalPresentationStyle::overFullScreen);
}

UIAlertController::UIAlertController(std::optional<std::string> nibName,
                                     std::shared_ptr<Bundle> bundle)
    : UIViewController(std::move(nibName), std::move(bundle)) {
  setModalPresentationStyle(UIModalPresentationStyle::overFullScreen);
}

void UIAlertController::loadView() {
  auto view = std::make_shared<UIView>();
  auto level = view;
  // Each pass hangs a view inside the one made before it, giving the single chain view > inner >
  // inner > inner. Without moving `level` on, the three would be siblings.
  for (int depth = 0; depth < 3; ++depth) {
    auto inner = std::make_shared<UIView>();
    level->addSubview(inner);
    level = inner;
  }
  setView(view);
}

void UIAlertController::setTitle(std::optional<std::string> title) {
  MainThreadChecker::check("UIAlertController.title");
  title_ = std::move(title);
}

void UIAlertController::setMessage(std::optional<std::string> message) {
  MainThreadChecker::check("UIAlertController.message");
  message_ = std::move(message);
}

void UIAlertController::addAction(std::shared_ptr<UIAlertAction> action) {
  MainThreadChecker::check("UIAlertController.addAction");
  // Null is dropped here, so tapAction() can dereference whatever entry it finds.
  if (action) actions_.push_back(std::move(action));
}

void UIAlertController::setAttributedTitle(std::optional<NSAttributedString> text) {
  MainThreadChecker::check("UIAlertController.attributedTitle");
  attributedTitle_ = std::move(text);
}

void UIAlertController::setAttributedMessage(std::optional<NSAttributedString> text) {
  MainThreadChecker::check("UIAlertController.attributedMessage");
  attributedMessage_ = std::move(text);
}

void UIAlertController::tapAction(std::size_t index) {
  // The index test must come first, since the next operand reads actions_[index]: with two
  // actions, index 2 stops here.
  if (index >= actions_.size() || !actions_[index]->isEnabled() || !presentingViewController()) {
    return;
  }
  // The callback holds its own reference to the action, not the alert or the index, so it does not
  // depend on actions_ when it runs.
  auto action = actions_[index];
  dismiss(true, [action] {
    if (action->handler()) action->handler()(*action);
  });
}

}  // namespace platform
