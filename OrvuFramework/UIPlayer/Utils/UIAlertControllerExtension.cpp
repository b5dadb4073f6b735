/*
 * Restyles, moves and dismisses a system alert by reaching into its view hierarchy. The colour and
 * position helpers walk down first subviews, while the tap helper works on the view's superview,
 * so it has an effect only once the alert is in a container. Where the expected view is absent,
 * these helpers leave the alert as it is.
 */
#include "OrvuFramework/UIPlayer/Utils/UIAlertControllerExtension.hpp"

#include "OrvuFramework/UIPlayer/UIAlertDismissalTapGestureRecognizer.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace orvu {

namespace {

std::shared_ptr<platform::UIView> firstSubview(const std::shared_ptr<platform::UIView>& view) {
  // Null in gives null out, so calls can be nested without a check at each level.
  if (!view || view->subviews().empty()) return nullptr;
  return view->subviews().front();
}

std::optional<platform::NSAttributedString> attributed(const std::optional<std::string>& text,
                                                       std::optional<platform::UIFont> font,
                                                       std::optional<platform::UIColor> colour) {
  if (!text) return std::nullopt;
  return platform::NSAttributedString{*text, std::move(font), std::move(colour)};
}

}  // namespace

void setBackgroundColor(platform::UIAlertController& alert, platform::UIColor colour) {
  // Depends on how the alert nests its views; if the chain ends early, nothing is coloured.
  auto card = firstSubview(firstSubview(firstSubview(alert.view())));
  if (card) card->setBackgroundColor(colour);
}

void setTitle(platform::UIAlertController& alert, std::optional<platform::UIFont> font,
              std::optional<platform::UIColor> colour) {
  if (auto text = attributed(alert.title(), std::move(font), std::move(colour))) {
    alert.setAttributedTitle(text);
  }
}

void setMessage(platform::UIAlertController& alert, std::optional<platform::UIFont> font,
                std::optional<platform::UIColor> colour) {
  if (auto text = attributed(alert.message(), std::move(font), std::move(colour))) {
    alert.setAttributedMessage(text);
  }
}

double verticalOffset(const platform::UIAlertController& alert, AlertPosition position) {
  auto view = alert.viewIfLoaded();
  // Asking for the view only if loaded keeps this query from loading it.
  if (!view) return 0;
  auto container = view->superview();
  // Without a container the view's own height is the measure.
  double height = (container ? container : view)->frame().size.height;
  switch (position) {
    case AlertPosition::top:
      // The y axis points down, so a negative offset moves up: a height of 800 gives -200 for top
      // and 200 for bottom.
      return -0.25 * height;
    case AlertPosition::bottom:
      return 0.25 * height;
    default:
      return 0;
  }
}

void applyPosition(platform::UIAlertController& alert, AlertPosition position) {
  // Reading view() first also loads the view, so verticalOffset() below finds one.
  auto view = alert.view();
  if (view->subviews().empty()) return;
  auto moved = alert.actions().empty() ? firstSubview(view) : view;
  // The transform is replaced, not added to, so repeated calls do not accumulate and center puts
  // the view back.
  moved->setTransform(
      platform::CGAffineTransform::makeTranslation(0, verticalOffset(alert, position)));
}

void addTapOutsideDismissal(const std::shared_ptr<platform::UIAlertController>& alert,
                            std::function<void()> dismissClosure) {
  auto container = alert->view()->superview();
  if (!container) return;
  container->setUserInteractionEnabled(true);
  auto recognizer = std::make_shared<UIAlertDismissalTapGestureRecognizer>();
  recognizer->dismissClosure = std::move(dismissClosure);
  // The container keeps the recogniser and its action; a strong capture here would keep the alert
  // alive with them.
  std::weak_ptr<platform::UIAlertController> weak = alert;
  recognizer->addTarget(std::weak_ptr<const void>(alert),
                        [weak](platform::UIGestureRecognizer& sender) {
                          if (auto shown = weak.lock()) dismissOnTapOutside(*shown, sender);
                        });
  container->addGestureRecognizer(recognizer);
}

void dismissOnTapOutside(platform::UIAlertController& alert,
                         platform::UIGestureRecognizer& sender) {
  auto* tap = dynamic_cast<UIAlertDismissalTapGestureRecognizer*>(&sender);
  if (tap && tap->dismissClosure) {
    // The closure takes over completely: the alert stays up unless the closure dismisses it.
    tap->dismissClosure();
  } else {
    alert.dismiss(true);
  }
}

}  // namespace orvu
