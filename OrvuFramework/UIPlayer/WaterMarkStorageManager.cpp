/*
 * Keeps the watermark lists in memory and mirrors them to one property list file. The constructor
 * fills the map from the file, and later lookups read the map alone. replaceWaterMarks() and
 * save() both write the whole map through saveLocked(), while setAnnoationsList() changes memory
 * only and needs a save() to last. Without a path the store works in memory.
 */
#include "OrvuFramework/UIPlayer/WaterMarkStorageManager.hpp"

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/ExitGate.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"

namespace orvu {

std::shared_ptr<WaterMarkStorageManager> WaterMarkStorageManager::shared() {
  // The holder is allocated and not deleted, so no destructor runs at process exit while other
  // threads or static objects may still use the store.
  static auto* instance = new platform::PerLaunch<std::shared_ptr<WaterMarkStorageManager>>([] {
    auto documents = platform::Home::documents();
    return std::make_shared<WaterMarkStorageManager>(
        documents.empty() ? std::nullopt : std::optional(documents / kFileName));
  });
  return instance->get();
}

WaterMarkStorageManager::WaterMarkStorageManager(std::optional<std::filesystem::path> path)
    : path_(std::move(path)) {
  if (path_) {
    // Saves end as the process exits; set up before the first can run.
    platform::ExitGate::fileWrites();
    // What a save cut short by the end of its process left behind.
    platform::FileManager::defaultManager().removeInterruptedWrites(path_->parent_path(),
                                                                    kFileName);
  }
  // No lock is needed, since no other thread can reach the object yet. When load() gives none, the
  // map stays empty.
  if (auto loaded = load()) annoationsList_ = std::move(*loaded);
}

WaterMarkStorageManager::Map WaterMarkStorageManager::annoationsList() const {
  std::lock_guard lock(mutex_);
  return annoationsList_;
}

void WaterMarkStorageManager::setAnnoationsList(Map list) {
  std::lock_guard lock(mutex_);
  annoationsList_ = std::move(list);
}

void WaterMarkStorageManager::replaceWaterMarks(const std::string& videoId,
                                                std::optional<std::vector<WaterMarkInfo>> marks) {
  // The lock covers both the change and the write. If it were released in between, a second writer
  // could save first and the file could end up with the older map.
  std::lock_guard lock(mutex_);
  // An empty list is not the same as none: it keeps an entry, and waterMarks() then returns an
  // empty list rather than nullopt.
  if (marks) {
    annoationsList_[videoId] = std::move(*marks);
  } else {
    annoationsList_.erase(videoId);
  }
  saveLocked();
}

std::optional<WaterMarkStorageManager::Map> WaterMarkStorageManager::decode(
    std::span<const std::uint8_t> bytes, std::string* error) {
  auto root = platform::PropertyListSerialization::propertyList(bytes, error);
  if (!root) return std::nullopt;
  const auto* entries = root->dictionary();
  if (!entries) {
    if (error) *error = "the watermark store is no dictionary";
    return std::nullopt;
  }
  Map map;
  // Decoding is all or nothing: if one of three videos has an unreadable list, the other two are
  // not returned either.
  for (const auto& [videoId, list] : *entries) {
    auto marks = WaterMarkInfo::listFromPropertyList(list);
    if (!marks) {
      if (error) *error = "the watermarks of \"" + videoId + "\" are unreadable";
      return std::nullopt;
    }
    map.emplace(videoId, std::move(*marks));
  }
  return map;
}

// Reads the file anew and leaves annoationsList_ untouched, so it takes no lock; the caller
// decides what to do with the result.
std::optional<WaterMarkStorageManager::Map> WaterMarkStorageManager::load() const {
  if (!path_) return std::nullopt;
  platform::FileError readError;
  auto bytes = platform::FileManager::defaultManager().contents(*path_, &readError);
  if (!bytes) {
    debugLog(readError.message);
    return std::nullopt;
  }
  std::string error;
  auto map = decode(*bytes, &error);
  if (!map) debugLog(error);
  return map;
}

void WaterMarkStorageManager::save() {
  std::lock_guard lock(mutex_);
  saveLocked();
}

// The caller must hold mutex_. It is not recursive, so replaceWaterMarks() calls this function and
// not save(), which would lock it a second time.
void WaterMarkStorageManager::saveLocked() const {
  platform::PropertyValue::Dictionary root;
  for (const auto& [videoId, marks] : annoationsList_)
    root.emplace(videoId, WaterMarkInfo::encodedList(marks));
  auto bytes =
      platform::PropertyListSerialization::data(root, platform::PropertyListFormat::binary);
  if (!bytes || !path_) return;
  // Once exit began the save is dropped whole: an exit handler may have
  // removed the home it would bring back.
  platform::ExitGate::Pass write(platform::ExitGate::fileWrites());
  // The pass stays in scope to the end of the function and so spans both the directory creation
  // and the file write.
  if (!write) return;
  auto& files = platform::FileManager::defaultManager();
  platform::FileError error;
  // The documents directory of a new home may not exist yet.
  if (!files.createDirectory(path_->parent_path(), true, &error) ||
      !files.writeAtomically(*path_, *bytes, &error))
    debugLog(error.message);
}

std::optional<std::vector<WaterMarkInfo>> WaterMarkStorageManager::waterMarks(
    const std::shared_ptr<OrvuAsset>& forAsset) const {
  if (!forAsset) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto found = annoationsList_.find(forAsset->videoId());
  if (found == annoationsList_.end()) return std::nullopt;
  // Returns a copy, which the caller can go on using after the lock is released and the entry is
  // replaced.
  return found->second;
}

}  // namespace orvu
