/*
 * Checks how CrashAppInfo::current() gathers its facts from the process-wide bundle, device,
 * capture device and process settings. Each test arranges those settings, takes a snapshot and
 * compares its fields. A snapshot is a plain value, so a changed setting shows only after another
 * call to current().
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "OrvuFramework/Core/Utilities.hpp"
#include "OrvuFramework/Telemetry/CrashAppInfo.hpp"
#include "Platform/AVFoundation/AVCaptureDevice.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/UIDevice.hpp"

namespace {

using orvu::CrashAppInfo;
using platform::Bundle;

// The capture device's manufacturer counts only from major version 14: with "Sony" present, 14
// gives "Sony" and 13 gives "Apple". Without a device the answer is "Apple" even on 26.
TEST(CrashAppInfo, ManufacturerNamesTheCaptureDeviceOnlyFromVersionFourteen) {
  struct Case {
    int osMajor;
    std::optional<std::string> device;
    const char* manufacturer;
  };
  const Case cases[] = {
      {14, "Sony", "Sony"},
      {13, "Sony", "Apple"},
      {26, std::nullopt, "Apple"},
      {14, "", "Apple"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.osMajor) + " " + c.device.value_or("none"));
    platform::ProcessInfo::setOperatingSystemVersion({c.osMajor, 0, 0});
    platform::AVCaptureDevice::setDefaultVideoDevice(
        c.device ? std::make_shared<platform::AVCaptureDevice>(*c.device) : nullptr);
    const auto info = CrashAppInfo::current();
    EXPECT_EQ(info.manufacturer, c.manufacturer);
    // The brand does not follow the capture device; it stays "Apple" where the manufacturer is
    // "Sony".
    EXPECT_EQ(info.brand, "Apple");
  }
}

// An entry of the wrong type is treated like a missing one: the number 2.0 as short version reads
// as "0.0.0", not as "2.0".
TEST(CrashAppInfo, BundleEntriesThatAreNotTextFallBack) {
  struct Case {
    const char* key;
    std::optional<platform::PropertyValue> value;
    std::function<std::string(const CrashAppInfo&)> read;
    const char* expected;
  };
  const Case cases[] = {
      {Bundle::kNameKey, std::nullopt, [](auto& i) { return i.displayName; }, "Name not available"},
      {Bundle::kShortVersionKey, std::nullopt, [](auto& i) { return i.clientAppVersion; }, "0.0.0"},
      {Bundle::kShortVersionKey, platform::PropertyValue(2.0),
       [](auto& i) { return i.clientAppVersion; }, "0.0.0"},
      {Bundle::kVersionKey, std::nullopt, [](auto& i) { return i.version; }, "0.0.0"},
      {Bundle::kIdentifierKey, std::nullopt, [](auto& i) { return i.bundleVersion; }, ""},
      {Bundle::kIdentifierKey, platform::PropertyValue(std::string("com.example.app")),
       [](auto& i) { return i.bundleVersion; }, "com.example.app"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The bundle is shared by the whole process, so each entry is put back after its case. The
    // check in between is an EXPECT, which lets the restore run after a mismatch too.
    const auto saved = Bundle::main()->value(c.key);
    Bundle::main()->setValue(c.key, c.value);
    EXPECT_EQ(c.read(CrashAppInfo::current()), c.expected);
    Bundle::main()->setValue(c.key, saved);
  }
}

TEST(CrashAppInfo, DeviceFacts) {
  auto device = platform::UIDevice::current();
  auto info = CrashAppInfo::current();
  // The level is a percentage, the device's fraction times 100. UIDevice reports an unknown level
  // as -1, which becomes -100.
  EXPECT_EQ(info.batteryLevel, -100.0f);
  EXPECT_EQ(info.model, orvu::deviceModelIdentifier());
  EXPECT_EQ(info.deviceName, device->name());
  EXPECT_EQ(info.sdkVersion, "2.9.4");
  ASSERT_TRUE(device->identifierForVendor());
  EXPECT_EQ(info.deviceId, device->identifierForVendor()->uuidString());
  EXPECT_EQ(info.deviceId.find_first_of("abcdef"), std::string::npos);

  device->setBatteryCharge(0.5f);
  // Monitoring is off when the snapshot is taken, yet a charge of 0.5 must read as 50, so the
  // result may not depend on the host having switched monitoring on.
  device->setBatteryMonitoringEnabled(false);
  device->setIdentifierForVendorAvailable(false);
  platform::ProcessInfo::setLowPowerModeEnabled(true);
  info = CrashAppInfo::current();
  EXPECT_EQ(info.batteryLevel, 50.0f);
  EXPECT_EQ(info.deviceId, "");
  EXPECT_TRUE(info.lowPowerMode);
}

}  // namespace
