#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/CallRecord.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkInfo.hpp"

namespace orvu {

class OrvuAsset;

// The watermark store. This stand-in keeps the map in memory and records
// save(); the file "annotation-store.plist" comes with the watermark.
// Threading: every member may be called from any thread.
class WaterMarkStorageManager {
 public:
  // Created on first use, never destroyed.
  static std::shared_ptr<WaterMarkStorageManager> shared();

  // Video id to its watermarks; read and written as a whole.
  std::map<std::string, std::vector<WaterMarkInfo>> annoationsList() const;
  void setAnnoationsList(std::map<std::string, std::vector<WaterMarkInfo>> list);

  void save();
  // The list stored under the asset's video id, or none.
  std::optional<std::vector<WaterMarkInfo>> waterMarks(
      const std::shared_ptr<OrvuAsset>& forAsset) const;

  const CallRecord& calls() const { return calls_; }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<WaterMarkInfo>> annoationsList_;
  CallRecord calls_;
};

}  // namespace orvu
