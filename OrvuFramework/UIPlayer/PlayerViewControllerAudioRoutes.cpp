/*
 * Keeps playback and the overlay in line with the audio hardware and with interruptions such as
 * phone calls. registerAudioSessionObservers subscribes to the two session notifications and moves
 * their handlers to the main queue. handleRouteChange resumes when headphones arrive and pauses
 * when a device goes away; handleInterruption updates the overlay and resumes if the system allows
 * it. Both ignore notifications until the view and controls exist, and share the small helpers
 * that refresh the timer and the play button.
 */
#include <algorithm>

#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVAudioSession.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace orvu {

using platform::AVAudioSession;

namespace {

constexpr double kInterruptionNoticeDelay = 0.5;
constexpr const char* kReceiverWarning =
    "WARNING: Audio Session Route changed to 'builtInReceiver' (The speaker you hold to your ear "
    "when on a phone call)";

// A route with no outputs gives false.
bool hasPort(const platform::AVAudioSessionRouteDescription& route,
             const platform::AVAudioSessionPort& port) {
  return std::any_of(route.outputs.begin(), route.outputs.end(),
                     [&](const auto& output) { return output.portType == port; });
}

}  // namespace

// Matches the wired headphone port. Bluetooth outputs have port types of their own and do not
// count here.
bool PlayerViewController::hasHeadphones(const platform::AVAudioSessionRouteDescription& route) {
  return hasPort(route, platform::AVAudioSessionPortHeadphones);
}

// Call it once per controller: a second call would add another pair of observers, and the handlers
// would then run twice for one notification.
void PlayerViewController::registerAudioSessionObservers() {
  auto center = platform::NotificationCenter::defaultCenter();
  auto weak = weakSelf();
  // The platform posts these on a thread of its own; the handlers change the
  // overlay and the player, so they run on the main queue.
  auto onMain = [weak](void (PlayerViewController::*handler)(const platform::Notification&)) {
    return [weak, handler](const platform::Notification& notification) {
      // The notification is captured by copy, since the block may run after the posting call has
      // returned. Holding the controller weakly keeps the observers from prolonging its life.
      auto run = [weak, handler, notification] {
        if (auto self = weak.lock()) ((*self).*handler)(notification);
      };
      if (platform::DispatchQueue::isMainThread()) {
        run();
      } else {
        platform::DispatchQueue::main()->async(run);
      }
    };
  };
  audioObservers_.push_back(center->addObserver(platform::AVAudioSessionRouteChangeNotification,
                                                nullptr, nullptr,
                                                onMain(&PlayerViewController::handleRouteChange)));
  audioObservers_.push_back(center->addObserver(platform::AVAudioSessionInterruptionNotification,
                                                AVAudioSession::sharedInstance(), nullptr,
                                                onMain(&PlayerViewController::handleInterruption)));
}

void PlayerViewController::refreshTimeDisplay() {
  if (playerControl) playerControl->updateTimerText(std::nullopt, std::nullopt, clipping_);
}

void PlayerViewController::showPlayButtonUnlessDisabled() {
  if (!playerControl) return;
  // The spinner goes first, so it does not stay up next to the button. If the button is disabled
  // in the overlay, it is hidden here rather than shown.
  if (auto indicator = playerControl->loadingIndicator.lock()) indicator->setHidden(true);
  if (auto play = playerControl->playBtn.lock())
    play->setHidden(!playerControl->isPlayButtonEnabled);
}

void PlayerViewController::handleRouteChange(const platform::Notification& notification) {
  if (!OrvuPlayerViewController::isViewLoaded() || !playerControl) return;
  auto reason = platform::userInfoValue<unsigned long>(
      notification.userInfo, platform::AVAudioSessionRouteChangeReasonKey);
  // Without a reason the change cannot be classified, so nothing is touched, not even the timer.
  if (!reason) return;
  auto describe = [](bool yes) {
    return std::string("Headphones connected: ") + (yes ? "true" : "false");
  };
  switch (static_cast<AVAudioSession::RouteChangeReason>(*reason)) {
    case AVAudioSession::RouteChangeReason::newDeviceAvailable: {
      // The new device is already part of the current route at this point. Other new outputs are
      // logged but do not resume playback.
      bool headphones = hasHeadphones(AVAudioSession::sharedInstance()->currentRoute());
      debugLog(describe(headphones));
      if (headphones) resumeAtSelectedRate();
      return;
    }
    case AVAudioSession::RouteChangeReason::oldDeviceUnavailable:
      // The lost device is found in the previous route, no longer in the current one. That route
      // is used for the log alone: losing any device pauses the player.
      if (auto previous = platform::userInfoValue<platform::AVAudioSessionRouteDescription>(
              notification.userInfo, platform::AVAudioSessionRouteChangePreviousRouteKey)) {
        debugLog(describe(hasHeadphones(*previous)));
      }
      player()->pause();
      refreshTimeDisplay();
      return;
    case AVAudioSession::RouteChangeReason::categoryChange:
      // Categories that also record can send sound to the earpiece, which is easily mistaken for
      // silence, hence the warning.
      if (hasPort(AVAudioSession::sharedInstance()->currentRoute(),
                  platform::AVAudioSessionPortBuiltInReceiver)) {
        log(kReceiverWarning, Lumeno::LogLevel::warning);
      }
      return;
    default:
      refreshTimeDisplay();
  }
}

void PlayerViewController::handleInterruption(const platform::Notification& notification) {
  if (!OrvuPlayerViewController::isViewLoaded() || !playerControl) return;
  auto type = platform::userInfoValue<unsigned long>(notification.userInfo,
                                                     platform::AVAudioSessionInterruptionTypeKey);
  if (!type) return;
  switch (static_cast<AVAudioSession::InterruptionType>(*type)) {
    case AVAudioSession::InterruptionType::began: {
      auto weak = weakSelf();
      // The overlay is updated half a second later, so the controller and its controls are checked
      // again inside the block. The player is not paused here, as the system itself silences
      // interrupted audio.
      platform::DispatchQueue::main()->asyncAfter(
          platform::DispatchTime::now() + kInterruptionNoticeDelay, [weak] {
            auto self = weak.lock();
            if (!self) return;
            LogOutput::writeLine("Airplay did began");
            if (!self->playerControl) return;
            self->showPlayButtonUnlessDisabled();
            self->refreshTimeDisplay();
          });
      return;
    }
    case AVAudioSession::InterruptionType::ended: {
      LogOutput::writeLine("Airplay did end");
      auto options = platform::userInfoValue<unsigned long>(
          notification.userInfo, platform::AVAudioSessionInterruptionOptionKey);
      // Without options there is no telling whether to resume, so player and overlay stay as they
      // are.
      if (!options) return;
      // The options are a bit mask, so the flag is tested with & and may be set alongside others.
      // If it is absent, the play button appears and the user decides when to go on.
      if (*options &
          static_cast<unsigned long>(AVAudioSession::InterruptionOptions::shouldResume)) {
        resumeAtSelectedRate();
      } else {
        showPlayButtonUnlessDisabled();
      }
      refreshTimeDisplay();
      return;
    }
    default:
      refreshTimeDisplay();
  }
}

}  // namespace orvu
