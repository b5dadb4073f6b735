#pragma once

namespace platform {

// The application's life-cycle notification names, posted on the default
// notification centre by the host (or a test).
struct UIApplication {
  static constexpr const char* didEnterBackgroundNotification =
      "UIApplicationDidEnterBackgroundNotification";
  static constexpr const char* willEnterForegroundNotification =
      "UIApplicationWillEnterForegroundNotification";
  static constexpr const char* didBecomeActiveNotification =
      "UIApplicationDidBecomeActiveNotification";
  static constexpr const char* willResignActiveNotification =
      "UIApplicationWillResignActiveNotification";
  static constexpr const char* willTerminateNotification = "UIApplicationWillTerminateNotification";
};

}  // namespace platform
