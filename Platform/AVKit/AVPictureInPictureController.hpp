#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/AVKit/AVPictureInPictureControllerDelegate.hpp"
#include "Platform/Foundation/Observable.hpp"

namespace platform {

class AVPlayerLayer;

// Picture in Picture of a player layer. There is no floating window: whether
// it is possible and active, and the delegate's calls, are driven by tests;
// start and stop requests are recorded.
// Threading: every member may be called from any thread; observers and the
// delegate run on the thread that makes the change (the hooks' caller).
class AVPictureInPictureController {
 public:
  // Without a layer: a controller that only keeps its flags.
  AVPictureInPictureController() = default;
  explicit AVPictureInPictureController(std::shared_ptr<AVPlayerLayer> playerLayer)
      : playerLayer_(std::move(playerLayer)) {}

  // A setting of the stand-in (default true).
  static bool isPictureInPictureSupported();
  static void setPictureInPictureSupportedForTesting(bool supported);

  const std::shared_ptr<AVPlayerLayer>& playerLayer() const { return playerLayer_; }

  std::weak_ptr<AVPictureInPictureControllerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<AVPictureInPictureControllerDelegate> delegate);

  bool isPictureInPicturePossible() const { return possible_.get(); }
  Observation observeIsPictureInPicturePossible(ObservingOptions options,
                                                Observable<bool>::Handler handler) {
    return possible_.observe(options, std::move(handler));
  }
  bool isPictureInPictureActive() const { return active_.get(); }
  Observation observeIsPictureInPictureActive(ObservingOptions options,
                                              Observable<bool>::Handler handler) {
    return active_.observe(options, std::move(handler));
  }

  bool requiresLinearPlayback() const;
  void setRequiresLinearPlayback(bool required);
  bool canStartPictureInPictureAutomaticallyFromInline() const;
  void setCanStartPictureInPictureAutomaticallyFromInline(bool canStart);

  // Recorded only; the hooks below play what follows.
  void startPictureInPicture() { record(Request::start); }
  void stopPictureInPicture() { record(Request::stop); }

  // Test knobs and hooks.
  enum class Request { start, stop };
  std::vector<Request> requestsForTesting() const;
  void setPictureInPicturePossibleForTesting(bool possible) { possible_.set(possible); }
  // Picture in Picture starts (or stops) without the delegate hearing of it.
  void setPictureInPictureActiveForTesting(bool active) { active_.set(active); }
  // The delegate hears will-start, then the controller becomes active.
  // Each answers whether a delegate implemented the call.
  bool willStartPictureInPictureForTesting();
  // The controller becomes inactive, then the delegate hears did-stop.
  bool didStopPictureInPictureForTesting();
  // The delegate is asked to restore the screen; it calls `completion`.
  bool restoreUserInterfaceForTesting(std::function<void(bool restored)> completion);

 private:
  void record(Request request);
  std::shared_ptr<AVPictureInPictureControllerDelegate> lockedDelegate() const;

  const std::shared_ptr<AVPlayerLayer> playerLayer_;
  Observable<bool> possible_{false};
  Observable<bool> active_{false};

  mutable std::mutex mutex_;  // guards everything below
  std::weak_ptr<AVPictureInPictureControllerDelegate> delegate_;
  bool requiresLinearPlayback_ = false;
  bool canStartAutomaticallyFromInline_ = false;
  std::vector<Request> requests_;
};

}  // namespace platform
