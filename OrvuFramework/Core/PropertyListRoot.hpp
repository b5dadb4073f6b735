#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/PropertyValue.hpp"

namespace orvu {

// The root of "metadata-store.plist": {"storedMetaDataObjects": video id to a
// data item holding the UTF-8 base64 text of one binary Meta_MetadataTable}.
// A plain value.
struct PropertyListRoot {
  static constexpr const char* kStoredMetaDataObjectsKey = "storedMetaDataObjects";

  std::map<std::string, platform::Data> storedMetaDataObjects;

  // Reads either property-list encoding. Never throws. Bytes that are not a
  // property list, or a root of another shape, give an empty root and the
  // reason in `error`. An entry whose value is no data item is left out and
  // its video id added to `skipped`; the other entries are kept.
  static PropertyListRoot decode(std::span<const std::uint8_t> bytes, std::string* error = nullptr,
                                 std::vector<std::string>* skipped = nullptr);
  // The property-list form of the root, as the store's writer writes it.
  platform::PropertyValue encoded() const;
};

}  // namespace orvu
