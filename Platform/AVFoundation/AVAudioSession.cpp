/*
 * Keeps the state of an audio session in memory and lets tests steer it. The setters go through
 * perform(), which logs the call, answers a planned failure if there is one, and otherwise applies
 * the change. State, planned failures and call log share one mutex. Notifications take a separate
 * path through post(), which does not touch that state, so a test that wants both a new route and
 * its notification makes two calls.
 */
#include "Platform/AVFoundation/AVAudioSession.hpp"

#include <algorithm>

#include "Platform/Foundation/NotificationCenter.hpp"

namespace platform {

const std::shared_ptr<AVAudioSession>& AVAudioSession::sharedInstance() {
  // The heap-held pointer is never deleted, so code running during process exit can still use the
  // session. The private constructor rules out make_shared.
  static auto* instance = new std::shared_ptr<AVAudioSession>(new AVAudioSession());
  return *instance;
}

// The change runs while mutex_ is held, so it must only assign to the state it is given; calling a
// member that locks would deadlock.
template <class Change>
std::optional<Error> AVAudioSession::perform(Call call, Change change) {
  std::lock_guard lock(mutex_);
  auto failure = std::find_if(failures_.begin(), failures_.end(),
                              [call](const auto& entry) { return entry.first == call; });
  // Logged before the failure is answered, so the log holds failed calls as well, in call order.
  calls_.push_back({call, failure != failures_.end()});
  if (failure != failures_.end()) return failure->second;
  change(state_);
  return std::nullopt;
}

std::optional<Error> AVAudioSession::setCategory(const AVAudioSessionCategory& category) {
  // Mode, policy and options keep their earlier values.
  return perform(Call::setCategory, [&](State& s) { s.category = category; });
}

std::optional<Error> AVAudioSession::setCategory(const AVAudioSessionCategory& category,
                                                 const AVAudioSessionMode& mode,
                                                 CategoryOptions options) {
  // The policy is left alone: after a call that set longFormAudio, this form still leaves
  // longFormAudio in place.
  return perform(Call::setCategoryModeOptions, [&](State& s) {
    s.category = category;
    s.mode = mode;
    s.options = options;
  });
}

std::optional<Error> AVAudioSession::setCategory(const AVAudioSessionCategory& category,
                                                 const AVAudioSessionMode& mode,
                                                 RouteSharingPolicy policy,
                                                 CategoryOptions options) {
  return perform(Call::setCategoryModePolicyOptions, [&](State& s) {
    s.category = category;
    s.mode = mode;
    s.policy = policy;
    s.options = options;
  });
}

std::optional<Error> AVAudioSession::setActive(bool active, SetActiveOptions) {
  // The options are ignored; only the flag is kept.
  return perform(Call::setActive, [&](State& s) { s.active = active; });
}

AVAudioSessionCategory AVAudioSession::category() const {
  std::lock_guard lock(mutex_);
  return state_.category;
}

AVAudioSessionMode AVAudioSession::mode() const {
  std::lock_guard lock(mutex_);
  return state_.mode;
}

AVAudioSession::RouteSharingPolicy AVAudioSession::routeSharingPolicy() const {
  std::lock_guard lock(mutex_);
  return state_.policy;
}

AVAudioSession::CategoryOptions AVAudioSession::categoryOptions() const {
  std::lock_guard lock(mutex_);
  return state_.options;
}

bool AVAudioSession::isActive() const {
  std::lock_guard lock(mutex_);
  return state_.active;
}

AVAudioSessionRouteDescription AVAudioSession::currentRoute() const {
  std::lock_guard lock(mutex_);
  return state_.route;
}

void AVAudioSession::setFailureForTesting(Call call, std::optional<Error> error) {
  std::lock_guard lock(mutex_);
  // Removing the old entry first keeps at most one failure per call, so perform() finds the
  // newest. With no error given, the removal alone makes the call succeed again.
  std::erase_if(failures_, [call](const auto& entry) { return entry.first == call; });
  if (error) failures_.emplace_back(call, std::move(*error));
}

std::vector<AVAudioSession::CallRecord> AVAudioSession::callsForTesting() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void AVAudioSession::setCurrentRouteForTesting(AVAudioSessionRouteDescription route) {
  // Nothing is posted here; observers learn of the new route only through
  // postRouteChangeForTesting().
  std::lock_guard lock(mutex_);
  state_.route = std::move(route);
}

void AVAudioSession::post(std::string name, UserInfo userInfo,
                          std::shared_ptr<DispatchQueue> from) {
  // The item owns its name and user info, since it may run after post() has returned. No lock is
  // held while sending, so observers may call the session.
  auto send = [name = std::move(name), userInfo = std::move(userInfo)] {
    NotificationCenter::defaultCenter()->post(name, sharedInstance(), userInfo);
  };
  if (from)
    from->async(std::move(send));
  else
    send();
}

void AVAudioSession::postRouteChangeForTesting(
    RouteChangeReason reason, std::optional<AVAudioSessionRouteDescription> previousRoute,
    std::shared_ptr<DispatchQueue> from) {
  // Stored as a plain number, not as the enum, to match the key's stated type:
  // oldDeviceUnavailable goes out as 2.
  UserInfo info{{AVAudioSessionRouteChangeReasonKey, static_cast<unsigned long>(reason)}};
  // Without a previous route the key is absent, not present with an empty route.
  if (previousRoute) info[AVAudioSessionRouteChangePreviousRouteKey] = std::move(*previousRoute);
  post(AVAudioSessionRouteChangeNotification, std::move(info), std::move(from));
}

void AVAudioSession::postInterruptionForTesting(InterruptionType type,
                                                std::optional<InterruptionOptions> options,
                                                std::shared_ptr<DispatchQueue> from) {
  UserInfo info{{AVAudioSessionInterruptionTypeKey, static_cast<unsigned long>(type)}};
  // InterruptionOptions::none still adds the key, with value 0; only a missing option leaves it
  // out.
  if (options) info[AVAudioSessionInterruptionOptionKey] = static_cast<unsigned long>(*options);
  post(AVAudioSessionInterruptionNotification, std::move(info), std::move(from));
}

void AVAudioSession::resetForTesting() {
  std::lock_guard lock(mutex_);
  // The route is part of State, so one set by a test goes back to the built-in speaker too.
  state_ = State();
  failures_.clear();
  calls_.clear();
}

}  // namespace platform
