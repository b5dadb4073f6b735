/*
 * Records an indicator's style, colour and animation state, passing each change through
 * MainThreadChecker first. Starting and stopping only flip a flag.
 */
#include "Platform/UIKit/UIActivityIndicatorView.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

void UIActivityIndicatorView::setStyle(UIActivityIndicatorViewStyle style) {
  MainThreadChecker::set("UIActivityIndicatorView.style", style_, style);
}

void UIActivityIndicatorView::setColor(UIColor colour) {
  MainThreadChecker::set("UIActivityIndicatorView.color", color_, std::move(colour));
}

void UIActivityIndicatorView::startAnimating() {
  // Where check() returns despite a violation, as with a handler set or under NDEBUG, the flag
  // still changes.
  MainThreadChecker::check("UIActivityIndicatorView.startAnimating");
  animating_ = true;
}

void UIActivityIndicatorView::stopAnimating() {
  MainThreadChecker::check("UIActivityIndicatorView.stopAnimating");
  animating_ = false;
}

}  // namespace platform
