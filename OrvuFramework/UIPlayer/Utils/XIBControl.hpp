#pragma once

#include <memory>
#include <utility>

#include "OrvuFramework/UIPlayer/Utils/ClassName.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIViewExtension.hpp"
#include "Platform/UIKit/UIControl.hpp"

namespace orvu {

// A control filled from the nib named after its own class, as XIBView; the
// nib's content takes no touches, so they reach the control.
// Threading: main thread only.
class XIBControl : public platform::UIControl {
 public:
  template <class T = XIBControl, class... Args>
  static std::shared_ptr<T> make(platform::CGRect frame, Args&&... args) {
    auto control = std::make_shared<T>(frame, std::forward<Args>(args)...);
    control->loadNibContent(className(typeid(*control)));
    return control;
  }

  using UIControl::UIControl;

  void loadNibContent(const std::string& name) { orvu::loadNibContent(*this, name); }
};

}  // namespace orvu
