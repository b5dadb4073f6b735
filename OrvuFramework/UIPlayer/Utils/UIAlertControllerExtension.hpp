#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Platform/UIKit/UIAlertController.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIFont.hpp"
#include "Platform/UIKit/UIGestureRecognizer.hpp"

namespace orvu {

// Where an alert sits on the screen.
enum class AlertPosition { top = 0, center = 1, bottom = 2 };

// Colours the card: the third first subview down from the alert's view.
void setBackgroundColor(platform::UIAlertController& alert, platform::UIColor colour);
// The title, resp. message, as attributed text with the font and colour
// given; nothing without a title, resp. message.
void setTitle(platform::UIAlertController& alert, std::optional<platform::UIFont> font,
              std::optional<platform::UIColor> colour);
void setMessage(platform::UIAlertController& alert, std::optional<platform::UIFont> font,
                std::optional<platform::UIColor> colour);
// A quarter of the container's height up for top, down for bottom.
double verticalOffset(const platform::UIAlertController& alert, AlertPosition position);
// Moves the alert's view (with actions) or its card (without) by the offset.
void applyPosition(platform::UIAlertController& alert, AlertPosition position);
// A tap on the alert's container runs `dismissClosure`, or dismisses the
// alert without one. The recogniser holds the alert weakly. Nothing while
// the alert's view is in no container.
void addTapOutsideDismissal(const std::shared_ptr<platform::UIAlertController>& alert,
                            std::function<void()> dismissClosure);
void dismissOnTapOutside(platform::UIAlertController& alert, platform::UIGestureRecognizer& sender);

}  // namespace orvu
