#pragma once

#include <memory>

#include "Platform/UIKit/UIImage.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace platform {

// A view that shows an image, recorded.
// Threading: main thread only, as UIView.
class UIImageView : public UIView {
 public:
  using UIView::UIView;
  explicit UIImageView(std::shared_ptr<UIImage> image) { setImage(std::move(image)); }

  // None: no image.
  const std::shared_ptr<UIImage>& image() const { return image_; }
  void setImage(std::shared_ptr<UIImage> image);

 private:
  std::shared_ptr<UIImage> image_;
};

}  // namespace platform
