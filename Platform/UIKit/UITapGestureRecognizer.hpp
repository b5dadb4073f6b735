#pragma once

#include <cstddef>

#include "Platform/UIKit/UIGestureRecognizer.hpp"

namespace platform {

// Recognises one or more taps in a row.
class UITapGestureRecognizer : public UIGestureRecognizer {
 public:
  std::size_t numberOfTapsRequired() const { return tapsRequired_; }
  void setNumberOfTapsRequired(std::size_t taps);

 private:
  std::size_t tapsRequired_ = 1;
};

}  // namespace platform
