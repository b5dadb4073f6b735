#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "Platform/UIKit/CGGeometry.hpp"
#include "Platform/UIKit/UIImage.hpp"

namespace platform {

// The artwork of the now-playing item: its size and the image it gives for
// a requested size.
class MPMediaItemArtwork {
 public:
  using RequestHandler = std::function<std::shared_ptr<UIImage>(CGSize)>;

  MPMediaItemArtwork(CGSize boundsSize, RequestHandler requestHandler)
      : bounds_{{0, 0}, boundsSize}, requestHandler_(std::move(requestHandler)) {}

  const CGRect& bounds() const { return bounds_; }
  std::shared_ptr<UIImage> image(CGSize size) const {
    return requestHandler_ ? requestHandler_(size) : nullptr;
  }

 private:
  CGRect bounds_;
  RequestHandler requestHandler_;
};

}  // namespace platform
