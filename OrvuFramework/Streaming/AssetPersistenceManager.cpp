#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"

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

std::shared_ptr<platform::AVURLAsset> AssetPersistenceManager::localAsset(const std::string&) {
  calls_.record("localAsset(forVideoId:)");
  return nullptr;
}

}  // namespace orvu
