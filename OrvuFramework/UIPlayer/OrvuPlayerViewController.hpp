#pragma once

#include "Platform/UIKit/UIViewController.hpp"

namespace orvu {

// The public base of the library's player screen; hosts receive the one
// screen through Lumeno::getOrvuPlayerViewController(). In the base each
// operation only counts its call in the API-usage table, under the
// receiver's type name.
// Threading: main queue only.
class OrvuPlayerViewController : public platform::UIViewController {
 public:
  OrvuPlayerViewController() = default;

  virtual void enterFullscreen();
  virtual void exitFullscreen();
  virtual void setBackgroundMode(bool enabled);

 protected:
  // Counts "<type name>.<signature>".
  void countApiUsage(const char* signature) const;
};

}  // namespace orvu
