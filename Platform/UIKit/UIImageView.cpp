#include "Platform/UIKit/UIImageView.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

void UIImageView::setImage(std::shared_ptr<UIImage> image) {
  MainThreadChecker::check("UIImageView.image");
  image_ = std::move(image);
}

}  // namespace platform
