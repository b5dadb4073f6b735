/*
 * Drives one download through pause, resume and cancel, with the pause and the cancel issued from
 * inside notification observers that block until the call has returned. Two flags carry the
 * progress: the observers set them, and the main flow waits on them to decide whether a resume is
 * still due. A download call that needed the blocked observer's thread in order to return would
 * hang the road at the join. The road ends by comparing the asset's state, the download list and
 * the packages on disk.
 */
#include "examples/host/WaitingObserverRoad.hpp"

#include <functional>
#include <string>
#include <thread>

#include "examples/host/Roads.hpp"

namespace host {

using Form = testsupport::LicenceProtocolExpectation::CredentialForm;
using testsupport::VideoService;

namespace {

using State = orvu::OrvuAsset::DownloadState;

constexpr const char* kToken = "demo-token-download";

// Runs `call` on a thread of the host's and waits for it to return.
void onAHostThreadAndJoin(const std::string& what, const std::function<void()>& call) {
  Host::say("host (its observer, on the main thread): " + what +
            " on a thread of its own, and joins it");
  std::thread(call).join();
  Host::say("host: " + what + " returned");
}

bool heardState(const Host& host, const std::string& state) {
  return heard(host, "AssetDownloadStateChangedNotification " +
                         std::string(VideoService::kFpsVideo) + " state=\"" + state + "\"") > 0;
}

}  // namespace

bool waitingObserver(Host& host, VideoService& service) {
  auto asset = host.makeAsset(VideoService::kFpsVideo);
  if (!check(asset != nullptr, "asset made from the stored metadata")) return false;
  // The service is told which token to expect before startDownload sends that same one.
  service.expectCredentials({Form::token, kToken, std::nullopt});
  if (asset->getDownloadState() == State::downloaded) {
    Host::say("host: deleteDownload (the copy of an earlier road)");
    asset->deleteDownload();
  }

  bool paused = false;
  bool cancelled = false;
  auto center = platform::NotificationCenter::defaultCenter();
  auto progress =
      center->addObserver(orvu::AssetDownloadProgressNotification, nullptr, nullptr,
                          [&](const platform::Notification&) {
                            if (paused) return;
                            // Set before the blocking call, so a progress notification that
                            // arrives during or after the pause starts no second one.
                            paused = true;
                            onAHostThreadAndJoin("pauseDownload", [&] { asset->pauseDownload(); });
                          });
  auto states = center->addObserver(
      orvu::AssetDownloadStateChangedNotification, nullptr, nullptr,
      [&](const platform::Notification& notification) {
        auto state = platform::userInfoValue<std::string>(
            notification.userInfo, std::string(orvu::OrvuAsset::Keys::downloadState));
        // Other states pass by, and so does a later "downloaded": once the flag is set, no second
        // cancel is made.
        if (cancelled || state != "downloaded") return;
        cancelled = true;
        onAHostThreadAndJoin("cancelDownload", [&] { asset->cancelDownload(); });
      });

  Host::say("host: startDownload");
  asset->startDownload(orvu::Token{kToken});
  // The pause holds until the resume, unless it met the end of the first
  // selection, whose "downloaded" overtakes it.
  bool ok =
      check(Host::waitFor([&] { return asset->getDownloadState() == State::paused || cancelled; }),
            "the download reads \"paused\", or its first \"downloaded\" overtook the pause");
  host.printNewRequests();
  ok &= check(heardState(host, "paused"), "\"paused\" was heard");
  // If "downloaded" overtook the pause, the cancel has already been issued and there is nothing to
  // resume.
  if (!cancelled) {
    Host::say("host: resumeDownload");
    asset->resumeDownload();
  }
  ok &= check(Host::waitFor([&] { return cancelled; }, 30), "the first \"downloaded\" was heard");
  Host::waitFor([] { return true; });  // the main queue's next turn
  host.printNewRequests();
  // Both observers hold references to this function's locals, so they must be removed before it
  // returns.
  center->removeObserver(progress);
  center->removeObserver(states);
  const auto list = listOfDownloads();
  Host::say("getDownloadState: " + std::string(asset->getDownloadState().rawValue()) +
            ", list: " + (list.empty() ? std::string("nothing") : "an entry"));
  // The single & evaluates the last check even when an earlier one has failed.
  return ok & check(asset->getDownloadState() == State::notDownloaded && list.empty() &&
                        packagesOnDisk() == 0,
                    "the state, the list and the disk agree: not downloaded");
}

}  // namespace host
