/*
 * Turns the player screen's callbacks into text lines that are printed in the trace and kept for
 * later checks. Most callbacks build a line from their name and arguments and pass it to
 * screenCallback(), which prints, stores and answers true. Closing and the periodic playback
 * update take their own paths. The stored lines and watermark samples share mutex_ with the host's
 * other recorded results.
 */
#include <cmath>
#include <sstream>

#include "examples/host/Host.hpp"

namespace host {

namespace {

// Default stream formatting gives up to six significant digits, so 12.5 stays "12.5" and 1234567
// becomes "1.23457e+06".
std::string number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

void Host::keepWaterMarkSample(const WaterMarkSample& sample) {
  std::lock_guard lock(mutex_);
  waterMarkSamples_.push_back(sample);
}

std::vector<WaterMarkSample> Host::waterMarkSamples() const {
  // Returns a copy made under the lock, so the caller can read it while samples are still being
  // added.
  std::lock_guard lock(mutex_);
  return waterMarkSamples_;
}

std::vector<std::string> Host::screenCallbacks() const {
  std::lock_guard lock(mutex_);
  return screenCallbacks_;
}

bool Host::screenCallback(const std::string& line) {
  // Printing comes first and takes the trace's lock by itself; mutex_ is taken only afterwards.
  say("screen: " + line);
  std::lock_guard lock(mutex_);
  screenCallbacks_.push_back(line);
  return true;
}

bool Host::didClosePlayerWithController(const std::shared_ptr<orvu::OrvuPlayerViewController>&) {
  // Answering false leaves the closing to the screen.
  say("screen: didClosePlayerWithController");
  return false;
}
bool Host::didDismissAlert() {
  return screenCallback("didDismissAlert");
}
bool Host::didTapPlayFor(const std::string& id) {
  return screenCallback("didTapPlayFor " + id);
}
bool Host::didTapPauseFor(const std::string& id) {
  return screenCallback("didTapPauseFor " + id);
}
bool Host::didTapForwardFor(const std::string& id) {
  return screenCallback("didTapForwardFor " + id);
}
bool Host::didTapBackwardFor(const std::string& id) {
  return screenCallback("didTapBackwardFor " + id);
}
bool Host::didTapCloseFor(const std::string& id) {
  return screenCallback("didTapCloseFor " + id);
}
bool Host::didTapEnterFullScreenFor(const std::string& id) {
  return screenCallback("didTapEnterFullScreenFor " + id);
}
bool Host::didTapExitFullScreenFor(const std::string& id) {
  return screenCallback("didTapExitFullScreenFor " + id);
}
bool Host::didTapPipFor(const std::string& id) {
  return screenCallback("didTapPipFor " + id);
}
bool Host::didTapAirplayFor(const std::string& id) {
  return screenCallback("didTapAirplayFor " + id);
}
bool Host::didSeekFor(const std::string& id, double to) {
  return screenCallback("didSeekFor " + id + " " + number(to));
}
bool Host::didChangePlayerRateFor(const std::string& id, float to) {
  // The float widens to double, and six digits hide the conversion error: 1.1f prints as "1.1".
  return screenCallback("didChangePlayerRateFor " + id + " " + number(to));
}
bool Host::didChangeCaptionFor(const std::string& id, const std::string& to,
                               const std::string& code) {
  // The parts are joined by plain spaces, so a caption name containing spaces cannot be split back
  // reliably.
  return screenCallback("didChangeCaptionFor " + id + " " + to + " " + code);
}
bool Host::didChangeChapterFor(const std::string& id, const std::string& to, double at) {
  return screenCallback("didChangeChapterFor " + id + " " + to + " " + number(at));
}
bool Host::didSetAdaptationFor(const std::string& id,
                               const std::shared_ptr<orvu::OrvuAsset::VideoQuality>& to) {
  // A null quality is written as "auto".
  return screenCallback("didSetAdaptationFor " + id + " " + (to ? to->resolution() : "auto"));
}
bool Host::didUpdatePlaybackFor(const std::string& id, double toTime) {
  const std::string line = "didUpdatePlaybackFor " + id + " " + number(toTime);
  std::lock_guard lock(mutex_);
  // Stored before the filter below, so updates at 3.0, 3.5 and 4.0 keep three lines but print two,
  // for 3.0 and 4.0.
  screenCallbacks_.push_back(line);
  // Every update would flood the trace: one line per whole second.
  const double second = std::floor(toTime);
  // The optional starts empty and so differs from any number, which makes the first update print
  // even at second 0. say() takes the trace's lock while mutex_ is held, so code holding the
  // trace's lock must never take mutex_.
  if (lastTracedSecond_ != second) say("screen: " + line);
  lastTracedSecond_ = second;
  return true;
}
bool Host::playbackDidPlayToEndFor(const std::string& id) {
  return screenCallback("playbackDidPlayToEndFor " + id);
}
bool Host::didEnterBackgroundModeFor(const std::string& id) {
  return screenCallback("didEnterBackgroundModeFor " + id);
}
bool Host::didExitBackgroundModeFor(const std::string& id) {
  return screenCallback("didExitBackgroundModeFor " + id);
}

}  // namespace host
