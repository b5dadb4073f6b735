#pragma once

#include <optional>
#include <string>

#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace orvu {

// Fills `view` from the nib named `name` in the bundle of the view's own
// class: the nib's first top-level object becomes a subview covering the
// view (taking no touches when the view is a control, so that they reach the
// control). A missing or empty nib, or a first object that is not a view, is
// a packaging error: fatalError().
void loadNibContent(platform::UIView& view, const std::string& name);

// The view's border colour, kept by its layer; none: no border colour.
std::optional<platform::UIColor> borderColor(const platform::UIView& view);
void setBorderColor(platform::UIView& view, std::optional<platform::UIColor> colour);

}  // namespace orvu
