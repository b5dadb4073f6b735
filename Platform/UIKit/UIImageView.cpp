/*
 * Stores the image by handing the field and its new value to MainThreadChecker::set.
 */
#include "Platform/UIKit/UIImageView.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

void UIImageView::setImage(std::shared_ptr<UIImage> image) {
  MainThreadChecker::set("UIImageView.image", image_, std::move(image));
}

}  // namespace platform
