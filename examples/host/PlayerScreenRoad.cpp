#include "examples/host/PlayerScreenRoad.hpp"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "examples/host/PresentedScreen.hpp"
#include "examples/host/Roads.hpp"
#include "examples/host/ScreenOutline.hpp"
#include "tests/support/FpsVideoExtras.hpp"

namespace host {

using testsupport::VideoService;

namespace {

// What the viewer sees of the screen now.
void printOutline(const std::string& when, const orvu::PlayerViewController& screen) {
  Host::say("host: the screen " + when + ":");
  for (const auto& line : screenOutline(screen)) Host::say("  " + line);
}

std::string secondsText(double seconds) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(2) << seconds;
  return text.str();
}

// Runs the clock `seconds` on in steps of `step`, keeping a sample of the
// moving watermark after each and saying each change; false when the screen
// shows none.
bool watchWaterMark(Host& host, const orvu::PlayerViewController& screen, double seconds,
                    double step) {
  Host::say("host: watches the watermark for " + secondsText(seconds) + " s of the clock");
  std::optional<WaterMarkSample> last;
  const double start = platform::Clock::now();
  for (double done = 0; done + 1e-9 < seconds; done += step) {
    Host::play(step, step);
    auto sample = movingWaterMark(screen);
    if (!sample) return check(false, "the screen shows a moving watermark");
    host.keepWaterMarkSample(*sample);
    if (!last || last->hidden != sample->hidden || last->position != sample->position)
      Host::say("watermark +" + secondsText(sample->time - start) + " s: " + describe(*sample));
    last = sample;
  }
  return true;
}

// The host chooses the same caption track twice: the first choice fetches
// its file, the second finds its cues kept.
bool chooseCaptionTwice(Host& host, VideoService& service, orvu::OrvuAsset& asset,
                        orvu::PlayerViewController& screen) {
  const auto captions = asset.captions();
  if (!check(captions && captions->size() > kChosenCaptionTrack, "the video has caption tracks"))
    return false;
  const auto& caption = (*captions)[kChosenCaptionTrack];
  const auto& track = testsupport::FpsVideoExtras::kCaptionTracks[kChosenCaptionTrack];
  const auto path = testsupport::FpsVideoExtras::captionPath(VideoService::kFpsVideo, track);
  const auto cached = platform::Home::caches() / track.file;
  // Earlier roads of the same run may have fetched it for a screen of theirs.
  const auto fetchedBefore = service.server().requestCount(path);
  bool chosen = true;
  for (int time = 0; time < 2; ++time) {
    Host::say("host: setCaption(" + caption->label().value_or(caption->lang().value_or("")) + ")");
    chosen = check(asset.setCaption(caption), "the caption was chosen") && chosen;
    // The track's cues are in once the screen's settings offer to search them.
    const bool searchable = Host::waitFor([&] {
      return screen.isSettingAvailable(orvu::Meta_CollapseSettings::captionSearch);
    });
    chosen = check(searchable, "the screen offers to search the captions") && chosen;
    host.printNewRequests();
  }
  std::string told;
  for (const auto& line : host.screenCallbacks())
    if (line.starts_with("didChangeCaptionFor ")) told += "\n  " + line;
  Host::say("host: the screen told of captions:" + (told.empty() ? " nothing" : told));
  return chosen & check(std::filesystem::exists(cached), "the caption file is in the caches") &
         check(service.server().requestCount(path) == fetchedBefore + 1,
               "the caption file was fetched once");
}

bool hasCallback(const Host& host, const std::string& line) {
  const auto all = host.screenCallbacks();
  return std::find(all.begin(), all.end(), line) != all.end();
}

// The callbacks that tell the host about the picture in the background.
std::vector<std::string> backgroundCallbacks(const Host& host) {
  auto all = host.screenCallbacks();
  std::erase_if(all, [](const std::string& line) {
    return !line.starts_with("didEnterBackgroundModeFor") &&
           !line.starts_with("didExitBackgroundModeFor");
  });
  return all;
}

}  // namespace

bool playerScreen(Host& host, VideoService& service) {
  const auto presented = PresentedScreen::present();
  if (!presented) return false;
  const auto& shown = presented->screen;
  // What the library kept of the viewer's earlier session: the speed chosen
  // then, which the video's configuration asks to keep. Written once the
  // screen is up: a screen presented over an item that an earlier road left
  // in the player starts that item and keeps its speed.
  Host::say("host: the viewer chose " + std::string(kKeptSpeed.text) +
            " in an earlier session (kept by the library)");
  orvu::AssetListManager::shared()->saveConservedSpeed(
      std::make_shared<orvu::PlaybackSpeedOptionType>(false, kKeptSpeed.text, kKeptSpeed.rate));

  auto asset =
      presented->playUntilHandled(host, service, VideoService::kFpsVideo, "demo-token-screen");
  if (!asset) return false;
  printOutline("at readiness", *shown);
  auto player = host.player();
  const std::string id = VideoService::kFpsVideo;
  const std::string rate = "didChangePlayerRateFor " + id + " " + kKeptSpeed.rateText;
  bool autoplay = check(player->rate() == kKeptSpeed.rate && hasCallback(host, rate),
                        "the screen started playback at the kept " + std::string(kKeptSpeed.text) +
                            " and told the host");
  if (player->rate() == 0.0f) {
    Host::say("host: play");
    player->play();
  }
  Host::play(1);
  printOutline("after the first second", *shown);
  bool captioned = chooseCaptionTwice(host, service, *asset, *shown);
  bool watched = watchWaterMark(host, *shown, 8, 0.25);

  Host::say("host: enterFullscreen()");
  shown->enterFullscreen();
  Host::say("host: exitFullscreen()");
  shown->exitFullscreen();
  Host::say("host: setBackgroundMode(true)");
  shown->setBackgroundMode(true);

  bool sent = enterBackgroundSendingUsage(service);
  Host::say("host: the app becomes active");
  platform::NotificationCenter::defaultCenter()->post(
      platform::UIApplication::didBecomeActiveNotification);
  host.printNewRequests();

  Host::say("host: lets the video play to its end");
  const std::string end = "playbackDidPlayToEndFor " + id;
  for (int step = 0; step < 40 && !hasCallback(host, end); ++step) Host::play(0.5);
  host.printNewRequests();
  return autoplay & captioned & watched & check(sent, "the API-usage counts were sent") &
         check(backgroundCallbacks(host) ==
                   std::vector<std::string>{"didEnterBackgroundModeFor " + id,
                                            "didExitBackgroundModeFor " + id},
               "the screen told the host it left and regained the picture") &
         check(hasCallback(host, end), "the screen told the host the video played to its end") &
         check(host.errors().empty(), "no error reached the host");
}

}  // namespace host
