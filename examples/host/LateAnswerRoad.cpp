/*
 * Plays two cases in which a licence refusal arrives after the attempt that asked for it has
 * ended: a download cancelled and started again, then a playback replaced by another of the same
 * asset. Both arm one refusal and hold it, wait until the first attempt's request is caught, end
 * or replace that attempt, get the second going, and let the refusal go last; this order is what
 * makes the answer late. Notifications, ready calls, errors and licence requests are counted
 * beforehand and judged by their difference, so what earlier roads left behind doesn't matter.
 */
#include "examples/host/LateAnswerRoad.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "examples/host/Roads.hpp"

namespace host {

using Form = testsupport::LicenceProtocolExpectation::CredentialForm;
using testsupport::VideoService;

namespace {

using State = orvu::OrvuAsset::DownloadState;

constexpr const char* kLateToken = "demo-token-late";
const std::string kPrimary = VideoService::kLicencePaths[0];

// The library writes its debug lines while this lives.
class DebugLines {
 public:
  // The value found is saved in the initializer, before the body overwrites it, because the
  // destructor has to hand it back.
  DebugLines() : before_(platform::ProcessInfo::environment(kVariable)) {
    platform::ProcessInfo::setEnvironment(kVariable, "1");
  }
  ~DebugLines() { platform::ProcessInfo::setEnvironment(kVariable, before_); }
  // A second copy would write the saved value back at its own end of life, possibly while the
  // first still needs the lines on.
  DebugLines(const DebugLines&) = delete;
  DebugLines& operator=(const DebugLines&) = delete;

 private:
  static constexpr const char* kVariable = "Lumeno_Debug_Logging";
  std::optional<std::string> before_;
};

// Lets the held licence answer go; true once the library wrote `line` (a
// debug line: on meanwhile).
bool releasedAndWritten(Host& host, VideoService& service, const std::string& line) {
  // Must stand before the release, so that the lines are on when the answer arrives. It is
  // destroyed only after the return expression is evaluated, so they stay on for the whole wait.
  DebugLines debug;
  service.releaseLicence();
  // The search compares whole lines, so the prefix and the text, down to the code at its end, must
  // match exactly.
  const auto written = "[orvu] " + line;
  return Host::waitFor([&] {
    // Fetched anew at each poll, since the awaited line may be written between two of them.
    auto lines = host.libraryLines();
    return std::find(lines.begin(), lines.end(), written) != lines.end();
  });
}

// The fps video's key, kept by the downloads of earlier roads, would spare
// the download its licence request: the host removes it from the documents
// directory.
void removeKeptKeys() {
  // With an error code the iterator doesn't throw when the directory can't be opened: it equals
  // the end, and the loop runs zero times.
  std::error_code ignored;
  // The paths are collected first because removing entries during the iteration leaves it
  // unspecified whether the iterator still meets them.
  std::vector<std::filesystem::path> kept;
  for (const auto& entry :
       std::filesystem::directory_iterator(platform::Home::documents() / ".keys", ignored))
    kept.push_back(entry.path());
  for (const auto& path : kept) {
    Host::say("host: removes .keys/" + path.filename().string() +
              ", the key an earlier download kept, so that this one asks for a licence");
    std::filesystem::remove(path, ignored);
  }
}

// Adds up the two paths other than the primary one. Callers compare the sum before and after, so a
// single request to either shows.
std::size_t fallbackRequests(const VideoService& service) {
  return service.licenceRequests(VideoService::kLicencePaths[1]) +
         service.licenceRequests(VideoService::kLicencePaths[2]);
}

// The service refuses the next licence request (403, code 2001) and holds
// that answer until the road releases it.
void refuseAndHoldTheNextLicence(VideoService& service) {
  // The count of 1 limits the refusal to the first attempt; the second attempt's request gets
  // through. Both calls must come before the attempt starts, or its request could be answered at
  // once.
  service.failLicences(kPrimary, 1, 403, 2001);
  service.holdNextLicence();
}

// A download cancelled from a host thread while its licence answer is held,
// started again, and the refusal released while the new start fetches.
bool cancelledDownload(Host& host, VideoService& service) {
  auto asset = host.makeAsset(VideoService::kFpsVideo);
  if (!check(asset != nullptr, "asset made from the stored metadata")) return false;
  service.expectCredentials({Form::token, kLateToken, std::nullopt});
  removeKeptKeys();
  const auto failuresBefore = heard(host, "AssetDownloadFailedNotification");
  const auto licencesBefore = service.licenceRequests(kPrimary);

  refuseAndHoldTheNextLicence(service);
  Host::say("host: startDownload; the service holds its licence answer, a refusal (403, 2001)");
  asset->startDownload(orvu::Token{kLateToken});
  // The cancel has to meet a request that is already waiting at the service; cancelling sooner
  // might leave no late answer to test.
  bool held = Host::waitFor([&] { return service.licenceHeld(); });
  host.printNewRequests();
  if (!check(held, "the service holds the licence answer")) {
    // Leaving early still lets the answer go, so that the hold doesn't reach into the next case.
    service.releaseLicence();
    return false;
  }

  // Read after the first start has got as far as its licence request, so that the comparison below
  // covers the cancel and not the start.
  const auto statesBefore = heard(host, "AssetDownloadStateChangedNotification");
  Host::say("host: cancelDownload, from a thread of its own");
  // Joined at once: the call runs off this thread, yet it has returned before the state is read,
  // and the captured reference stays valid.
  std::thread([&] { asset->cancelDownload(); }).join();
  Host::waitFor([] { return true; });  // the main queue's next turn
  const auto list = listOfDownloads();
  Host::say("getDownloadState: " + std::string(asset->getDownloadState().rawValue()) +
            ", list: " + (list.empty() ? std::string("nothing") : "an entry") +
            ", Library/Downloads: " + std::to_string(packagesOnDisk()) + " package(s)");
  // Joined with & rather than &&, so both checks run and report even if one fails.
  bool ok = check(asset->getDownloadState() == State::notDownloaded && list.empty() &&
                      packagesOnDisk() == 0,
                  "the state, the list and the disk agree: not downloaded") &
            check(heard(host, "AssetDownloadStateChangedNotification") == statesBefore,
                  "the host heard nothing of its cancel");

  // Held segments keep the second download from finishing, so the refusal is sure to meet it while
  // it runs.
  service.holdSegments();
  const auto segmentsBefore = service.segmentRequests();
  Host::say("host: startDownload again");
  asset->startDownload(orvu::Token{kLateToken});
  bool fetching = Host::waitFor([&] { return service.segmentRequests() > segmentsBefore; });
  host.printNewRequests();
  if (!check(fetching, "its licence came at once: the new download fetches segments")) {
    // Both holds are still in place here and both have to be lifted before leaving.
    service.releaseLicence();
    service.releaseSegments();
    return false;
  }

  Host::say("service: releases the first start's licence answer, the refusal");
  // The 2001 closing the line is the code given to the service in the refusal.
  bool written = releasedAndWritten(
      host, service, "Later failure of a download, video Id " + asset->videoId() + ": 2001");
  host.printNewRequests();
  ok &= check(written, "the library only wrote the refusal down, as a later failure") &
        check(asset->getDownloadState() == State::downloading, "the new download runs on");

  // Let go only after the state was checked: finished earlier, the download would no longer read
  // as downloading.
  service.releaseSegments();
  bool ended = waitUntilListedDownloaded();
  host.printNewRequests();
  // Exactly two more licence requests are allowed. With 3 counted before, the cancelled start
  // makes 4 and the new one 5; a retry set off by the late refusal would make 6 and fail the
  // check.
  ok &= check(ended && asset->getDownloadState() == State::downloaded && packagesOnDisk() == 1,
              "the new download ended: downloaded, listed, one package") &
        check(heard(host, "AssetDownloadFailedNotification") == failuresBefore,
              "no AssetDownloadFailedNotification was heard") &
        check(service.licenceRequests(kPrimary) == licencesBefore + 2,
              "one licence request per start");

  Host::say("host: deleteDownload");
  asset->deleteDownload();
  return ok & check(asset->getDownloadState() == State::notDownloaded && packagesOnDisk() == 0,
                    "the copy is gone");
}

// A play whose licence answer, a refusal, is held, replaced by a play of the
// same asset; the refusal released once the second is ready.
bool replayedPlayback(Host& host, VideoService& service) {
  auto asset = host.makeAsset(VideoService::kFpsVideo);
  if (!check(asset != nullptr, "asset made from the stored metadata")) return false;
  service.expectCredentials({Form::token, kLateToken, std::nullopt});
  const int readyBefore = host.readyCount();
  const auto errorsBefore = host.errors().size();
  const auto fallbacksBefore = fallbackRequests(service);

  refuseAndHoldTheNextLicence(service);
  Host::say("host: playOnline; the service holds its licence answer, a refusal (403, 2001)");
  asset->playOnline(orvu::Token{kLateToken});
  // Taken before the second play, as the player's item changes then; the later comparison needs
  // the first one.
  auto firstItem = orvu::AssetPlaybackManager::shared()->player->currentItem();
  bool held = Host::waitFor([&] { return service.licenceHeld(); });
  host.printNewRequests();
  if (!check(held, "the service holds the licence answer")) {
    service.releaseLicence();
    return false;
  }

  Host::say("host: playOnline again, the same asset");
  asset->playOnline(orvu::Token{kLateToken});
  // Waits for the count to rise above its earlier value, not for a fixed number, since the host
  // may have heard ready in earlier plays.
  bool ready = Host::waitFor([&] { return host.readyCount() > readyBefore; });
  host.printNewRequests();
  auto playing = host.player() ? host.player()->currentItem() : nullptr;
  bool ok = check(ready, "the second play is ready to play") &
            check(playing && playing != firstItem, "the player's item is the second play's");

  Host::say("service: releases the first play's licence answer, the refusal");
  bool written = releasedAndWritten(
      host, service, "Later failure of a playback, video Id " + asset->videoId() + ": 2001");
  // Past the time a retry would wait.
  Host::say("host: 6 s pass on the clock");
  Host::play(6.0, 0.5);
  host.printNewRequests();
  // These counts are read after the 6 seconds, so a late ready call, error or fallback request
  // would still be caught. The ready count must be exactly one higher, which also rules out a
  // second call.
  return ok & check(written, "the library only wrote the refusal down, as a later failure") &
         check(host.readyCount() == readyBefore + 1, "ready was heard once, for the second play") &
         check(host.errors().size() == errorsBefore, "no error reached the host") &
         check(fallbackRequests(service) == fallbacksBefore, "no retry on a fallback server");
}

}  // namespace

bool lateAnswers(Host& host, VideoService& service) {
  // The road reads the library's lines.
  Host::traceLibraryLines();
  // Kept in a variable and joined with & below, so the playback case runs after the download case,
  // and runs even if that one failed.
  bool ok = cancelledDownload(host, service);
  return replayedPlayback(host, service) & ok;
}

}  // namespace host
