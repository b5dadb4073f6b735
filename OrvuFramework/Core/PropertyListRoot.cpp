/*
 * Converts between a stored property list and the map from video id to data: a root of the wrong
 * shape fails as a whole, while a single bad entry is dropped alone.
 */
#include "OrvuFramework/Core/PropertyListRoot.hpp"

#include "Platform/Foundation/PropertyListSerialization.hpp"

namespace orvu {

PropertyListRoot PropertyListRoot::decode(std::span<const std::uint8_t> bytes, std::string* error,
                                          std::vector<std::string>* skipped) {
  PropertyListRoot root;
  auto value = platform::PropertyListSerialization::propertyList(bytes, error);
  // The parser was handed `error` as well, so this exit adds no reason of its own.
  if (!value) return root;
  const auto* entries = value->find(kStoredMetaDataObjectsKey);
  // A missing key and a value that is no dictionary both end here.
  if (!entries || !entries->dictionary()) {
    if (error) *error = std::string("no dictionary under \"") + kStoredMetaDataObjectsKey + "\"";
    return root;
  }
  for (const auto& [videoId, item] : *entries->dictionary()) {
    if (const auto* data = item.data()) {
      root.storedMetaDataObjects.emplace(videoId, *data);
    } else if (skipped) {
      skipped->push_back(videoId);
    }
  }
  return root;
}

platform::PropertyValue PropertyListRoot::encoded() const {
  platform::PropertyValue::Dictionary entries;
  for (const auto& [videoId, data] : storedMetaDataObjects) entries.emplace(videoId, data);
  return platform::PropertyValue::Dictionary{{kStoredMetaDataObjectsKey, std::move(entries)}};
}

}  // namespace orvu
