#include "Platform/UIKit/UITapGestureRecognizer.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

void UITapGestureRecognizer::setNumberOfTapsRequired(std::size_t taps) {
  MainThreadChecker::check("UITapGestureRecognizer.numberOfTapsRequired");
  tapsRequired_ = taps;
}

}  // namespace platform
