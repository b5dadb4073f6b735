#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "OrvuFramework/UIPlayer/WaterMarkInfo.hpp"

namespace orvu {

class OrvuAsset;

// The watermark lists of offline videos, by video id, kept in
// "annotation-store.plist" in the documents directory (a binary property
// list: video id to an array of coded definitions).
//
// A file that is missing or unreadable gives an empty store (a debug line
// says why), and the next save replaces it. Saves write a temporary file and
// rename it over the old one, so a save that fails or is cut short leaves the
// earlier file whole.
//
// Threading: every member may be called from any thread; the map and the
// file are guarded by one lock.
class WaterMarkStorageManager {
 public:
  static constexpr const char* kFileName = "annotation-store.plist";
  using Map = std::map<std::string, std::vector<WaterMarkInfo>>;

  // Created on first use, loading the file of the documents directory of
  // that moment; never destroyed.
  static std::shared_ptr<WaterMarkStorageManager> shared();

  // A store on the file `path` (none: neither reads nor writes), loaded.
  explicit WaterMarkStorageManager(std::optional<std::filesystem::path> path);

  // Video id to its watermarks; read and replaced as a whole.
  Map annoationsList() const;
  void setAnnoationsList(Map list);

  // Sets the list of `videoId` (none removes its entry) and saves, in one
  // step, so that writers for several videos keep each other's entries.
  void replaceWaterMarks(const std::string& videoId,
                         std::optional<std::vector<WaterMarkInfo>> marks);

  // The map of the file, none when there is no file or it is unreadable.
  std::optional<Map> load() const;
  // Writes the whole map to the file; a failure is a debug line. Once the
  // process began to exit, nothing is written.
  void save();

  // The list stored under the asset's video id, or none.
  std::optional<std::vector<WaterMarkInfo>> waterMarks(
      const std::shared_ptr<OrvuAsset>& forAsset) const;

  // The map of the file's bytes; none, and the reason in `error`, when they
  // are no property list of that shape.
  static std::optional<Map> decode(std::span<const std::uint8_t> bytes, std::string* error);

 private:
  void saveLocked() const;

  const std::optional<std::filesystem::path> path_;
  mutable std::mutex mutex_;
  Map annoationsList_;  // guarded by mutex_
};

}  // namespace orvu
