#pragma once

#include <memory>
#include <string>
#include <utility>

namespace platform {

// A capture device, as far as it is read: its manufacturer. This machine has
// no default video capture device unless a test sets one.
// Threading: every member may be called from any thread.
class AVCaptureDevice {
 public:
  explicit AVCaptureDevice(std::string manufacturer) : manufacturer_(std::move(manufacturer)) {}

  // The default video capture device of this launch; none at start.
  static std::shared_ptr<AVCaptureDevice> defaultVideoDevice();
  static void setDefaultVideoDevice(std::shared_ptr<AVCaptureDevice> device);

  const std::string& manufacturer() const { return manufacturer_; }

 private:
  std::string manufacturer_;
};

}  // namespace platform
