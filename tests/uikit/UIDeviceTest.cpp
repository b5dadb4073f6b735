/*
 * Checks what a device object reports: battery level, system names and a vendor identifier that is
 * kept in user defaults, so that separate objects agree on it. The battery and name tests change
 * the object returned by current().
 */
#include "Platform/UIKit/UIDevice.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Foundation/UserDefaults.hpp"
#include "tests/support/TempHome.hpp"

namespace platform {
namespace {

class UIDeviceTest : public testsupport::TempHomeTest {};

TEST_F(UIDeviceTest, BatteryReadsMinusOneUnlessMonitoredWithABattery) {
  struct Case {
    bool monitoring;
    std::optional<float> charge;
    float level;
  };
  // Monitoring and a known charge are both needed; any other combination reads -1.
  const Case cases[] = {
      {false, std::nullopt, -1.0f},
      {true, std::nullopt, -1.0f},
      {false, 0.5f, -1.0f},
      {true, 0.5f, 0.5f},
  };
  auto device = UIDevice::current();
  for (const Case& c : cases) {
    device->setBatteryMonitoringEnabled(c.monitoring);
    device->setBatteryCharge(c.charge);
    EXPECT_EQ(device->batteryLevel(), c.level) << c.monitoring;
  }
}

TEST_F(UIDeviceTest, NamesAreTheMachinesUnlessSet) {
  auto device = UIDevice::current();
  EXPECT_FALSE(device->systemName().empty());
  EXPECT_FALSE(device->systemVersion().empty());
  device->setSystemName("TestOS");
  device->setSystemVersion("9.1");
  device->setName("Test device");
  EXPECT_EQ(device->systemName(), "TestOS");
  EXPECT_EQ(device->systemVersion(), "9.1");
  EXPECT_EQ(device->name(), "Test device");
  device->setSystemName(std::nullopt);
  // The machine's own name varies, so the check is only that the override is gone.
  EXPECT_NE(device->systemName(), "TestOS");
}

TEST_F(UIDeviceTest, VendorIdentifierIsKeptPerInstall) {
  auto first = UIDevice::current()->identifierForVendor();
  ASSERT_TRUE(first);
  // Another device object (a later launch) reads the same one back.
  EXPECT_EQ(UIDevice().identifierForVendor(), first);
  // Ties the identifier to this suite and key. If either changed, the value already stored would
  // no longer be found.
  EXPECT_EQ(UserDefaults::suite(UIDevice::kVendorSuiteName)->string(UIDevice::kVendorKey),
            first->uuidString());

  UIDevice unavailable;
  unavailable.setIdentifierForVendorAvailable(false);
  // Switched off, the object gives no identifier although one is stored.
  EXPECT_EQ(unavailable.identifierForVendor(), std::nullopt);

  // A kept value that is no identifier is replaced by a new one.
  UserDefaults::suite(UIDevice::kVendorSuiteName)->set(UIDevice::kVendorKey, PropertyValue("bad"));
  // A new object has to read the store again, so it meets the bad value.
  auto replaced = UIDevice().identifierForVendor();
  ASSERT_TRUE(replaced);
  EXPECT_NE(replaced, first);
}

}  // namespace
}  // namespace platform
