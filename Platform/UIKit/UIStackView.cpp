/*
 * Passes a new spacing to MainThreadChecker::set together with the field it belongs to.
 */
#include "Platform/UIKit/UIStackView.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

void UIStackView::setSpacing(double spacing) {
  MainThreadChecker::set("UIStackView.spacing", spacing_, spacing);
}

}  // namespace platform
