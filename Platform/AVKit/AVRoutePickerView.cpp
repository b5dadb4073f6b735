/*
 * Builds the picker's view and layer tree, keeps its settings, and passes the opening and closing
 * of the route list to the delegate. The setters go through the main thread checker before they
 * change state, since nothing here is locked. Button images belong to no single picker: they live
 * in one map per launch, keyed by control state.
 */
#include "Platform/AVKit/AVRoutePickerView.hpp"

#include <map>

#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/UIKit/CAShapeLayer.hpp"
#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {
namespace {

std::map<UIControlState, std::shared_ptr<UIImage>>& appearanceImages() {
  static auto* images = new PerLaunch<std::map<UIControlState, std::shared_ptr<UIImage>>>;
  return images->get();
}

}  // namespace

// The layers hang under the glyph view's own layer, not the picker's: picker, glyph view, its
// layer, "Root Layer", then "triangle" and "rings" in that order.
std::shared_ptr<AVRoutePickerView> AVRoutePickerView::make(CGRect frame) {
  auto picker = std::make_shared<AVRoutePickerView>(frame);
  // Placed at the origin because a subview's frame is in its parent's coordinates: a picker at
  // (10, 20) of size 44 x 44 gets a glyph at (0, 0) of the same size.
  auto glyph = std::make_shared<UIView>(CGRect{{0, 0}, frame.size});
  auto root = std::make_shared<CALayer>();
  root->setName("Root Layer");
  auto triangle = std::make_shared<CAShapeLayer>();
  triangle->setName("triangle");
  auto rings = std::make_shared<CALayer>();
  rings->setName("rings");
  root->addSublayer(triangle);
  root->addSublayer(rings);
  glyph->layer()->addSublayer(root);
  picker->addSubview(glyph);
  return picker;
}

void AVRoutePickerView::setDelegate(const std::shared_ptr<AVRoutePickerViewDelegate>& delegate) {
  MainThreadChecker::check("AVRoutePickerView.delegate");
  delegate_ = delegate;
}

void AVRoutePickerView::setActiveTintColor(std::optional<UIColor> colour) {
  MainThreadChecker::check("AVRoutePickerView.activeTintColor");
  activeTintColor_ = std::move(colour);
}

void AVRoutePickerView::setPrioritizesVideoDevices(bool prioritizes) {
  MainThreadChecker::check("AVRoutePickerView.prioritizesVideoDevices");
  prioritizesVideoDevices_ = prioritizes;
}

std::shared_ptr<UIImage> AVRoutePickerView::buttonAppearanceImage(UIControlState state) {
  auto& images = appearanceImages();
  // A lookup with find() adds no entry for a state that was never set. A stored null image reads
  // the same as a missing one.
  auto found = images.find(state);
  return found == images.end() ? nullptr : found->second;
}

void AVRoutePickerView::setButtonAppearanceImage(std::shared_ptr<UIImage> image,
                                                 UIControlState state) {
  MainThreadChecker::check("UIButton.appearance.image");
  appearanceImages()[state] = std::move(image);
}

void AVRoutePickerView::presentRoutes() {
  // The local strong reference keeps the delegate alive during the call; its answer is ignored.
  if (auto listener = delegate()) listener->routePickerViewWillBeginPresentingRoutes(*this);
}

void AVRoutePickerView::endPresentingRoutes() {
  if (auto listener = delegate()) listener->routePickerViewDidEndPresentingRoutes(*this);
}

}  // namespace platform
