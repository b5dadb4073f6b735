/*
 * Passes a new tap count to MainThreadChecker::set together with the field it belongs to.
 */
#include "Platform/UIKit/UITapGestureRecognizer.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

void UITapGestureRecognizer::setNumberOfTapsRequired(std::size_t taps) {
  MainThreadChecker::set("UITapGestureRecognizer.numberOfTapsRequired", tapsRequired_, taps);
}

}  // namespace platform
