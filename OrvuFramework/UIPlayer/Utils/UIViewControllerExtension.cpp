/*
 * Turns the device by writing an orientation number into UIDevice, and dismisses controllers after
 * a delay. The turn reads the present interface orientation, compares it with the controller's
 * supported mask, and writes only when the other family of orientations is available. The delayed
 * dismissal runs on the main queue.
 */
#include "OrvuFramework/UIPlayer/Utils/UIViewControllerExtension.hpp"

#include <optional>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchTime.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIDevice.hpp"
#include "Platform/UIKit/UIScene.hpp"
#include "Platform/UIKit/UIWindow.hpp"

namespace orvu {
namespace {

using platform::UIInterfaceOrientation;

// From iOS 13 on, the key window's scene answers; on older systems, without a key window or when
// that window has no scene, the status bar's orientation does.
std::optional<UIInterfaceOrientation> currentInterfaceOrientation() {
  const auto& application = platform::UIApplication::shared();
  if (platform::ProcessInfo::isOperatingSystemAtLeast({13, 0, 0})) {
    for (const auto& window : application.windows()) {
      if (!window->isKeyWindow()) continue;
      if (auto scene = window->windowScene()) return scene->interfaceOrientation();
      break;
    }
  }
  return application.statusBarOrientation();
}

}  // namespace

void rotateToSupportedOrientation(const platform::UIViewController& controller) {
  if (controller.parent()) return;
  auto orientation = currentInterfaceOrientation();
  if (!orientation) return;
  const auto supported = controller.supportedInterfaceOrientations();
  // 0 means no turn, as when a landscape interface belongs to a landscape-only controller.
  int requested = 0;
  if (platform::isLandscape(*orientation)) {
    if (supported & (platform::UIInterfaceOrientationMaskPortrait |
                     platform::UIInterfaceOrientationMaskPortraitUpsideDown)) {
      requested = 1;  // the device's portrait
    }
  } else if (platform::isPortrait(*orientation)) {
    // Both landscape bits must be set: one side alone leaves a single bit after the AND, which
    // differs from the mask.
    if ((supported & platform::UIInterfaceOrientationMaskLandscape) ==
        platform::UIInterfaceOrientationMaskLandscape) {
      requested = 3;  // the device's landscape left: the interface's landscape right
    }
  }
  if (requested != 0) platform::UIDevice::current()->setValue(requested, "orientation");
}

void dismiss(const std::shared_ptr<platform::UIViewController>& controller, double seconds,
             bool animated, std::function<void()> completion) {
  // Held weakly, so a pending dismissal does not keep the controller alive.
  std::weak_ptr<platform::UIViewController> weak = controller;
  platform::DispatchQueue::main()->asyncAfter(
      platform::DispatchTime::now() + seconds,
      [weak, animated, completion = std::move(completion)]() mutable {
        if (auto held = weak.lock()) held->dismiss(animated, std::move(completion));
      });
}

}  // namespace orvu
