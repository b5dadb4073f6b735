#pragma once

#include <memory>
#include <string>

#include "OrvuFramework/Core/OrvuAsset.hpp"

namespace orvu {

class OrvuPlayerViewController;

// The host's observer of the player screen, held weakly. Every callback is
// optional: the defaults answer false, "not implemented", and an override
// answers true. The screen relies on that answer (a close callback that is
// implemented replaces the screen's own dismissal). Callbacks arrive on the
// main queue; `videoId` is the shown asset's video id.
class OrvuPlayerViewControllerDelegate {
 public:
  virtual ~OrvuPlayerViewControllerDelegate() = default;

  virtual bool didClosePlayerWithController(
      const std::shared_ptr<OrvuPlayerViewController>& controller) {
    (void)controller;
    return false;
  }
  virtual bool didDismissAlert() { return false; }
  virtual bool didTapPlayFor(const std::string& videoId) { return unanswered(videoId); }
  virtual bool didTapPauseFor(const std::string& videoId) { return unanswered(videoId); }
  virtual bool didTapForwardFor(const std::string& videoId) { return unanswered(videoId); }
  virtual bool didTapBackwardFor(const std::string& videoId) { return unanswered(videoId); }
  virtual bool didTapCloseFor(const std::string& videoId) { return unanswered(videoId); }
  virtual bool didTapEnterFullScreenFor(const std::string& videoId) { return unanswered(videoId); }
  virtual bool didTapExitFullScreenFor(const std::string& videoId) { return unanswered(videoId); }
  virtual bool didTapPipFor(const std::string& videoId) { return unanswered(videoId); }
  virtual bool didTapAirplayFor(const std::string& videoId) { return unanswered(videoId); }
  virtual bool didSeekFor(const std::string& videoId, double to) {
    (void)to;
    return unanswered(videoId);
  }
  virtual bool didChangePlayerRateFor(const std::string& videoId, float to) {
    (void)to;
    return unanswered(videoId);
  }
  virtual bool didChangeCaptionFor(const std::string& videoId, const std::string& to,
                                   const std::string& code) {
    (void)to, (void)code;
    return unanswered(videoId);
  }
  virtual bool didChangeChapterFor(const std::string& videoId, const std::string& to, double at) {
    (void)to, (void)at;
    return unanswered(videoId);
  }
  virtual bool didSetAdaptationFor(const std::string& videoId,
                                   const std::shared_ptr<OrvuAsset::VideoQuality>& to) {
    (void)to;
    return unanswered(videoId);
  }
  virtual bool didUpdatePlaybackFor(const std::string& videoId, double toTime) {
    (void)toTime;
    return unanswered(videoId);
  }
  virtual bool playbackDidPlayToEndFor(const std::string& videoId) { return unanswered(videoId); }
  virtual bool didEnterBackgroundModeFor(const std::string& videoId) { return unanswered(videoId); }
  virtual bool didExitBackgroundModeFor(const std::string& videoId) { return unanswered(videoId); }

 private:
  static bool unanswered(const std::string&) { return false; }
};

}  // namespace orvu
