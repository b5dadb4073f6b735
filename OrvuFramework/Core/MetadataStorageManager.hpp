#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>

#include "OrvuFramework/Core/PropertyListRoot.hpp"
#include "OrvuFramework/Models/Meta.hpp"

namespace orvu {

// The reader of the stored video metadata, "metadata-store.plist" in the
// documents directory (written by the metadata request, which this build
// lacks). The shared instance reads the file once, when it is created; later
// changes to the file are not seen.
//
// Bad input never fails the store: a file that is missing or not a property
// list gives an empty store (a debug line says why); an entry that is no
// data item, no base64 text or no Meta_MetadataTable is skipped with the
// error line "Meta Data could not be decoded from Data reading from disk".
//
// Threading: the root is never changed after creation, so every member may be
// called from any thread.
class MetadataStorageManager {
 public:
  static constexpr const char* kFileName = "metadata-store.plist";

  // Created on first use, under one-time initialisation; never destroyed.
  static std::shared_ptr<MetadataStorageManager> shared();

  explicit MetadataStorageManager(PropertyListRoot plistRoot);
  // Decodes the store's bytes as the shared instance does its file.
  static std::shared_ptr<MetadataStorageManager> fromBytes(std::span<const std::uint8_t> bytes);

  // Every entry that decodes, by video id; decoded afresh on every call.
  std::map<std::string, Meta_MetadataTable> getAllStoredMetadata() const;

  const PropertyListRoot& plistRoot() const { return plistRoot_; }

 private:
  const PropertyListRoot plistRoot_;
};

}  // namespace orvu
