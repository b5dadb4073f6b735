#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/UUID.hpp"

namespace platform {

// The platform's raw values.
enum class UIUserInterfaceIdiom { unspecified = -1, phone = 0, pad = 1 };

// The device the process runs on. On this machine its name is the host
// name, its system the kernel's name and release (uname); each is a setting
// tests can change. Without a battery the level reads -1, as it does while
// battery monitoring is off.
// Threading: every member may be called from any thread.
class UIDevice {
 public:
  // Where identifierForVendor() is kept between launches.
  static constexpr const char* kVendorSuiteName = "platform.device";
  static constexpr const char* kVendorKey = "identifierForVendor";

  // Created on first use (per launch), never destroyed.
  static std::shared_ptr<UIDevice> current();

  std::string name() const;
  std::string systemName() const;
  std::string systemVersion() const;
  // none: back to the machine's own value.
  void setName(std::optional<std::string> name);
  void setSystemName(std::optional<std::string> systemName);
  void setSystemVersion(std::optional<std::string> systemVersion);

  bool isBatteryMonitoringEnabled() const;
  void setBatteryMonitoringEnabled(bool enabled);
  // 0 to 1 while monitoring is on and a battery is present, else -1.
  float batteryLevel() const;
  // The battery's charge, 0 to 1; none: no battery (the default here).
  void setBatteryCharge(std::optional<float> charge);

  // A random identifier made once per install and kept in the defaults suite
  // kVendorSuiteName; none while unavailable (a setting, as the platform
  // gives none before the device is first unlocked).
  std::optional<UUID> identifierForVendor() const;
  void setIdentifierForVendorAvailable(bool available);

  // A setting; a phone at start.
  UIUserInterfaceIdiom userInterfaceIdiom() const;
  void setUserInterfaceIdiom(UIUserInterfaceIdiom idiom);

  // Key-value coding of the device, as far as it is used: a number set for
  // "orientation" is a request to turn the device (other keys are ignored).
  // Requests are kept in order; orientation() is the last one, 0 (unknown)
  // before any.
  void setValue(int value, std::string_view key);
  std::vector<int> orientationRequests() const;
  int orientation() const;

 private:
  mutable std::mutex mutex_;
  UIUserInterfaceIdiom idiom_ = UIUserInterfaceIdiom::phone;
  std::vector<int> orientationRequests_;
  std::optional<std::string> name_, systemName_, systemVersion_;
  bool batteryMonitoring_ = false;
  std::optional<float> batteryCharge_;
  bool vendorAvailable_ = true;
};

}  // namespace platform
