// Reads arbitrary bytes as the stored-metadata file and lists what decodes; traps when an entry
// that the reader kept is missing from the root, or when the listing is not deterministic.

#include <cstddef>
#include <cstdint>
#include <span>

#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Core/MetadataStorageManager.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    orvu::LogOutput::setSink([](std::string_view) {});
    return true;
  }();
  (void)quiet;
  auto store = orvu::MetadataStorageManager::fromBytes(std::span<const std::uint8_t>(data, size));
  auto stored = store->getAllStoredMetadata();
  for (const auto& [videoId, table] : stored) {
    if (!store->plistRoot().storedMetaDataObjects.count(videoId)) __builtin_trap();
  }
  if (store->getAllStoredMetadata().size() != stored.size()) __builtin_trap();
  return 0;
}
