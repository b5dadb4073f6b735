#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/Utilities.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

namespace orvu {

std::shared_ptr<AssetPersistenceManager> AssetPersistenceManager::shared() {
  static auto* instance =
      new std::shared_ptr<AssetPersistenceManager>(std::make_shared<AssetPersistenceManager>());
  return *instance;
}

void AssetPersistenceManager::downloadStream(const std::shared_ptr<OrvuAsset>&) {
  calls_.record("downloadStream(for:)");
}

void AssetPersistenceManager::pauseDownloadIfRunning(const std::shared_ptr<OrvuAsset>&) {
  calls_.record("pauseDownloadIfRunning(_:)");
}

void AssetPersistenceManager::resumeDownloadIfSuspended(const std::shared_ptr<OrvuAsset>&) {
  calls_.record("resumeDownloadIfSuspended(_:)");
}

void AssetPersistenceManager::cancelDownload(const std::shared_ptr<OrvuAsset>&) {
  calls_.record("cancelDownload(for:)");
}

void AssetPersistenceManager::deleteAsset(const std::shared_ptr<OrvuAsset>&) {
  calls_.record("deleteAsset(_:)");
}

OrvuAsset::DownloadState AssetPersistenceManager::downloadState(const std::shared_ptr<OrvuAsset>&) {
  calls_.record("downloadState(for:)");
  return OrvuAsset::DownloadState::notDownloaded;
}

void AssetPersistenceManager::suspendRunningDownloads() {
  calls_.record("suspendRunningDownloads()");
}

std::shared_ptr<platform::AVURLAsset> AssetPersistenceManager::localAsset(
    const std::string& forVideoId) {
  calls_.record("localAsset(forVideoId:)");
  // A video id becomes a defaults key only as one safe component.
  if (!isSafeFileNameComponent(forVideoId)) return nullptr;
  auto bookmark = platform::UserDefaults::standard()->data(forVideoId);
  if (!bookmark) return nullptr;
  bool isStale = false;
  platform::Error error;
  auto url = platform::URL::resolvingBookmarkData(*bookmark, isStale, &error);
  if (!url) {
    log("Failed to create URL from bookmark with error: " + error.localizedDescription,
        Lumeno::LogLevel::error);
    return nullptr;
  }
  if (isStale) {
    log("Bookmark data is stale!", Lumeno::LogLevel::error);
    return nullptr;
  }
  return platform::AVURLAsset::make(*url);
}

}  // namespace orvu
