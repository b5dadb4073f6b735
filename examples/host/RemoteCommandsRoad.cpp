/*
 * Sends the commands of the system's media controls to the presented player screen and checks that
 * the host's player follows, then checks under which name a host subclass's calls are counted. The
 * commands act on one player in sequence, so each starts from the rate and position the one before
 * left. Once the video is ready, results are gathered instead of ending the road, so a failed step
 * still leaves the rest of the trace to read.
 */
#include "examples/host/RemoteCommandsRoad.hpp"

#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.hpp"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "examples/host/PresentedScreen.hpp"
#include "examples/host/Roads.hpp"

namespace host {

using platform::MPNowPlayingInfoCenter;
using platform::MPRemoteCommandCenter;
using testsupport::VideoService;

namespace {

// The host's own player screen type: only its calls' counts matter here.
class HostPlayerController : public orvu::OrvuPlayerViewController {};
// Has to match the class name above letter for letter: the usage keys are searched for this text,
// so renaming the class means changing both.
constexpr const char* kOwnScreenType = "HostPlayerController";

// Says the counts of the last API-usage upload kept under `type`; true when
// there are some.
bool countedUnder(const VideoService& service, const std::string& type) {
  bool any = false;
  // Kept in a local because items() only refers to the JSON object; called on the returned
  // temporary, it could be left dangling during the loop.
  const auto counts = lastUsageCounts(service);
  for (const auto& [key, count] : counts.items()) {
    // The dot ends the type's name, so a key of a longer name such as
    // "HostPlayerControllerBase.play" does not count for "HostPlayerController".
    if (!key.starts_with(type + ".")) continue;
    Host::say("usage: " + key + " " + count.dump());
    any = true;
  }
  return any;
}

// The now-playing information as the lock screen would show it.
std::string nowPlayingText() {
  auto info = MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
  if (!info) return "nothing";
  std::string text;
  // The separator goes before each part but the first, so an absent key leaves no stray comma.
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  auto find = [&](const char* key) { return info->find(key); };
  if (auto it = find(platform::MPMediaItemPropertyTitle); it != info->end())
    add("\"" + std::get<std::string>(it->second) + "\"");
  if (auto it = find(platform::MPMediaItemPropertyArtwork); it != info->end()) {
    const auto& bounds =
        std::get<std::shared_ptr<platform::MPMediaItemArtwork>>(it->second)->bounds();
    add("artwork " + std::to_string(static_cast<int>(bounds.width())) + " x " +
        std::to_string(static_cast<int>(bounds.height())));
  }
  if (auto it = find(platform::MPNowPlayingInfoPropertyElapsedPlaybackTime); it != info->end())
    add("at " + secondsText(std::get<double>(it->second)));
  if (auto it = find(platform::MPMediaItemPropertyPlaybackDuration); it != info->end())
    add("of " + secondsText(std::get<double>(it->second)));
  if (auto it = find(platform::MPNowPlayingInfoPropertyPlaybackRate); it != info->end())
    add("rate " + figure(std::get<float>(it->second)));
  return text;
}

// Asks the centre anew at each call and takes no arguments, so it can be handed to Host::waitFor
// as it is.
bool hasArtwork() {
  auto info = MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
  return info && info->count(platform::MPMediaItemPropertyArtwork);
}

// Sends what the media controls send; true when every target answered success.
bool mediaControls(const std::string& what,
                   const std::shared_ptr<platform::MPRemoteCommand>& command,
                   const platform::MPRemoteCommandEvent& event) {
  auto statuses = command->sendForTesting(event);
  // With no target there is no status to fail the loop below, so an empty answer has to start as a
  // failure.
  bool success = !statuses.empty();
  for (auto status : statuses) success &= status == platform::MPRemoteCommandHandlerStatus::success;
  Host::say("media controls: " + what + (success ? " (success)" : " (not handled)"));
  return success;
}

std::string playerText(const platform::AVPlayer& player) {
  return "the player is at " + secondsText(player.currentTime().seconds()) + ", rate " +
         figure(player.rate());
}

}  // namespace

bool remoteCommands(Host& host, VideoService& service) {
  const auto presented = PresentedScreen::present();
  if (!presented) return false;
  auto asset =
      presented->playUntilHandled(host, service, VideoService::kFpsVideo, "demo-token-remote");
  if (!asset) return false;
  bool poster = check(Host::waitFor(hasArtwork), "the poster arrived for the now-playing artwork");
  host.printNewRequests();
  Host::say("now playing: " + nowPlayingText());

  const auto& center = MPRemoteCommandCenter::shared();
  auto player = host.player();
  // Later answers are joined with &=, which still sends the next command after one has failed.
  bool answered = mediaControls("pause", center.pauseCommand(),
                                platform::MPRemoteCommandEvent(center.pauseCommand()));
  Host::say(playerText(*player));
  bool paused = check(player->rate() == 0.0f, "the remote pause paused the player");
  answered &= mediaControls("play", center.playCommand(),
                            platform::MPRemoteCommandEvent(center.playCommand()));
  Host::say(playerText(*player));
  bool playing = check(player->rate() > 0.0f, "the remote play started the player");
  // A second of the clock passes while the video plays, so the second now-playing text can be
  // compared with the one from the poster's arrival.
  Host::play(1);
  Host::say("now playing: " + nowPlayingText());

  // The skip's target is worked out from this reading and compared exactly, so the clock must not
  // be moved on before the wait below has ended.
  const double before = player->currentTime().seconds();
  const auto skip = center.skipForwardCommand();
  // Reading the first element of an empty list would be undefined, so a screen that offers no
  // interval counts as 0.
  const double interval = skip->preferredIntervals().empty() ? 0 : skip->preferredIntervals()[0];
  answered &= mediaControls("skip forward (" + secondsText(kRemoteSkipAsked) + " asked, " +
                                secondsText(interval) + " offered)",
                            skip, platform::MPSkipIntervalCommandEvent(skip, kRemoteSkipAsked));
  // The target is the offered interval, not the event's: from 5 s, with 10 s offered and 30 s
  // asked, the position must become 15 s, not 35 s.
  bool skipped =
      check(Host::waitFor([&] {
              return player->currentTime().seconds() == before + interval && player->rate() > 0.0f;
            }),
            "the remote skip moved the video on by the screen's interval and played");
  Host::say(playerText(*player));

  const auto position = center.changePlaybackPositionCommand();
  answered &=
      mediaControls("position " + secondsText(kRemotePosition), position,
                    platform::MPChangePlaybackPositionCommandEvent(position, kRemotePosition));
  // Position and rate must hold at the same moment: arriving at 4 s with the player stopped does
  // not pass.
  bool moved =
      check(Host::waitFor([&] {
              return player->currentTime().seconds() == kRemotePosition && player->rate() > 0.0f;
            }),
            "the remote position moved the video there and played");
  Host::say(playerText(*player));
  // Only this pause's status is checked; its effect on the rate was checked at the first one.
  answered &= mediaControls("pause", center.pauseCommand(),
                            platform::MPRemoteCommandEvent(center.pauseCommand()));

  Host::say(
      "host: its own player screen type: enterFullscreen(), exitFullscreen(), "
      "setBackgroundMode(true)");
  // This screen is never presented. Its three calls have to come before the app enters the
  // background, as the upload sent then carries the counts made up to that point.
  auto own = std::make_shared<HostPlayerController>();
  own->enterFullscreen();
  own->exitFullscreen();
  own->setBackgroundMode(true);
  bool sent = enterBackgroundSendingUsage(service);
  host.printNewRequests();
  // Without a new upload, the last one kept by the service could be an earlier road's, so its
  // counts are read only when sent is true.
  bool ownName = sent && countedUnder(service, kOwnScreenType);
  Host::say("host: the app becomes active");
  // Answers the background notification posted by enterBackgroundSendingUsage, so the app does not
  // stay in the background for the roads that follow.
  platform::NotificationCenter::defaultCenter()->post(
      platform::UIApplication::didBecomeActiveNotification);

  // The single & evaluates its operands even after a false one, so one failure does not keep the
  // remaining checks from running.
  return poster & check(answered, "every remote command was answered with success") & paused &
         playing & skipped & moved & check(sent, "the API-usage counts were sent") &
         check(ownName, "the host's own screen type counted its calls under its own name") &
         check(host.errors().empty(), "no error reached the host");
}

}  // namespace host
