#include "OrvuFramework/UIPlayer/WaterMarkStorageManager.hpp"

#include "OrvuFramework/Core/OrvuAsset.hpp"

#include "Platform/Dispatch/PerLaunch.hpp"

namespace orvu {

std::shared_ptr<WaterMarkStorageManager> WaterMarkStorageManager::shared() {
  static auto* instance = new platform::PerLaunch<std::shared_ptr<WaterMarkStorageManager>>(
      [] { return std::make_shared<WaterMarkStorageManager>(); });
  return instance->get();
}

std::map<std::string, std::vector<WaterMarkInfo>> WaterMarkStorageManager::annoationsList() const {
  std::lock_guard lock(mutex_);
  return annoationsList_;
}

void WaterMarkStorageManager::setAnnoationsList(
    std::map<std::string, std::vector<WaterMarkInfo>> list) {
  std::lock_guard lock(mutex_);
  annoationsList_ = std::move(list);
}

void WaterMarkStorageManager::save() {
  calls_.record("save()");
}

std::optional<std::vector<WaterMarkInfo>> WaterMarkStorageManager::waterMarks(
    const std::shared_ptr<OrvuAsset>& forAsset) const {
  if (!forAsset) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto found = annoationsList_.find(forAsset->videoId());
  if (found == annoationsList_.end()) return std::nullopt;
  return found->second;
}

}  // namespace orvu
