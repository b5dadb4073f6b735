/*
 * Turns the stored property list into metadata tables, by video id. Reading happens in two stages:
 * the list is decoded once into an immutable root, and each call of getAllStoredMetadata() then
 * decodes every item from base64 to bytes to a table. A failure in either stage costs only the
 * item concerned and leaves a log line.
 */
#include "OrvuFramework/Core/MetadataStorageManager.hpp"

#include "OrvuFramework/Core/Lumeno.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/Base64.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Home.hpp"

namespace orvu {
namespace {

void logUndecodableEntry() {
  log("Meta Data could not be decoded from Data reading from disk", Lumeno::LogLevel::error);
}

}  // namespace

MetadataStorageManager::MetadataStorageManager(PropertyListRoot plistRoot)
    : plistRoot_(std::move(plistRoot)) {}

std::shared_ptr<MetadataStorageManager> MetadataStorageManager::fromBytes(
    std::span<const std::uint8_t> bytes) {
  std::string error;
  std::vector<std::string> skipped;
  // Decoding returns a root even on failure: the error text tells of the list as a whole, the
  // skipped names of single entries that were dropped.
  auto root = PropertyListRoot::decode(bytes, &error, &skipped);
  if (!error.empty()) debugLog("Could not read the stored metadata: " + error);
  // One error line per skipped entry: three bad entries give three lines, without their names.
  for (std::size_t i = 0; i < skipped.size(); ++i) logUndecodableEntry();
  return std::make_shared<MetadataStorageManager>(std::move(root));
}

std::shared_ptr<MetadataStorageManager> MetadataStorageManager::shared() {
  static auto* instance = new platform::PerLaunch<std::shared_ptr<MetadataStorageManager>>([] {
    platform::FileError error;
    auto path = platform::Home::documents() / kFileName;
    // A file that cannot be read ends in an empty store rather than a null one, so callers need no
    // check.
    if (auto bytes = platform::FileManager::defaultManager().contents(path, &error)) {
      return fromBytes(*bytes);
    }
    debugLog("Could not read the stored metadata: " + error.message);
    return std::make_shared<MetadataStorageManager>(PropertyListRoot{});
  });
  return instance->get();
}

std::map<std::string, Meta_MetadataTable> MetadataStorageManager::getAllStoredMetadata() const {
  std::map<std::string, Meta_MetadataTable> result;
  for (const auto& [videoId, data] : plistRoot_.storedMetaDataObjects) {
    // The item holds base64 text; anything outside the alphabet fails strictly.
    auto bytes = platform::Base64::decode(platform::stringFromData(data));
    // Bad text skips this video only; the loop goes on with the rest.
    if (!bytes) {
      logUndecodableEntry();
      continue;
    }
    auto decoded = Meta_MetadataTable::decode(*bytes);
    if (!decoded) {
      logUndecodableEntry();
      continue;
    }
    result.emplace(videoId, std::move(*decoded.value));
  }
  return result;
}

}  // namespace orvu
