#include "examples/host/Roads.hpp"

#include <stdexcept>

#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"

namespace host {

namespace {

using Form = testsupport::LicenceProtocolExpectation::CredentialForm;
using testsupport::VideoService;

bool check(bool condition, const std::string& what) {
  Host::say(std::string(condition ? "ok: " : "FAILED: ") + what);
  return condition;
}

double seconds(const platform::CMTime& time) {
  return time.seconds();
}

// Online fps playback started with a signed token; the host starts the player
// once it is ready and plays the item to its end.
bool onlineFps(Host& host, VideoService& service) {
  auto asset = host.makeAsset(VideoService::kFpsVideo);
  if (!check(asset != nullptr, "asset made from the stored metadata")) return false;
  service.expectCredentials({Form::token, "demo-token-fps", std::nullopt});
  int readyBefore = host.readyCount();
  asset->playOnline(orvu::Token{"demo-token-fps"});
  bool ready = Host::waitFor([&] { return host.readyCount() > readyBefore; });
  host.printNewRequests();
  if (!check(ready, "the playback delegate heard \"ready to play\"")) return false;
  auto player = host.player();
  Host::say("host: play");
  player->play();
  Host::play(20);
  auto item = player->currentItem();
  bool ended = item && seconds(item->currentTime()) >= 18.0 - 1e-6 && player->rate() == 0.0f;
  return check(ended, "played to the item's end (18 s on the media clock)") &
         check(host.errors().empty(), "no error reached the host");
}

// The primary licence server refuses once; the library waits 5 s and reloads
// the stream with its licence request going to the first fallback server.
bool licenceFallback(Host& host, VideoService& service) {
  auto asset = host.makeAsset(VideoService::kFpsVideo);
  if (!check(asset != nullptr, "asset made from the stored metadata")) return false;
  service.expectCredentials({Form::token, "demo-token-fallback", std::nullopt});
  service.failLicences(VideoService::kLicencePaths[0], 1, 503);
  int readyBefore = host.readyCount();
  auto errorsBefore = host.errors().size();
  asset->playOnline(orvu::Token{"demo-token-fallback"});
  // The refusal is in once the asset has moved on to its first retry.
  bool refused = Host::waitFor([&] { return asset->retryAttempt() > 0; });
  host.printNewRequests();
  if (!check(refused, "the primary licence server refused; a retry is scheduled")) return false;
  Host::say("host: 5 s pass on the clock");
  Host::play(5.0, 0.5);
  bool ready = Host::waitFor([&] { return host.readyCount() > readyBefore; });
  host.printNewRequests();
  return check(ready, "ready to play after the retry") &
         check(service.licenceRequests(VideoService::kLicencePaths[1]) == 1,
               "the retry's licence came from the first fallback server") &
         check(host.errors().size() == errorsBefore,
               "the recovered failure did not reach the host");
}

}  // namespace

std::vector<Road> roads() {
  return {
      {"online-fps", "Online playback of an fps video", onlineFps},
      {"licence-fallback", "A licence failure that recovers on a fallback server", licenceFallback},
  };
}

const Road& road(const std::string& id) {
  static const std::vector<Road> all = roads();
  for (const auto& r : all)
    if (r.id == id) return r;
  throw std::out_of_range("no road " + id);
}

}  // namespace host
