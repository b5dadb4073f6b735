/*
 * Answers questions about the device from settings held under one mutex, falling back to the
 * machine's own host name and uname() values where no setting is given. The vendor identifier is
 * the exception: it lives as text in a user defaults suite, is parsed on each call, and is made
 * and stored when no readable one is found.
 */
#include "Platform/UIKit/UIDevice.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>

#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

namespace platform {
namespace {

struct utsname machine() {
  struct utsname names {};
  // On failure the fields are all zero, so the system name and version read as empty strings.
  if (uname(&names) != 0) return {};
  return names;
}

// The 36 characters are 32 digits and 4 hyphens, which fill 16 bytes. Either letter case is
// accepted.
std::optional<UUID> uuidFromText(const std::string& text) {
  // 8-4-4-4-12 hexadecimal digits, as uuidString() writes them.
  if (text.size() != 36) return std::nullopt;
  UUID uuid;
  std::size_t byte = 0;
  // Every group has an even number of digits, so a pair never straddles a hyphen, and the last
  // pair starts at 34, which keeps text[i + 1] in range.
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i++] != '-') return std::nullopt;
      continue;
    }
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    const int high = nibble(text[i]), low = nibble(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For example, "3F" gives 3 * 16 + 15 = 63.
    uuid.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
    i += 2;
  }
  return uuid;
}

}  // namespace

std::shared_ptr<UIDevice> UIDevice::current() {
  static auto* device =
      new PerLaunch<std::shared_ptr<UIDevice>>([] { return std::make_shared<UIDevice>(); });
  return device->get();
}

std::string UIDevice::name() const {
  {
    // The lock covers only the setting and is released before the host is asked for its name.
    std::lock_guard lock(mutex_);
    if (name_) return *name_;
  }
  std::array<char, 256> host{};
  // One byte less than the array is offered, so the final zero survives and the text is terminated
  // even if the name is cut short.
  if (gethostname(host.data(), host.size() - 1) != 0) return {};
  return host.data();
}

std::string UIDevice::systemName() const {
  std::lock_guard lock(mutex_);
  return systemName_ ? *systemName_ : std::string(machine().sysname);
}

std::string UIDevice::systemVersion() const {
  std::lock_guard lock(mutex_);
  return systemVersion_ ? *systemVersion_ : std::string(machine().release);
}

void UIDevice::setName(std::optional<std::string> name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}

void UIDevice::setSystemName(std::optional<std::string> systemName) {
  std::lock_guard lock(mutex_);
  systemName_ = std::move(systemName);
}

void UIDevice::setSystemVersion(std::optional<std::string> systemVersion) {
  std::lock_guard lock(mutex_);
  systemVersion_ = std::move(systemVersion);
}

bool UIDevice::isBatteryMonitoringEnabled() const {
  std::lock_guard lock(mutex_);
  return batteryMonitoring_;
}

void UIDevice::setBatteryMonitoringEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  batteryMonitoring_ = enabled;
}

float UIDevice::batteryLevel() const {
  std::lock_guard lock(mutex_);
  // A charge set while monitoring is off is kept, and shows once monitoring is turned on.
  return batteryMonitoring_ && batteryCharge_ ? *batteryCharge_ : -1.0f;
}

void UIDevice::setBatteryCharge(std::optional<float> charge) {
  std::lock_guard lock(mutex_);
  batteryCharge_ = charge;
}

std::optional<UUID> UIDevice::identifierForVendor() const {
  // Held from the lookup to the store, so two threads asking this device for the first time cannot
  // each make an identifier.
  std::lock_guard lock(mutex_);
  if (!vendorAvailable_) return std::nullopt;
  auto suite = UserDefaults::suite(kVendorSuiteName);
  if (auto kept = suite->string(kVendorKey)) {
    // Stored text that does not parse falls through, and the new identifier replaces it.
    if (auto uuid = uuidFromText(*kept)) return uuid;
  }
  const UUID made = UUID::random();
  suite->set(kVendorKey, PropertyValue(made.uuidString()));
  return made;
}

void UIDevice::setIdentifierForVendorAvailable(bool available) {
  std::lock_guard lock(mutex_);
  vendorAvailable_ = available;
}

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const {
  std::lock_guard lock(mutex_);
  return idiom_;
}

void UIDevice::setUserInterfaceIdiom(UIUserInterfaceIdiom idiom) {
  std::lock_guard lock(mutex_);
  idiom_ = idiom;
}

void UIDevice::setValue(int value, std::string_view key) {
  if (key != "orientation") return;
  std::lock_guard lock(mutex_);
  // Values are neither checked nor merged: setting 3 twice records two requests.
  orientationRequests_.push_back(value);
}

std::vector<int> UIDevice::orientationRequests() const {
  std::lock_guard lock(mutex_);
  return orientationRequests_;
}

int UIDevice::orientation() const {
  std::lock_guard lock(mutex_);
  return orientationRequests_.empty() ? 0 : orientationRequests_.back();
}

}  // namespace platform
