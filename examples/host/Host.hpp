#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvuFramework/OrvuFramework.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "examples/host/ScreenOutline.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/VideoService.hpp"

namespace host {

// The example host: what an application does around the library, plus a
// readable trace. Runs on the main thread and pumps the main queue itself.
class Host : public orvu::AssetPlaybackDelegate,
             public orvu::OrvuPlayerViewControllerDelegate,
             public std::enable_shared_from_this<Host> {
 public:
  explicit Host(testsupport::VideoService& service);
  ~Host() override;

  // Sets itself as the playback and player-screen delegate and listens to the download
  // notifications of the default centre.
  void attach();

  // A trace line, indented under the current step. The requests the
  // attached host's service saw before it come first, so that the trace
  // shows both in the order they happened.
  static void say(const std::string& line);
  // A line as it stands (a heading, a line the library printed), after the
  // requests the attached host's service saw before it, as say() does.
  static void print(std::string_view line);
  // From now on the library's lines join the trace where they happen, as
  // print() prints them, and the attached host keeps them (libraryLines()).
  static void traceLibraryLines();
  // The library's lines the attached host kept, oldest first.
  std::vector<std::string> libraryLines() const;
  // Pumps the main queue until `condition` holds; false after `seconds` of
  // real time.
  static bool waitFor(const std::function<bool()>& condition, double seconds = 20);
  // Moves the media clock on in steps, pumping the main queue between them
  // and waiting (bounded) while the player waits for a segment. Before each
  // step it waits (bounded) until the attached host's service has the
  // document of the analytics session playing: the library sends the
  // document and the updates that the clock brings independently, so an
  // update could otherwise reach the service first.
  static void play(double seconds, double step = 0.5);

  // An asset of the catalogue, made the way this build makes them: from the
  // stored metadata ("metadata-store.plist", written by the service as the
  // metadata request would) through the library's internal builder. The
  // host keeps the assets it made.
  std::shared_ptr<orvu::OrvuAsset> makeAsset(const std::string& videoId);
  // The assets made so far, in order.
  const std::vector<std::shared_ptr<orvu::OrvuAsset>>& assets() const { return assets_; }

  // Prints the requests the service saw since it last printed them: method
  // and path, never a body or a header.
  void printNewRequests();
  // Pumps the main queue until no request has reached the service or been
  // answered by it for a moment (at most a few seconds of real time): what a
  // road sent just before it ended, such as the analytics update of the
  // clock's last step, then still prints under it.
  void waitUntilServiceQuiet();

  // What the delegate saw.
  int readyCount() const;
  std::vector<orvu::OrvuError> errors() const;
  std::shared_ptr<platform::AVPlayer> player() const;
  std::vector<std::string> notifications() const;
  bool sawNotification(const std::string& name) const;
  int qualityChanges() const;
  int currentItemChanges() const;

  // Runs another start of the host on its home, doing what `argument` says
  // (runChildRole), and tells how that process ended.
  using ChildRunner = std::function<testsupport::ChildEnd(const std::string& argument)>;
  void setChildRunner(ChildRunner runner);
  testsupport::ChildEnd runChild(const std::string& argument) const;

  // AssetPlaybackDelegate
  void streamPlaybackManagerWithPlayerReadyToPlay(
      const std::shared_ptr<platform::AVPlayer>& player) override;
  void streamPlaybackManagerWithPlayerCurrentItemDidChange(
      const std::shared_ptr<platform::AVPlayer>& player) override;
  void streamLoadErrorWithError(const orvu::OrvuError& error) override;
  bool streamPlaybackManagerWithQualityChangedTo(
      const std::shared_ptr<orvu::OrvuAsset::VideoQuality>& quality) override;

  // The moving watermark as the host watched it, oldest first.
  void keepWaterMarkSample(const WaterMarkSample& sample);
  std::vector<WaterMarkSample> waterMarkSamples() const;

  // OrvuPlayerViewControllerDelegate: each callback is traced as
  // "screen: <name> <video id>" and kept in screenCallbacks(); the periodic
  // playback updates are kept each and traced once per whole second.
  std::vector<std::string> screenCallbacks() const;
  bool didClosePlayerWithController(
      const std::shared_ptr<orvu::OrvuPlayerViewController>& controller) override;
  bool didDismissAlert() override;
  bool didTapPlayFor(const std::string& videoId) override;
  bool didTapPauseFor(const std::string& videoId) override;
  bool didTapForwardFor(const std::string& videoId) override;
  bool didTapBackwardFor(const std::string& videoId) override;
  bool didTapCloseFor(const std::string& videoId) override;
  bool didTapEnterFullScreenFor(const std::string& videoId) override;
  bool didTapExitFullScreenFor(const std::string& videoId) override;
  bool didTapPipFor(const std::string& videoId) override;
  bool didTapAirplayFor(const std::string& videoId) override;
  bool didSeekFor(const std::string& videoId, double to) override;
  bool didChangePlayerRateFor(const std::string& videoId, float to) override;
  bool didChangeCaptionFor(const std::string& videoId, const std::string& to,
                           const std::string& code) override;
  bool didChangeChapterFor(const std::string& videoId, const std::string& to, double at) override;
  bool didSetAdaptationFor(const std::string& videoId,
                           const std::shared_ptr<orvu::OrvuAsset::VideoQuality>& to) override;
  bool didUpdatePlaybackFor(const std::string& videoId, double toTime) override;
  bool playbackDidPlayToEndFor(const std::string& videoId) override;
  bool didEnterBackgroundModeFor(const std::string& videoId) override;
  bool didExitBackgroundModeFor(const std::string& videoId) override;

 private:
  bool screenCallback(const std::string& line);
  // The wait of play() before each step.
  void awaitSessionDocument();
  // The part of printNewRequests() that runs under the trace's lock.
  void printRequestsSoFar();

  testsupport::VideoService& service_;
  std::vector<std::shared_ptr<orvu::OrvuAsset>> assets_;
  std::size_t requestsPrinted_ = 0;
  std::vector<std::string> libraryLines_;  // guarded by the trace's lock
  // The last session whose document play() waited for.
  std::string awaitedSession_;
  ChildRunner childRunner_;
  std::vector<platform::NotificationCenter::Token> observers_;
  mutable std::mutex mutex_;
  int ready_ = 0;
  int qualityChanges_ = 0;
  int currentItemChanges_ = 0;
  std::vector<orvu::OrvuError> errors_;
  std::shared_ptr<platform::AVPlayer> player_;
  std::vector<std::string> notifications_;
  std::vector<std::string> screenCallbacks_;
  std::optional<double> lastTracedSecond_;
  std::vector<WaterMarkSample> waterMarkSamples_;
};

// Says "ok: " or "FAILED: " and `what` as a trace line; returns `condition`.
bool check(bool condition, const std::string& what);

// A figure as the trace prints it: at most two decimals, no trailing zeros
// ("6", "1.5", "0.25").
std::string figure(double value);
// A time in seconds as the trace prints it: "6 s", "1.5 s".
std::string secondsText(double seconds);

}  // namespace host
