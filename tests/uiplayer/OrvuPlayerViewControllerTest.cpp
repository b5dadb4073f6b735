/*
 * Checks that calls on a player screen are counted under the name of the object's actual type,
 * even when made through a base reference. Each case builds a screen, makes its calls and compares
 * the growth of the shared tracking manager's usage counts with the expected map.
 */
#include "OrvuFramework/UIPlayer/OrvuPlayerViewController.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"

namespace orvu {
namespace {

// A host's own player screen type.
class HostPlayerScreen : public OrvuPlayerViewController {};

TEST(OrvuPlayerViewController, CountsUnderTheReceiversOwnTypeName) {
  using Call = std::function<void(OrvuPlayerViewController&)>;
  struct Case {
    const char* what;
    std::function<std::shared_ptr<OrvuPlayerViewController>()> make;
    Call call;
    std::map<std::string, std::int64_t> counted;
  };
  const Case cases[] = {
      {"the base, whatever the argument",
       [] { return std::make_shared<OrvuPlayerViewController>(); },
       [](auto& screen) {
         // The argument is not part of the key, so true and false add up to 2 under one name.
         screen.setBackgroundMode(true);
         screen.setBackgroundMode(false);
       },
       {{"OrvuPlayerViewController.setBackgroundMode(_:)", 2}}},
      {"a host subclass",
       [] { return std::make_shared<HostPlayerScreen>(); },
       [](auto& screen) {
         screen.enterFullscreen();
         screen.exitFullscreen();
         screen.setBackgroundMode(true);
       },
       {{"HostPlayerScreen.enterFullscreen()", 1},
        {"HostPlayerScreen.exitFullscreen()", 1},
        {"HostPlayerScreen.setBackgroundMode(_:)", 1}}},
      {"the library's screen through the base type",
       [] { return std::shared_ptr<OrvuPlayerViewController>(PlayerViewController::make()); },
       [](auto& screen) { screen.enterFullscreen(); },
       {{"PlayerViewController.enterFullscreen()", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto screen = c.make();
    // The counts belong to a shared object and may already hold calls from earlier cases, so only
    // the difference is compared: 2 before and 3 after counts as 1.
    const auto before = TallyoTrackingManager::shared()->apiUsage();
    c.call(*screen);
    std::map<std::string, std::int64_t> counted;
    for (const auto& [key, count] : TallyoTrackingManager::shared()->apiUsage()) {
      auto was = before.find(key);
      auto added = count - (was == before.end() ? 0 : was->second);
      // Keys that did not grow are left out, so the map comparison also fails if a call was
      // counted under an unexpected name.
      if (added) counted[key] = added;
    }
    EXPECT_EQ(counted, c.counted);
  }
}

}  // namespace
}  // namespace orvu
