#pragma once

#include <memory>

#include "Platform/UIKit/UIViewController.hpp"

namespace platform {

// A declarative view that stands for a view controller: the framework makes
// the controller once, then only asks the representable to update it when the
// view is rendered again.
// Threading: main queue only.
class UIViewControllerRepresentable {
 public:
  // What the framework passes along; nothing is read from it here.
  struct Context {};

  virtual ~UIViewControllerRepresentable() = default;

  virtual std::shared_ptr<UIViewController> makeUIViewController(Context& context) const = 0;
  virtual void updateUIViewController(const std::shared_ptr<UIViewController>& controller,
                                      Context& context) const = 0;

 protected:
  UIViewControllerRepresentable() = default;
  UIViewControllerRepresentable(const UIViewControllerRepresentable&) = default;
  UIViewControllerRepresentable& operator=(const UIViewControllerRepresentable&) = default;
};

}  // namespace platform
