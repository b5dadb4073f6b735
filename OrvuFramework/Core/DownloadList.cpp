/*
 * Joins three sources into the download list: stored metadata decides which videos can appear,
 * download tasks settle the ones they cover, and packages on disk supply the rest. The builder
 * reads tasks and packages through callbacks, so it also runs on substitutes for the live sources.
 * A download without stored metadata is left out, and entries come in ascending order of video id
 * because the metadata map is sorted.
 */
#include "OrvuFramework/Core/DownloadList.hpp"

#include <algorithm>
#include <filesystem>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/MetadataStorageManager.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Home.hpp"

namespace orvu {
namespace {

using State = OrvuAsset::DownloadState;

bool wants(const std::vector<State>& states, State state) {
  return std::find(states.begin(), states.end(), state) != states.end();
}

}  // namespace

DownloadList::Sources DownloadList::Sources::live() {
  return Sources{
      [] {
        std::vector<std::shared_ptr<OrvuAsset>> assets;
        // The object whose state and progress follow the download: a task
        // started by an object that a newer one has replaced is read through
        // the newer.
        auto registry = AssetListManager::shared();
        for (const auto& [task, asset] : AssetPersistenceManager::shared()->activeDownloadsMap()) {
          if (asset) assets.push_back(registry->following(asset));
        }
        return assets;
      },
      [](const std::string& videoId) -> std::optional<std::string> {
        auto package = AssetPersistenceManager::shared()->localAsset(videoId);
        if (!package) return std::nullopt;
        return package->url().path();
      }};
}

std::vector<DownloadInfo> DownloadList::make(
    const DownloadInfoFilter& filter, const std::map<std::string, Meta_MetadataTable>& metadata,
    const Sources& sources) {
  const auto& states = filter.downloadState();
  const bool wantsTasks = wants(states, State::downloading) || wants(states, State::paused);
  const bool wantsPackages = wants(states, State::downloaded);
  std::vector<DownloadInfo> list;
  // A filter that names only notDownloaded, or no state, ends here before either source is read.
  if (!wantsTasks && !wantsPackages) return list;

  // When only downloaded is wanted the tasks are not read at all, so a video with both a task and
  // a package is then listed by its package.
  const auto active =
      wantsTasks ? sources.activeDownloads() : std::vector<std::shared_ptr<OrvuAsset>>{};
  for (const auto& entry : metadata) {
    // Named references, not bindings: lambdas below capture them.
    const std::string& videoId = entry.first;
    const Meta_MetadataTable& table = entry.second;
    // The loop runs over the metadata, not the filter: an id listed twice still gives one entry,
    // and an id without metadata gives none.
    if (const auto& ids = filter.videoId();
        ids && std::find(ids->begin(), ids->end(), videoId) == ids->end()) {
      continue;
    }
    auto mediaInfo = [&] {
      return MediaInfo(MediaInfo::ConstructionKey(), videoId, table->title, std::string(),
                       static_cast<double>(table->duration));
    };
    // If several tasks belong to one video, the first in the source's order decides.
    auto task = std::find_if(active.begin(), active.end(),
                             [&](const auto& asset) { return asset->videoId() == videoId; });
    if (task != active.end()) {
      // A video with a task is settled by it, even when a package is on disk.
      const State state = (*task)->downloadState();
      // With only paused and downloaded wanted, a video whose task is downloading adds nothing
      // here, and the `continue` below keeps its package from being listed instead.
      if ((state == State::downloading || state == State::paused) && wants(states, state)) {
        list.emplace_back(MediaInfo::ConstructionKey(), mediaInfo(), posterPath(videoId), state,
                          (*task)->percentDownload(), (*task)->aspectRatio().value_or(0));
      }
      continue;
    }
    if (!wantsPackages) continue;
    auto packagePath = sources.localPackagePath(videoId);
    // With an error code passed, a failed check counts as "not on disk" instead of throwing.
    std::error_code ignored;
    if (!packagePath || !std::filesystem::exists(*packagePath, ignored)) continue;
    // No task is there to ask, so the fraction is fixed at 1.0 and the aspect ratio comes from the
    // metadata.
    list.emplace_back(MediaInfo::ConstructionKey(), mediaInfo(), posterPath(videoId),
                      State::downloaded, 1.0, static_cast<double>(table->aspectRatio));
  }
  return list;
}

std::optional<std::string> posterPath(const std::string& forVideoId) {
  crashReportingPreamble();
  // The id comes from the stored metadata or the host: one plain file name or nothing.
  if (!OrvuAssetBuilder::isAcceptableVideoId(forVideoId)) {
    log("Refused a video id that is not one safe file-name component", Lumeno::LogLevel::error);
    return std::nullopt;
  }
  // The id "abc" gives "Posters/abc.jpeg" under the documents directory. The test above must stay
  // ahead of this line, since an id such as "../x" would lead out of "Posters".
  auto path = platform::Home::documents() / "Posters" / (forVideoId + ".jpeg");
  if (!platform::FileManager::defaultManager().fileExists(path)) return std::nullopt;
  return path.string();
}

std::vector<DownloadInfo> Lumeno::getListOfDownloads(const DownloadInfoFilter& filterBy) {
  crashReportingPreamble();
  return DownloadList::make(filterBy, MetadataStorageManager::shared()->getAllStoredMetadata(),
                            DownloadList::Sources::live());
}

}  // namespace orvu
