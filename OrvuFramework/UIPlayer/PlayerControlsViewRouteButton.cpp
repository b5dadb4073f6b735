/*
 * Lays the system's AirPlay route picker over a button of the overlay and makes it look like that
 * button. addRoutePickerView settles the image and position, makeRoutePickerView configures the
 * picker, and neutraliseRoutePickerGlyph alters the picker's own drawing. The picker reports back
 * to the overlay, which passes the coming route list on to its delegate.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/UIPlayer/PlayerControlsView.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/CALayer.hpp"
#include "Platform/UIKit/CAShapeLayer.hpp"
#include "Platform/UIKit/UIImageView.hpp"

namespace orvu {
namespace {

using platform::CALayer;

// Looks through the given layers alone, not their sublayers, and returns null when no name matches
// exactly.
std::shared_ptr<CALayer> firstNamed(const std::vector<std::shared_ptr<CALayer>>& layers,
                                    const std::string& name) {
  auto found = std::find_if(layers.begin(), layers.end(),
                            [&](const auto& layer) { return layer->name() == name; });
  return found == layers.end() ? nullptr : *found;
}

}  // namespace

// Relies on the names of the picker's internal layers, which are not a public contract, so each
// lookup has a fallback or does nothing when a layer is absent.
void PlayerControlsView::neutraliseRoutePickerGlyph(platform::AVRoutePickerView& picker) {
  if (picker.subviews().empty()) return;
  const auto& layers = picker.subviews().front()->layer()->sublayers();
  const auto root = firstNamed(layers, "Root Layer");
  if (!root) {
    if (!layers.empty()) layers.front()->setHidden(true);
    return;
  }
  const auto& parts = root->sublayers();
  const auto triangle = firstNamed(parts, "triangle");
  if (auto shape = std::dynamic_pointer_cast<platform::CAShapeLayer>(triangle)) {
    shape->setFillColor(platform::UIColor(0, 0, 0, 1));
  }
  // Searches from the back, so the topmost layer named "rings" is the one hidden.
  const auto rings = std::find_if(parts.rbegin(), parts.rend(),
                                  [](const auto& layer) { return layer->name() == "rings"; });
  if (rings != parts.rend()) {
    (*rings)->setHidden(true);
  } else if (!parts.empty() && parts.back() != triangle) {
    // Without named rings the topmost part is hidden in their place, unless it is the triangle,
    // which must stay visible.
    parts.back()->setHidden(true);
  }
}

void PlayerControlsView::addRoutePickerView(platform::UIButton& button,
                                            std::shared_ptr<platform::UIImage> image) {
  const auto imageView = button.imageView();
  if (!imageView) return;
  if (!image) image = imageView->image();
  const auto picker = makeRoutePickerView(std::move(image), imageView->bounds());
  button.addSubview(picker);
  // The frame came from the image view's bounds, so without this the picker would sit in the
  // button's corner. With the nib's image frame the centre is 4 + 12 = 16 on both axes.
  picker->setCenter(button.imageView()->center());
  // The picker must be in front to receive the tap itself and open the route list.
  button.bringSubviewToFront(picker);
}

std::shared_ptr<platform::AVRoutePickerView> PlayerControlsView::makeRoutePickerView(
    std::shared_ptr<platform::UIImage> image, platform::CGRect frame) {
  if (image) {
    // This is set on the class, not on one picker, so it comes before the picker is made. A null
    // image leaves the earlier setting alone.
    platform::AVRoutePickerView::setButtonAppearanceImage(std::move(image),
                                                          platform::UIControlStateNormal);
  }
  auto picker = platform::AVRoutePickerView::make(frame);
  picker->setTranslatesAutoresizingMaskIntoConstraints(true);
  picker->setDelegate(weakSelf().lock());
  picker->setBackgroundColor(platform::UIColor::clear());
  // A clear tint keeps the built-in glyph invisible while idle; the white active tint shows it
  // when a route is in use.
  picker->setTintColor(platform::UIColor::clear());
  picker->setActiveTintColor(platform::UIColor(1, 1, 1, 1));
  // The property exists from iOS 13 on.
  if (platform::ProcessInfo::isOperatingSystemAtLeast({13, 0, 0})) {
    picker->setPrioritizesVideoDevices(true);
  }
  neutraliseRoutePickerGlyph(*picker);
  return picker;
}

bool PlayerControlsView::routePickerViewWillBeginPresentingRoutes(platform::AVRoutePickerView&) {
  debugLog("Will present AV player AirPlay routes");
  if (auto receiver = delegate()) receiver->controlsViewWillPresentAirPlayRoutes();
  return true;
}

bool PlayerControlsView::routePickerViewDidEndPresentingRoutes(platform::AVRoutePickerView&) {
  debugLog("End presenting AV player AirPlay routes");
  return true;
}

}  // namespace orvu
