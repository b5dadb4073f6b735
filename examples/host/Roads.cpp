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

}  // namespace

std::vector<Road> roads() {
  return {
      {"online-fps", "Online playback of an fps video", onlineFps},
  };
}

const Road& road(const std::string& id) {
  static const std::vector<Road> all = roads();
  for (const auto& r : all)
    if (r.id == id) return r;
  throw std::out_of_range("no road " + id);
}

}  // namespace host
