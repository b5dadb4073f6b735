/*
 * Sets two asset objects for one video against each other. While the newer object's download is
 * kept open by held segments, the older one tries a start and an offline play, which must fail
 * without disturbing it, then a pause and a resume, which must act on it. The segments are let go
 * only after that, and the request journal then shows whether a second download ever ran. A last
 * pause, after the end, must be refused with a warning line before the newer object deletes the
 * copy.
 */
#include "examples/host/OlderObjectRoad.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "examples/host/Roads.hpp"

namespace host {

using Form = testsupport::LicenceProtocolExpectation::CredentialForm;
using testsupport::VideoService;

namespace {

using State = orvu::OrvuAsset::DownloadState;

constexpr const char* kOlderRoadToken = "demo-token-download";

// The fps video's playlists, segments and caption files the service was
// asked for since the journal's entry `from`; sorted.
std::vector<std::string> videoRequests(const VideoService& service, std::size_t from) {
  // The closing slash keeps out videos whose id merely begins the same way: "/v/ab/" doesn't match
  // a path under "/v/abc/".
  std::vector<std::string> out;
  const std::string video = std::string("/v/") + VideoService::kFpsVideo + "/";
  for (const auto& request : service.server().journal(from))
    if (request.path.starts_with(video)) out.push_back(request.path);
  // Sorting puts equal paths side by side, which the caller's search for neighbouring duplicates
  // relies on: a, b, a becomes a, a, b.
  std::sort(out.begin(), out.end());
  return out;
}

// Covers every licence path, so a request to a fallback server counts as well as one to the
// primary.
std::size_t allLicenceRequests(const VideoService& service) {
  std::size_t count = 0;
  for (const auto* path : VideoService::kLicencePaths) count += service.licenceRequests(path);
  return count;
}

}  // namespace

bool olderObjectRefused(Host& host, VideoService& service,
                        const std::shared_ptr<orvu::OrvuAsset>& older) {
  Host::say("host: builds a second asset object for the video; the one it had is the older now");
  auto newer = host.makeAsset(VideoService::kFpsVideo);
  if (!check(older && newer, "asset made from the stored metadata")) return false;
  service.expectCredentials({Form::token, kOlderRoadToken, std::nullopt});
  // The journal's size now is the index of the next entry, so reading from it later leaves out the
  // requests made before this road.
  const auto journalBefore = service.server().journal().size();
  const auto licencesBefore = allLicenceRequests(service);
  const auto failuresBefore = heard(host, "AssetDownloadFailedNotification");

  // Must come before the start, or the download could finish before the older object gets its
  // turn.
  service.holdSegments();
  const auto segmentsBefore = service.segmentRequests();
  Host::say("host: startDownload through the newer object");
  newer->startDownload(orvu::Token{kOlderRoadToken});
  bool fetching = Host::waitFor([&] { return service.segmentRequests() > segmentsBefore; });
  host.printNewRequests();
  if (!check(fetching, "the kept key served: the download fetches segments")) {
    service.releaseSegments();
    return false;
  }

  // Read directly before the call, so that the slice taken below holds just what was heard during
  // it.
  const auto notesBefore = host.notifications().size();
  Host::say("host: startDownload through the older object");
  older->startDownload(orvu::Token{kOlderRoadToken});
  // Read straight after the return, with no wait between: a refusal announced only in a later turn
  // of the main queue would be missing here and fail the check.
  const auto notes = host.notifications();
  const std::vector<std::string> heardByReturn(
      notes.begin() + static_cast<std::ptrdiff_t>(notesBefore), notes.end());
  // Comparing whole lists demands exactly one entry. With 7 notifications before and 8 now, the
  // slice is the eighth alone; a state change heard beside it would make two and fail.
  bool ok = check(heardByReturn == std::vector<std::string>{"AssetDownloadFailedNotification " +
                                                            older->videoId() + " code=3513"},
                  "refused before the call returned: 3513, and nothing else heard") &
            check(newer->getDownloadState() == State::downloading && packagesOnDisk() == 1,
                  "the newer object's download runs on, in its one package");

  const auto errorsBefore = host.errors().size();
  const auto statesBefore = heard(host, "AssetDownloadStateChangedNotification");
  Host::say("host: playOffline through the older object");
  older->playOffline();
  bool failed = Host::waitFor([&] { return host.errors().size() > errorsBefore; }, 5);
  const auto list = listOfDownloads();
  // The order of the conditions matters: a successful wait proves that there is an error before
  // the last one is read, and the size is checked before the list's front.
  ok &= check(failed && host.errors().back().code == 3512,
              "the older object's offline play failed: 3512, no copy yet") &
        check(heard(host, "AssetDownloadStateChangedNotification") == statesBefore &&
                  newer->getDownloadState() == State::downloading && list.size() == 1 &&
                  list.front().status() == State::downloading,
              "no state heard; the download runs on, listed as downloading");

  // The older object's pause and resume act on the video's download, as the
  // newer object's would.
  const auto readsAndLists = [&](State state) {
    // Compares three readings that have to agree: both state calls of the newer object and the one
    // list entry.
    const auto entries = listOfDownloads();
    return newer->getDownloadState() == state && newer->downloadState() == state &&
           entries.size() == 1 && entries.front().status() == state;
  };
  Host::say("host: pauseDownload through the older object");
  older->pauseDownload();
  Host::waitFor([] { return true; });  // the main queue's next turn
  // The count from before the offline play serves both steps: with 4 then, the pause must make it
  // 5 and the resume 6, so a doubled or lost announcement fails.
  ok &= check(heard(host, "AssetDownloadStateChangedNotification") == statesBefore + 1 &&
                  readsAndLists(State::paused),
              "\"paused\" heard; the download reads and is listed paused");
  Host::say("host: resumeDownload through the older object");
  older->resumeDownload();
  Host::waitFor([] { return true; });
  ok &= check(heard(host, "AssetDownloadStateChangedNotification") == statesBefore + 2 &&
                  readsAndLists(State::downloading),
              "\"downloading\" heard; the download reads and is listed downloading");

  Host::say("service: lets the segments go");
  service.releaseSegments();
  bool ended = waitUntilListedDownloaded();
  // Lets requests still under way reach the journal before it is read; otherwise a late duplicate
  // could be missed.
  host.waitUntilServiceQuiet();
  host.printNewRequests();
  const auto requests = videoRequests(service, journalBefore);
  // The check for an empty list is needed because a search for duplicates in no requests finds
  // none and would pass.
  ok &= check(ended && newer->getDownloadState() == State::downloaded && packagesOnDisk() == 1,
              "the newer object's download ended: downloaded, listed, one package") &
        check(!requests.empty() &&
                  std::adjacent_find(requests.begin(), requests.end()) == requests.end(),
              "one download: each of its " + std::to_string(requests.size()) +
                  " playlists, segments and caption files asked for once") &
        check(allLicenceRequests(service) == licencesBefore, "no licence request") &
        check(heard(host, "AssetDownloadFailedNotification") == failuresBefore + 1,
              "one download failure heard, the older object's");

  Host::traceLibraryLines();
  // Read after the download has ended, so that its own last state change isn't taken for an effect
  // of the pause.
  const auto statesAtEnd = heard(host, "AssetDownloadStateChangedNotification");
  const auto linesAtEnd = host.libraryLines().size();
  Host::say("host: pauseDownload through the older object, after the end");
  older->pauseDownload();
  Host::waitFor([] { return true; });
  const auto lines = host.libraryLines();
  // The search begins at the line count taken before the pause, so an equal warning written
  // earlier can't satisfy it.
  ok &= check(heard(host, "AssetDownloadStateChangedNotification") == statesAtEnd &&
                  readsAndLists(State::downloaded),
              "refused: nothing heard; the download reads and is listed downloaded") &
        check(std::find(lines.begin() + static_cast<std::ptrdiff_t>(linesAtEnd), lines.end(),
                        "[orvu] this asset is not in downloading state") != lines.end(),
              "with a warning line");

  Host::say("host: deleteDownload through the newer object");
  newer->deleteDownload();
  // Joined with &, so the deletion is checked and reported even when an earlier check failed.
  return ok & check(newer->getDownloadState() == State::notDownloaded && packagesOnDisk() == 0,
                    "the copy is gone");
}

}  // namespace host
