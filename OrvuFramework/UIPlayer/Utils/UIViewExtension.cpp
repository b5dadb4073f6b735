/*
 * Puts a nib's view inside an existing view and passes border colours through to the layer.
 * Loading stops with a fatal error before the view is changed.
 */
#include "OrvuFramework/UIPlayer/Utils/UIViewExtension.hpp"

#include <memory>

#include "OrvuFramework/Core/FatalError.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/UIKit/UIControl.hpp"
#include "Platform/UIKit/UINib.hpp"

namespace orvu {

void loadNibContent(platform::UIView& view, const std::string& name) {
  // typeid on a reference to a polymorphic object gives its runtime class, so a subclass is looked
  // up in its own bundle.
  auto bundle = platform::Bundle::forClass(typeid(view));
  auto objects = platform::UINib(name, bundle).instantiate(&view);
  if (objects.empty())
    fatalError("No nib named \"" + name + "\" in the bundle of its class", __FILE__, __LINE__);
  auto content = std::dynamic_pointer_cast<platform::UIView>(objects.front());
  if (!content)
    fatalError("The first object of the nib \"" + name + "\" is not a view", __FILE__, __LINE__);
  // Bounds, not frame: a subview is placed in its parent's own coordinates, so the parent's
  // position must not be added again.
  content->setFrame(view.bounds());
  content->setUserInteractionEnabled(dynamic_cast<platform::UIControl*>(&view) == nullptr);
  content->setBackgroundColor(platform::UIColor::clear());
  // Both flexible sizes keep the content covering the view when it is resized later.
  content->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth |
                               platform::UIViewAutoresizingFlexibleHeight);
  view.addSubview(content);
}

std::optional<platform::UIColor> borderColor(const platform::UIView& view) {
  return view.layer()->borderColor();
}

void setBorderColor(platform::UIView& view, std::optional<platform::UIColor> colour) {
  view.layer()->setBorderColor(std::move(colour));
}

}  // namespace orvu
