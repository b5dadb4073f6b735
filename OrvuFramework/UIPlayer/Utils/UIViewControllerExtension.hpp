#pragma once

#include <functional>
#include <memory>

#include "OrvuFramework/UIPlayer/Utils/ClassName.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/UIKit/UIViewController.hpp"

namespace orvu {

// Asks the device to turn to an orientation the controller supports: from a
// landscape interface to portrait when the controller supports a portrait
// orientation, from a portrait one to landscape when it supports both
// landscape sides. A child controller is never turned; an unknown interface
// orientation turns nothing.
void rotateToSupportedOrientation(const platform::UIViewController& controller);

// A new controller of type T whose view comes from the nib named after T in
// the bundle of T's class. T takes (nib name, bundle) like UIViewController.
template <class T>
std::shared_ptr<T> instantiateFromNib() {
  return std::make_shared<T>(className<T>(), platform::Bundle::forClass(typeid(T)));
}

// Dismisses the controller `seconds` from now on the main queue, unless it
// is gone by then (then the completion does not run either).
void dismiss(const std::shared_ptr<platform::UIViewController>& controller, double seconds,
             bool animated, std::function<void()> completion = nullptr);

}  // namespace orvu
