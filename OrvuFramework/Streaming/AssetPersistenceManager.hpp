#pragma once

#include <map>
#include <memory>
#include <string>

#include "OrvuFramework/Core/CallRecord.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"

namespace platform {
class AVAggregateAssetDownloadTask;
class AVURLAsset;
}  // namespace platform

namespace orvu {

// The download manager. This stand-in keeps the map of running downloads and
// records the operations; downloads come with the streaming subsystem.
// localAsset(forVideoId:) is real: the package whose bookmark the standard
// defaults keep under the (safe) video id.
// Threading: main queue only.
class AssetPersistenceManager {
 public:
  // Created on first use, never destroyed.
  static std::shared_ptr<AssetPersistenceManager> shared();

  std::map<std::shared_ptr<platform::AVAggregateAssetDownloadTask>, std::shared_ptr<OrvuAsset>>
      activeDownloadsMap;

  void downloadStream(const std::shared_ptr<OrvuAsset>& forAsset);
  void pauseDownloadIfRunning(const std::shared_ptr<OrvuAsset>& asset);
  void resumeDownloadIfSuspended(const std::shared_ptr<OrvuAsset>& asset);
  void cancelDownload(const std::shared_ptr<OrvuAsset>& forAsset);
  void deleteAsset(const std::shared_ptr<OrvuAsset>& asset);
  OrvuAsset::DownloadState downloadState(const std::shared_ptr<OrvuAsset>& forAsset);
  void suspendRunningDownloads();
  std::shared_ptr<platform::AVURLAsset> localAsset(const std::string& forVideoId);

  const CallRecord& calls() const { return calls_; }

 private:
  CallRecord calls_;
};

}  // namespace orvu
