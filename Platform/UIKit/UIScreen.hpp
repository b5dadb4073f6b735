#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Platform/UIKit/CGGeometry.hpp"

namespace platform {

// A display attached to the device. The list of screens is a setting: one
// main screen at start; tests attach further screens, optionally mirroring
// another one.
// Threading: every member may be called from any thread.
class UIScreen {
 public:
  // The device's own screen, always first in screens().
  static std::shared_ptr<UIScreen> main();
  static std::vector<std::shared_ptr<UIScreen>> screens();
  // Attaches a screen after the existing ones; `mirroring` set makes it a
  // mirror of that screen.
  static std::shared_ptr<UIScreen> connect(std::shared_ptr<UIScreen> mirroring = nullptr);
  // Detaches every screen but the main one.
  static void disconnectAll();

  // The screen's size in points (a setting; a phone's portrait screen at start).
  CGRect bounds() const;
  void setBounds(CGRect bounds);

  // The screen this one mirrors, if any.
  std::shared_ptr<UIScreen> mirroredScreen() const { return mirrored_.lock(); }

 private:
  mutable std::mutex mutex_;
  CGRect bounds_{{0, 0}, {390, 844}};
  std::weak_ptr<UIScreen> mirrored_;
};

}  // namespace platform
