#include "examples/host/Roads.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>

#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkStorageManager.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/AVFoundation/HLSPlaylist.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/JSONSerialization.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "examples/host/CrashReportRoad.hpp"
#include "examples/host/LateAnswerRoad.hpp"
#include "examples/host/OlderObjectRoad.hpp"
#include "examples/host/PlayerControlsRoad.hpp"
#include "examples/host/PlayerScreenRoad.hpp"
#include "examples/host/RemoteCommandsRoad.hpp"
#include "examples/host/WaitingObserverRoad.hpp"

namespace host {

using Form = testsupport::LicenceProtocolExpectation::CredentialForm;
using testsupport::RealWorldVideo;
using testsupport::VideoService;

std::shared_ptr<orvu::OrvuAsset> readyOnline(Host& host, VideoService& service,
                                             const std::string& videoId, const std::string& token,
                                             const std::shared_ptr<orvu::PlayerOptions>& options) {
  auto asset = host.makeAsset(videoId);
  if (!check(asset != nullptr, "asset made from the stored metadata")) return nullptr;
  service.expectCredentials({Form::token, token, std::nullopt});
  int readyBefore = host.readyCount();
  asset->playOnline(orvu::Token{token}, nullptr, options);
  bool ready = Host::waitFor([&] { return host.readyCount() > readyBefore; });
  host.printNewRequests();
  if (!check(ready, "the playback delegate heard \"ready to play\"")) return nullptr;
  return asset;
}

bool enterBackgroundSendingUsage(VideoService& service) {
  const auto uploads = [&] { return service.server().requestCount("/api/usage/log/"); };
  const auto before = uploads();
  Host::say("host: the app enters the background");
  platform::NotificationCenter::defaultCenter()->post(
      platform::UIApplication::didEnterBackgroundNotification);
  return Host::waitFor([&] { return uploads() > before; });
}

nlohmann::json lastUsageCounts(const VideoService& service) {
  const auto uploads = service.server().requests("/api/usage/log/");
  if (uploads.empty()) return nlohmann::json::object();
  const auto body = nlohmann::json::parse(uploads.back().body, nullptr, false);
  return body.is_object() ? body.value("fns", nlohmann::json::object()) : nlohmann::json::object();
}

std::vector<orvu::DownloadInfo> listOfDownloads() {
  using State = orvu::OrvuAsset::DownloadState;
  return orvu::Lumeno::getListOfDownloads(orvu::DownloadInfoFilter(
      std::nullopt, {State::downloaded, State::downloading, State::paused}));
}

std::size_t heard(const Host& host, std::string_view name) {
  auto notes = host.notifications();
  return static_cast<std::size_t>(std::count_if(
      notes.begin(), notes.end(), [name](const auto& note) { return note.starts_with(name); }));
}

std::size_t packagesOnDisk() {
  std::error_code ignored;
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(
                        platform::Home::directory() / "Library" / "Downloads", ignored),
                    std::filesystem::directory_iterator()));
}

bool waitUntilListedDownloaded(double seconds) {
  return Host::waitFor(
      [] {
        auto list = listOfDownloads();
        return list.size() == 1 && list[0].status() == orvu::OrvuAsset::DownloadState::downloaded;
      },
      seconds);
}

namespace {

double seconds(const platform::CMTime& time) {
  return time.seconds();
}

// The analytics client sends what happened every 10 s of the clock: moves
// the clock on until the update after the end reached the service's copy of
// the session document.
bool analyticsUpdateCarriesTheEnd(VideoService& service) {
  const auto session = orvu::TallyoTrackingManager::shared()->fields().sessionId;
  if (!session) return false;
  Host::say("host: the clock runs on for the next analytics update");
  const auto endedSent = [&] {
    const auto document = service.patchedDocument(*session);
    return document && !(*document)["events"].empty() &&
           (*document)["events"].back()["name"] == "ended";
  };
  for (int step = 0; step < 20 && !endedSent(); ++step) Host::play(1);
  return Host::waitFor(endedSent);
}

// Online fps playback started with a signed token; the host starts the player
// once it is ready and plays the item to its end.
bool onlineFps(Host& host, VideoService& service) {
  auto asset = readyOnline(host, service, VideoService::kFpsVideo, "demo-token-fps");
  if (!asset) return false;
  auto player = host.player();
  Host::say("host: play");
  player->play();
  Host::play(4);
  // The viewer picks 720p: the stream reloads with that variant and goes on
  // where it was.
  auto qualities = asset->getVideoQualities();
  if (!check(qualities.size() == 2, "two qualities offered")) return false;
  Host::say("host: enableManualAdaptation(" + qualities[1]->resolution() + ")");
  int changesBefore = host.qualityChanges();
  asset->enableManualAdaptation(qualities[1]);
  bool switched = Host::waitFor([&] {
    auto item = player->currentItem();
    return host.qualityChanges() > changesBefore && item &&
           std::abs(seconds(item->currentTime()) - 4.0) < 1e-6 && item->timebaseRate() == 1.0;
  });
  host.printNewRequests();
  bool ok = check(switched, "switched to 720p and went on at 4 s");
  ok &= check(service.server().requestCount("/v/fps-demo/video/720p.m3u8") == 1,
              "the 720p media playlist was loaded");
  Host::play(16);
  auto item = player->currentItem();
  bool ended = item && seconds(item->currentTime()) >= 18.0 - 1e-6 && player->rate() == 0.0f;
  ok &= check(ended, "played to the item's end (18 s on the media clock)") &
        check(host.errors().empty(), "no error reached the host");
  host.printNewRequests();
  return ok & check(analyticsUpdateCarriesTheEnd(service),
                    "the next analytics update carried \"ended\"");
}

// A clip window from 2 s to 6 s: playback starts at the clip start and stops
// at its end.
bool clipWindow(Host& host, VideoService& service) {
  auto clipping = std::make_shared<orvu::Clipping>(std::nullopt, 2, 6, true);
  if (!readyOnline(host, service, VideoService::kFpsVideo, "demo-token-clip",
                   std::make_shared<orvu::PlayerOptions>(clipping)))
    return false;
  auto player = host.player();
  Host::say("host: play");
  player->play();
  Host::play(10);
  double at = seconds(player->currentTime());
  Host::say("host: the player stopped at " + secondsText(at));
  return check(player->rate() == 0.0f && at >= 6.0 - 1e-6 && at < 7.0,
               "playback stopped at the clip's end (6 s)");
}

// A cbcsi video: the library's resource loader answers the key URL itself
// with the licence of its own request.
bool onlineCbcsi(Host& host, VideoService& service) {
  orvu::AssetResourceLoaderDelegate::setKeyUrlMarkerHost(VideoService::kKeyUrlMarkerHost);
  auto asset = host.makeAsset(VideoService::kCbcsiVideo);
  if (!check(asset != nullptr, "asset made from the stored metadata")) return false;
  service.expectCredentials({Form::otp, "demo-otp-cbcsi", "demo-playback-info"});
  int readyBefore = host.readyCount();
  asset->playOnline(orvu::Otp{"demo-otp-cbcsi"}, "demo-playback-info");
  bool ready = Host::waitFor([&] { return host.readyCount() > readyBefore; });
  host.printNewRequests();
  return check(ready, "the playback delegate heard \"ready to play\"") &
         check(host.errors().empty(), "no error reached the host");
}

// The master playlist as the player received it from the library; none when
// the item has none.
std::optional<std::string> receivedMaster(const std::shared_ptr<platform::AVPlayerItem>& item) {
  if (!item) return std::nullopt;
  struct Received {
    std::mutex mutex;
    bool done = false;
    std::optional<std::string> text;
  };
  auto received = std::make_shared<Received>();
  // Loaded once: this gives what the item was given.
  item->asset()->loadContent([received](auto content, auto) {
    std::lock_guard lock(received->mutex);
    received->done = true;
    if (content) received->text = content->masterText;
  });
  Host::waitFor([&] {
    std::lock_guard lock(received->mutex);
    return received->done;
  });
  std::lock_guard lock(received->mutex);
  return received->text;
}

// Every group a variant names (NONE names none) has a rendition of its type.
bool namedGroupsPresent(const platform::hls::MasterPlaylist& master) {
  std::set<std::pair<std::string, std::string>> named;  // type, group id
  for (const auto& variant : master.variants) {
    // The attribute names are the rendition types.
    for (const std::string type : {"AUDIO", "VIDEO", "SUBTITLES", "CLOSED-CAPTIONS"}) {
      auto group = variant.attributes.find(type);
      if (group != variant.attributes.end() && group->second != "NONE")
        named.emplace(type, group->second);
    }
  }
  bool ok = check(!named.empty(), "the variants name groups");
  for (const auto& [type, id] : named) {
    bool present = std::any_of(master.renditions.begin(), master.renditions.end(),
                               [&](const auto& r) { return r.type == type && r.groupId == id; });
    ok &= check(present, type + " group \"" + id + "\", named by a variant, is present");
  }
  return ok;
}

// The URI attribute of the first `tag` line of `master`.
std::string uriOf(const std::string& master, std::string_view tag) {
  for (auto line : platform::hls::lines(master))
    if (line.starts_with(tag))
      return platform::hls::parseAttributes(line.substr(tag.size()))["URI"];
  return {};
}

// The URI of the first subtitle rendition.
std::string subtitleUri(const platform::hls::MasterPlaylist& master) {
  for (const auto& rendition : master.renditions)
    if (rendition.type == "SUBTITLES") return rendition.uri.value_or("");
  return {};
}

// A video whose playlists take the shapes other servers write (audio in the
// variant, in-stream captions, its own subtitle group, an I-frame variant,
// several segments per variant) plays online to its end. The master the
// player received names no group it lacks, and every segment of the played
// variant came from the service during this road.
bool realWorldPlaylist(Host& host, VideoService& service) {
  orvu::AssetResourceLoaderDelegate::setKeyUrlMarkerHost(VideoService::kKeyUrlMarkerHost);
  // Earlier roads of the same run made requests of their own.
  const std::size_t journalBefore = service.server().journal().size();
  if (!readyOnline(host, service, VideoService::kRealWorldVideo, "demo-token-real-world"))
    return false;
  auto player = host.player();
  Host::say("host: play");
  player->play();
  Host::play(RealWorldVideo::kDurationSeconds + 1);
  host.printNewRequests();
  auto item = player->currentItem();
  const double end = RealWorldVideo::kDurationSeconds;
  bool ok = check(item && seconds(item->currentTime()) >= end - 1e-6 && player->rate() == 0.0f,
                  "played to the item's end (" + secondsText(RealWorldVideo::kDurationSeconds) +
                      " on the media clock)");

  auto text = receivedMaster(item);
  auto master = text ? platform::hls::parseMaster(*text) : std::nullopt;
  if (!check(master && !master->variants.empty(), "the player received a master with variants"))
    return false;
  ok &= namedGroupsPresent(*master);
  const auto& server = service.server();
  ok &= check(uriOf(*text, "#EXT-X-I-FRAME-STREAM-INF:") ==
                      server.urlString(RealWorldVideo::iFramePath()) &&
                  subtitleUri(*master) == server.urlString(RealWorldVideo::subtitlePath()),
              "the I-frame variant and the subtitle rendition name the service's playlists");

  // The player plays the first variant.
  std::string played;
  for (const std::string variant : RealWorldVideo::kVariants)
    if (master->variants.front().uri == server.urlString(RealWorldVideo::mediaPath(variant)))
      played = variant;
  auto journal = server.journal();
  bool everySegment = !played.empty();
  for (int i = 0; everySegment && i < RealWorldVideo::kSegments; ++i) {
    const std::string path = RealWorldVideo::segmentPath(played, i);
    everySegment = std::count_if(journal.begin() + static_cast<std::ptrdiff_t>(journalBefore),
                                 journal.end(), [&](const testsupport::LoopbackRequest& r) {
                                   return r.method == "GET" && r.path == path;
                                 }) == 1;
  }
  return ok &
         check(everySegment, "each of the " + std::to_string(RealWorldVideo::kSegments) +
                                 " segments of the played variant (" + played +
                                 ") was loaded once") &
         check(host.errors().empty(), "no error reached the host");
}

// Prints watermark definitions, one line each, in their coded form.
void printWaterMarks(const std::string& where, const std::vector<orvu::WaterMarkInfo>& marks) {
  Host::say(where + ": " + std::to_string(marks.size()) + " watermark(s)");
  for (const auto& mark : marks) {
    auto json = platform::JSONSerialization::json(mark.encoded());
    Host::say("  " + (json ? json->dump() : std::string("?")));
  }
}

// The fps video's asset, its download started and fetching segments, which
// the service holds until the road releases them; none (and the segments
// released) when it does not get that far.
std::shared_ptr<orvu::OrvuAsset> downloadFetchingHeldSegments(Host& host, VideoService& service) {
  auto asset = host.makeAsset(VideoService::kFpsVideo);
  if (!check(asset != nullptr, "asset made from the stored metadata")) return nullptr;
  service.expectCredentials({Form::token, "demo-token-download", std::nullopt});
  service.holdSegments();
  // Earlier roads of the same run played videos, whose segments count too.
  const std::size_t segmentsBefore = service.segmentRequests();
  Host::say("host: startDownload");
  asset->startDownload(orvu::Token{"demo-token-download"});
  bool started = Host::waitFor([&] { return service.segmentRequests() > segmentsBefore; });
  host.printNewRequests();
  if (!check(started, "persistable keys saved, the download is fetching segments")) {
    service.releaseSegments();
    return nullptr;
  }
  return asset;
}

// A download with its progress, a pause and a resume; then the offline copy
// plays without a single licence request, with the watermarks that the
// download's licence gave.
bool downloadAndPlayOffline(Host& host, VideoService& service) {
  auto asset = downloadFetchingHeldSegments(host, service);
  if (!asset) return false;
  Host::say("host: pauseDownload");
  asset->pauseDownload();
  bool paused = Host::waitFor(
      [&] { return asset->getDownloadState() == orvu::OrvuAsset::DownloadState::paused; });
  check(paused, "the download is paused");
  Host::say("host: resumeDownload");
  asset->resumeDownload();
  service.releaseSegments();
  bool done = Host::waitFor(
      [&] { return asset->getDownloadState() == orvu::OrvuAsset::DownloadState::downloaded; }, 30);
  host.printNewRequests();
  bool ok = paused & check(done, "the download completed");
  ok &= check(host.sawNotification("AssetDownloadProgressNotification"), "progress was announced");
  if (!done) return false;

  // The download's licence carried watermarks: kept for offline playback.
  auto store = orvu::WaterMarkStorageManager::shared();
  bool kept = Host::waitFor([&] { return store->waterMarks(asset).has_value(); });
  std::optional<std::vector<orvu::WaterMarkInfo>> inFile;
  if (auto map = store->load(); map && map->count(asset->videoId()))
    inFile = map->at(asset->videoId());
  if (!check(kept && inFile, std::string(orvu::WaterMarkStorageManager::kFileName) +
                                 " keeps the video's watermarks"))
    return false;
  printWaterMarks(orvu::WaterMarkStorageManager::kFileName, *inFile);

  auto licencesBefore = service.licenceRequests(VideoService::kLicencePaths[0]);
  int readyBefore = host.readyCount();
  Host::say("host: playOffline");
  asset->playOffline();
  bool ready = Host::waitFor([&] { return host.readyCount() > readyBefore; });
  host.printNewRequests();
  auto offlineMarks = asset->waterMarks();
  if (offlineMarks) printWaterMarks("the offline asset", *offlineMarks);
  return ok & check(ready, "the offline copy is ready to play") &
         check(offlineMarks == inFile, "the offline asset shows the watermarks kept for it") &
         check(service.licenceRequests(VideoService::kLicencePaths[0]) == licencesBefore,
               "no licence request for offline playback") &
         check(host.errors().empty(), "no error reached the host");
}

// The host lists what is downloaded from the stored metadata, then deletes
// the download: nothing is listed any more.
bool downloadList(Host& host, VideoService&) {
  std::vector<orvu::DownloadInfo> list;
  // The poster arrives in the background after the download completed.
  Host::waitFor([&] {
    list = listOfDownloads();
    return !list.empty() && list[0].poster().has_value();
  });
  for (const auto& entry : list)
    Host::say("list: " + entry.mediaInfo().videoId() + " \"" +
              entry.mediaInfo().title().value_or("") + "\" " +
              std::string(orvu::OrvuAsset::DownloadState(entry.status()).rawValue()) +
              (entry.poster() ? ", poster " + *entry.poster() : std::string(", no poster")));
  bool ok = check(list.size() == 1 && list[0].mediaInfo().videoId() == VideoService::kFpsVideo &&
                      list[0].status() == orvu::OrvuAsset::DownloadState::downloaded,
                  "the downloaded fps video is listed") &
            check(!list.empty() && list[0].poster().has_value(), "with its poster");

  auto asset = host.makeAsset(VideoService::kFpsVideo);
  if (!check(asset != nullptr, "asset made from the stored metadata")) return false;
  Host::say("host: deleteDownload");
  asset->deleteDownload();
  list = listOfDownloads();
  Host::say("list: " + std::to_string(list.size()) + " entries");
  return ok &
         check(asset->getDownloadState() == orvu::OrvuAsset::DownloadState::notDownloaded,
               "the deleted download reads not downloaded") &
         check(list.empty(), "and is no longer listed");
}

// Failure notifications the host heard so far.
std::size_t downloadFailuresHeard(const Host& host) {
  return heard(host, "AssetDownloadFailedNotification");
}

// While its download fetches segments, the host plays the video: offline
// before the copy is there, then online with a token the licence server
// refuses. Each playback fails alone, to the playback delegate; the download
// goes on and ends as if neither had been tried.
bool playbackDuringDownload(Host& host, VideoService& service) {
  using State = orvu::OrvuAsset::DownloadState;
  const std::size_t failuresBefore = downloadFailuresHeard(host);
  auto asset = downloadFetchingHeldSegments(host, service);
  if (!asset) return false;
  const auto errorHeard = [&](std::size_t before, std::int64_t code) {
    bool heard = Host::waitFor([&] { return host.errors().size() > before; });
    return heard && host.errors().back().code == code;
  };

  auto errorsBefore = host.errors().size();
  Host::say("host: playOffline, before the copy is there");
  asset->playOffline();
  bool ok = check(errorHeard(errorsBefore, 3512), "the playback delegate heard 3512");
  Host::say("host: startDownload again");
  asset->startDownload(orvu::Token{"demo-token-download"});

  Host::say("host: playOnline with a token the licence server refuses");
  service.expectCredentials({Form::token, "demo-token-refused", std::nullopt});
  service.failLicences(VideoService::kLicencePaths[0], 1, 403, 2003);
  errorsBefore = host.errors().size();
  asset->playOnline(orvu::Token{"demo-token-refused"});
  ok &= check(errorHeard(errorsBefore, 2003), "the playback delegate heard the refusal, 2003");
  host.printNewRequests();
  ok &= check(asset->getDownloadState() == State::downloading, "the download still runs");

  service.releaseSegments();
  bool ended = waitUntilListedDownloaded();
  host.printNewRequests();
  return ok & check(ended, "the download ended, listed as downloaded") &
         check(asset->offlineCredentials()->token == "demo-token-download",
               "with the credentials of its own start") &
         check(downloadFailuresHeard(host) == failuresBefore, "no download failure was heard");
}

// A pause before the download's task exists (its key still to come) holds
// until the host resumes; a cancel after the download's end takes the copy
// away. Every reading agrees with what the host asked for. Then, with the
// kept key, a start through that asset object, older than the one the host
// builds next and downloads with, is refused, and its offline play fails
// without touching the newer object's download.
bool pauseBeforeTheKeyAndCancelAfterTheEnd(Host& host, VideoService& service) {
  using State = orvu::OrvuAsset::DownloadState;
  auto asset = host.makeAsset(VideoService::kFpsVideo);
  if (!check(asset != nullptr, "asset made from the stored metadata")) return false;
  service.expectCredentials({Form::token, "demo-token-download", std::nullopt});
  const auto listed = [] {
    auto list = listOfDownloads();
    return list.empty() ? std::string("nothing") : std::string(State(list[0].status()).rawValue());
  };
  const auto readings = [&](const std::string& state, const std::string& list) {
    Host::say("getDownloadState: " + std::string(asset->getDownloadState().rawValue()) +
              ", list: " + listed());
    return std::string(asset->getDownloadState().rawValue()) == state && listed() == list;
  };
  if (asset->getDownloadState() == State::downloaded) {
    Host::say("host: deleteDownload (the copy of an earlier road)");
    asset->deleteDownload();
  }

  Host::say("host: startDownload, then pauseDownload before the main queue turns");
  asset->startDownload(orvu::Token{"demo-token-download"});
  asset->pauseDownload();
  bool ok = check(asset->downloadState() == State::paused, "\"paused\" heard at once");
  // The task is made once the key is there, and stays suspended: from then
  // on the download reads "paused".
  bool made = Host::waitFor([&] { return asset->getDownloadState() == State::paused; });
  host.printNewRequests();
  ok &= check(made && readings("paused", "paused"), "the task is made paused");

  Host::say("host: resumeDownload");
  asset->resumeDownload();
  bool ended = Host::waitFor([&] { return listed() == "downloaded"; }, 30);
  host.printNewRequests();
  ok &= check(ended && readings("downloaded", "downloaded"), "the download ended");

  const auto heardBefore = heard(host, "AssetDownloadStateChangedNotification");
  Host::say("host: cancelDownload, after the download's end");
  asset->cancelDownload();
  Host::waitFor([] { return true; });  // the main queue's next turn
  ok &= check(readings("not downloaded", "nothing"), "the copy is gone") &
        check(packagesOnDisk() == 0, "Library/Downloads is empty") &
        check(heard(host, "AssetDownloadStateChangedNotification") == heardBefore,
              "the host heard nothing of its cancel");
  // The key stays: a newer object's download needs no licence, and the
  // object the host had is the older one.
  return olderObjectRefused(host, service, asset) & ok;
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

// A second video started while the first one's licence is still with the
// service: the second one plays, and the first one's answer, a refusal
// released afterwards, reaches the host no more than anything else of it.
bool secondVideo(Host& host, VideoService& service) {
  orvu::AssetResourceLoaderDelegate::setKeyUrlMarkerHost(VideoService::kKeyUrlMarkerHost);
  auto first = host.makeAsset(VideoService::kFpsVideo);
  auto second = host.makeAsset(VideoService::kCbcsiVideo);
  if (!check(first && second, "assets made from the stored metadata")) return false;
  service.expectCredentials({Form::token, "demo-token-second", std::nullopt});
  service.failLicences(VideoService::kLicencePaths[0], 1, 403, 2003);
  service.holdNextLicence();
  int readyBefore = host.readyCount();
  auto errorsBefore = host.errors().size();
  Host::say("host: playOnline(" + first->videoId() + ")");
  first->playOnline(orvu::Token{"demo-token-second"});
  auto firstItem = orvu::AssetPlaybackManager::shared()->player->currentItem();
  bool held = Host::waitFor([&] { return service.licenceHeld(); });
  host.printNewRequests();
  if (!check(held, "the service holds the first video's licence answer")) {
    service.releaseLicence();
    return false;
  }
  Host::say("host: playOnline(" + second->videoId() + ")");
  second->playOnline(orvu::Token{"demo-token-second"});
  bool ready = Host::waitFor([&] { return host.readyCount() > readyBefore; });
  host.printNewRequests();
  auto playing = host.player() ? host.player()->currentItem() : nullptr;
  bool ok = check(ready, "the second video is ready to play") &
            check(playing && playing != firstItem &&
                      playing->asset()->url().absoluteString().find(VideoService::kCbcsiVideo) !=
                          std::string::npos,
                  "the player's item is the second video's");

  Host::say("service: releases the first video's licence answer, a refusal");
  service.releaseLicence();
  bool failed = Host::waitFor(
      [&] { return firstItem && firstItem->status() == platform::AVPlayerItem::Status::failed; });
  // Past the time any retry would wait.
  Host::play(6.0, 0.5);
  host.printNewRequests();
  ok &= check(failed, "the first video's item failed with the refusal") &
        check(host.readyCount() == readyBefore + 1, "ready was heard once, for the second video") &
        check(host.errors().size() == errorsBefore, "no error reached the host");

  // A video whose playlists name the first one's key plays for its own
  // object, though the first video's object names that key too.
  auto twin = host.makeAsset(VideoService::kFpsTwinVideo);
  if (!check(twin != nullptr, "the twin video's asset made")) return false;
  const auto licencesBefore = service.licenceRequests(VideoService::kLicencePaths[0]);
  readyBefore = host.readyCount();
  Host::say("host: playOnline(" + twin->videoId() + "), whose key " + first->videoId() +
            "'s object names too");
  twin->playOnline(orvu::Token{"demo-token-second"});
  bool twinReady = Host::waitFor([&] { return host.readyCount() > readyBefore; });
  host.waitUntilServiceQuiet();
  host.printNewRequests();
  return ok & check(twinReady, "the twin video is ready to play") &
         check(service.licenceRequests(VideoService::kLicencePaths[0]) == licencesBefore + 1,
               "with a licence of its own") &
         check(host.errors().size() == errorsBefore, "no error reached the host");
}

// The app goes to the background: the library sends the counts of the public
// calls made since its last upload, and starts counting afresh.
bool appToBackground(Host& host, VideoService& service) {
  bool sent = enterBackgroundSendingUsage(service);
  host.printNewRequests();
  if (!check(sent, "the API-usage counts were sent")) return false;
  const auto fns = lastUsageCounts(service);
  for (const auto& [key, count] : fns.items()) Host::say("usage: " + key + " " + count.dump());
  return check(!fns.empty(), "with the public calls made before");
}

}  // namespace

std::vector<Road> roads() {
  return {
      {"online-fps", "Online playback of an fps video, a quality switch, played to the end",
       onlineFps},
      {"clip", "A playback with a clip window that stops at the clip's end", clipWindow},
      {"online-cbcsi", "Online playback of a cbcsi video", onlineCbcsi},
      {"real-world-playlist",
       "Online playback of playlists in the shapes other servers write, played to the end",
       realWorldPlaylist},
      {"licence-fallback", "A licence failure that recovers on a fallback server", licenceFallback},
      {"second-video",
       "A second video started while the first one's licence is held; then a video that names the "
       "first one's key",
       secondVideo},
      {"download-offline", "A download with pause and resume, then offline playback",
       downloadAndPlayOffline},
      {"download-list", "The download list, then a delete", downloadList},
      {"crash-report", "A crash of a first start reported by the next start", crashReport},
      {"background", "The app goes to the background: the API-usage counts are sent",
       appToBackground},
      {"player-screen",
       "The player screen: the kept speed, the watermark, full screen and the background, to the "
       "end",
       playerScreen},
      {"player-controls",
       "The player screen worked by a viewer: skips, slider, sheets, Picture in Picture, closed "
       "mid-way",
       playerControls},
      {"remote-commands",
       "The system's media controls drive the player screen; a host subclass counts its calls",
       remoteCommands},
      {"player-screen-clip",
       "The player screen of a clipped video, shown once it is ready: the clip on the slider, "
       "stopped at its end",
       clippedPlayerScreen},
      // Last: the host hears its playbacks' failures, which no later road expects.
      {"playback-during-download",
       "Playback while a download runs: offline before the copy is there, online refused; the "
       "download ends",
       playbackDuringDownload},
      {"download-edges",
       "A download paused before its key is there, resumed, then cancelled after its end; an "
       "older asset object's start and offline play refused while a newer one downloads, its "
       "pause and resume taken",
       pauseBeforeTheKeyAndCancelAfterTheEnd},
      {"late-answers",
       "Late refusals: a download cancelled from a host thread and started again, a video played "
       "again; neither hears its first start's refusal",
       lateAnswers},
      {"waiting-observer",
       "An observer that hands its download calls to a thread of its own and waits for them: a "
       "pause at the first progress, a cancel at the first \"downloaded\"",
       waitingObserver},
  };
}

const Road& road(const std::string& id) {
  static const std::vector<Road> all = roads();
  for (const auto& r : all)
    if (r.id == id) return r;
  throw std::out_of_range("no road " + id);
}

}  // namespace host
