#pragma once

#include <memory>
#include <utility>

#include "OrvuFramework/UIPlayer/Utils/ClassName.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIViewExtension.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace orvu {

// A view filled from the nib named after its own class, so that a subclass
// loads the nib of the subclass. Make it with make<T>(): a constructor cannot
// see the class being built, so the nib is loaded once the object exists.
// Threading: main thread only.
class XIBView : public platform::UIView {
 public:
  template <class T = XIBView, class... Args>
  static std::shared_ptr<T> make(platform::CGRect frame, Args&&... args) {
    auto view = std::make_shared<T>(frame, std::forward<Args>(args)...);
    view->loadNibContent(className(typeid(*view)));
    return view;
  }

  using UIView::UIView;

  void loadNibContent(const std::string& name) { orvu::loadNibContent(*this, name); }
};

}  // namespace orvu
