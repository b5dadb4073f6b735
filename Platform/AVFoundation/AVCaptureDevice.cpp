/*
 * Holds the default video device in a mutex-guarded slot kept per launch, empty until one is set.
 */
#include "Platform/AVFoundation/AVCaptureDevice.hpp"

#include <mutex>

#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {

struct DefaultDevice {
  std::mutex mutex;
  std::shared_ptr<AVCaptureDevice> device;
};

DefaultDevice& defaultDevice() {
  // Never deleted, so the slot stays usable during process exit.
  static auto* slot = new PerLaunch<DefaultDevice>;
  return slot->get();
}

}  // namespace

std::shared_ptr<AVCaptureDevice> AVCaptureDevice::defaultVideoDevice() {
  auto& slot = defaultDevice();
  std::lock_guard lock(slot.mutex);
  // The caller gets its own reference, which outlives a later replacement.
  return slot.device;
}

void AVCaptureDevice::setDefaultVideoDevice(std::shared_ptr<AVCaptureDevice> device) {
  auto& slot = defaultDevice();
  std::lock_guard lock(slot.mutex);
  slot.device = std::move(device);
}

}  // namespace platform
