/*
 * Builds the strip in two steps: the constructor sets colours and shape, then make() attaches the
 * pill and centres it.
 */
#include "OrvuFramework/UIPlayer/OverlayGrabHandleView.hpp"

#include "Platform/UIKit/NSLayoutConstraint.hpp"
#include "Platform/UIKit/UIColor.hpp"

namespace orvu {

OverlayGrabHandleView::OverlayGrabHandleView(platform::CGRect frame) : UIView(frame) {
  setBackgroundColor(platform::UIColor(0, 0, 0, 1));
  setUserInteractionEnabled(true);
  pill_->setBackgroundColor(platform::UIColor(1, 1, 1, 0.4));
  // Half the 5-point height set in make(), so the ends are round; change both together.
  pill_->layer()->setCornerRadius(2.5);
  pill_->layer()->setMasksToBounds(true);
  pill_->setTranslatesAutoresizingMaskIntoConstraints(false);
}

std::shared_ptr<OverlayGrabHandleView> OverlayGrabHandleView::make(platform::CGRect frame) {
  auto strip = std::make_shared<OverlayGrabHandleView>(frame);
  const auto& pill = strip->pill_;
  // Comes before activation, because constraints between two views need a common ancestor.
  strip->addSubview(pill);
  platform::NSLayoutConstraint::activate({
      pill->centerXAnchor().constraint(strip->centerXAnchor()),
      pill->centerYAnchor().constraint(strip->centerYAnchor()),
      pill->widthAnchor().constraint(40.0),
      pill->heightAnchor().constraint(5.0),
  });
  return strip;
}

}  // namespace orvu
