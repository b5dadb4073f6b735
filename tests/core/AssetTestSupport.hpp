/*
 * Builds registered assets from fixed metadata and collects the notifications that a centre
 * delivers during a test. metadata() fills one branch of the table to match the requested tech,
 * and makeAsset() passes that table to the asset builder. NotificationRecorder observes from
 * construction to destruction and guards its list with a mutex, so a test may read it while
 * notifications arrive on another thread.
 */
#pragma once

// Helpers of the asset, registry, download and error-reporter tests.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Models/Meta.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"

namespace assettest {

// The userInfo of every notification of one name posted on one centre.
class NotificationRecorder {
 public:
  NotificationRecorder(std::shared_ptr<platform::NotificationCenter> center, std::string name)
      : center_(std::move(center)) {
    token_ = center_->addObserver(std::move(name), nullptr, nullptr,
                                  [this](const platform::Notification& notification) {
                                    std::lock_guard lock(mutex_);
                                    received_.push_back(notification.userInfo);
                                  });
  }
  // The callback holds a bare this, so the observer is removed before the mutex and the list it
  // uses are destroyed.
  ~NotificationRecorder() { center_->removeObserver(token_); }
  // A copy would carry the same token and remove the first recorder's observer when destroyed,
  // while the callback kept writing to the first one.
  NotificationRecorder(const NotificationRecorder&) = delete;
  NotificationRecorder& operator=(const NotificationRecorder&) = delete;

  std::vector<platform::UserInfo> received() const {
    std::lock_guard lock(mutex_);
    // Hands out a copy taken under the lock, so later notifications can't change what the caller
    // walks through.
    return received_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return received_.size();
  }

 private:
  std::shared_ptr<platform::NotificationCenter> center_;
  platform::NotificationCenter::Token token_;
  mutable std::mutex mutex_;
  std::vector<platform::UserInfo> received_;
};

// Metadata offering `tech` (fps or cbcsi) with the given key ids.
inline orvu::Meta_MetadataTable metadata(orvu::Meta_TechOptions tech,
                                         std::vector<std::string> keyIds = {"key-1"}) {
  orvu::Meta_MetadataTable table;
  auto& fields = table.mut();
  fields.title = "A video";
  fields.tech = {tech};
  // Any tech other than fps takes the second branch, so a new tech option would get the cbcs
  // fields.
  if (tech == orvu::Meta_TechOptions::fps) {
    auto& fps = fields.fps.mut();
    std::string manifest = "https://cdn.example/v/master.m3u8";
    fps.manifest.assign(manifest.begin(), manifest.end());
    fps.licenseServer = "https://licence.example/fps";
    fps.certificate = "https://licence.example/cert";
    fps.keyIds = std::move(keyIds);
  } else {
    auto& cbcs = fields.cbcs.mut();
    std::string manifest = "https://cdn.example/v/master.m3u8";
    cbcs.urlI.assign(manifest.begin(), manifest.end());
    cbcs.licenseServer = "https://licence.example/cbcs";
    cbcs.keyIds = std::move(keyIds);
  }
  return table;
}

// A registered asset of `videoId`.
inline std::shared_ptr<orvu::OrvuAsset> makeAsset(
    const std::string& videoId, orvu::Meta_TechOptions tech = orvu::Meta_TechOptions::fps,
    std::vector<std::string> keyIds = {"key-1"}) {
  return orvu::OrvuAssetBuilder::build(videoId, metadata(tech, std::move(keyIds)));
}

}  // namespace assettest
