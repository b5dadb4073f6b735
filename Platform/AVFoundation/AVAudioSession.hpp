#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AVFoundation/AVAudioSessionRouteDescription.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/UserInfo.hpp"

namespace platform {

using AVAudioSessionCategory = std::string;
inline const AVAudioSessionCategory AVAudioSessionCategorySoloAmbient =
    "AVAudioSessionCategorySoloAmbient";
inline const AVAudioSessionCategory AVAudioSessionCategoryPlayback =
    "AVAudioSessionCategoryPlayback";

using AVAudioSessionMode = std::string;
inline const AVAudioSessionMode AVAudioSessionModeDefault = "AVAudioSessionModeDefault";
inline const AVAudioSessionMode AVAudioSessionModeMoviePlayback = "AVAudioSessionModeMoviePlayback";

// Posted on the default centre with the shared session as object, on the
// thread the platform (here: a test) posts from.
inline constexpr const char* AVAudioSessionRouteChangeNotification =
    "AVAudioSessionRouteChangeNotification";
inline constexpr const char* AVAudioSessionInterruptionNotification =
    "AVAudioSessionInterruptionNotification";
// User-info keys: the reason, type and options are unsigned long values; the
// previous route an AVAudioSessionRouteDescription.
inline constexpr const char* AVAudioSessionRouteChangeReasonKey =
    "AVAudioSessionRouteChangeReasonKey";
inline constexpr const char* AVAudioSessionRouteChangePreviousRouteKey =
    "AVAudioSessionRouteChangePreviousRouteKey";
inline constexpr const char* AVAudioSessionInterruptionTypeKey =
    "AVAudioSessionInterruptionTypeKey";
inline constexpr const char* AVAudioSessionInterruptionOptionKey =
    "AVAudioSessionInterruptionOptionKey";

// The app's audio session: one shared instance. Each setter answers an error
// (and changes nothing) or none (and takes its values). It plays no sound.
// Threading: every member may be called from any thread.
class AVAudioSession {
 public:
  enum class RouteSharingPolicy : unsigned long {
    default_ = 0,
    longFormAudio = 1,
    independent = 2,
    longFormVideo = 3
  };
  // A bit set; 0: no options.
  using CategoryOptions = unsigned long;
  enum class SetActiveOptions : unsigned long { none = 0, notifyOthersOnDeactivation = 1 };
  enum class RouteChangeReason : unsigned long {
    unknown = 0,
    newDeviceAvailable = 1,
    oldDeviceUnavailable = 2,
    categoryChange = 3
  };
  enum class InterruptionType : unsigned long { ended = 0, began = 1 };
  enum class InterruptionOptions : unsigned long { none = 0, shouldResume = 1 };

  // Created on first use, never destroyed.
  static const std::shared_ptr<AVAudioSession>& sharedInstance();

  std::optional<Error> setCategory(const AVAudioSessionCategory& category);
  std::optional<Error> setCategory(const AVAudioSessionCategory& category,
                                   const AVAudioSessionMode& mode, CategoryOptions options);
  std::optional<Error> setCategory(const AVAudioSessionCategory& category,
                                   const AVAudioSessionMode& mode, RouteSharingPolicy policy,
                                   CategoryOptions options);
  std::optional<Error> setActive(bool active, SetActiveOptions options);

  AVAudioSessionCategory category() const;
  AVAudioSessionMode mode() const;
  RouteSharingPolicy routeSharingPolicy() const;
  CategoryOptions categoryOptions() const;
  bool isActive() const;
  AVAudioSessionRouteDescription currentRoute() const;

  // Test knobs.
  // The four setters, as the failure knob and the call log name them.
  enum class Call { setCategory, setCategoryModeOptions, setCategoryModePolicyOptions, setActive };
  // Every later `call` answers `error` (none: succeeds again).
  void setFailureForTesting(Call call, std::optional<Error> error);
  struct CallRecord {
    Call call;
    bool failed;
    friend bool operator==(const CallRecord&, const CallRecord&) = default;
  };
  std::vector<CallRecord> callsForTesting() const;
  void setCurrentRouteForTesting(AVAudioSessionRouteDescription route);
  // Post the notifications with the platform's keys: synchronously on the
  // calling thread, or from an item of `from` (the main queue, or another
  // queue's thread) without waiting.
  void postRouteChangeForTesting(RouteChangeReason reason,
                                 std::optional<AVAudioSessionRouteDescription> previousRoute,
                                 std::shared_ptr<DispatchQueue> from = nullptr);
  void postInterruptionForTesting(InterruptionType type, std::optional<InterruptionOptions> options,
                                  std::shared_ptr<DispatchQueue> from = nullptr);
  // Back to the state of a new process.
  void resetForTesting();

 private:
  AVAudioSession() = default;
  struct State {
    AVAudioSessionCategory category = AVAudioSessionCategorySoloAmbient;
    AVAudioSessionMode mode = AVAudioSessionModeDefault;
    RouteSharingPolicy policy = RouteSharingPolicy::default_;
    CategoryOptions options = 0;
    bool active = false;
    AVAudioSessionRouteDescription route{{{AVAudioSessionPortBuiltInSpeaker}}};
  };
  // Logs `call`; answers its failure, or applies `change` to the state.
  template <class Change>
  std::optional<Error> perform(Call call, Change change);
  void post(std::string name, UserInfo userInfo, std::shared_ptr<DispatchQueue> from);

  mutable std::mutex mutex_;  // guards everything below
  State state_;
  std::vector<std::pair<Call, Error>> failures_;
  std::vector<CallRecord> calls_;
};

}  // namespace platform
