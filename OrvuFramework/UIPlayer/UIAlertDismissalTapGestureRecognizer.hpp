#pragma once

#include <functional>

#include "Platform/UIKit/UITapGestureRecognizer.hpp"

namespace orvu {

// The tap outside an alert that dismisses it.
class UIAlertDismissalTapGestureRecognizer : public platform::UITapGestureRecognizer {
 public:
  std::function<void()> dismissClosure;
};

}  // namespace orvu
