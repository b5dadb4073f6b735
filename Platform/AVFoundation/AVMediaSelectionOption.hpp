#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/AVFoundation/AVMediaCharacteristic.hpp"
#include "Platform/Foundation/PropertyValue.hpp"

namespace platform {

// One choice of a media-selection group, made from an EXT-X-MEDIA rendition.
// Immutable after creation; safe to share between threads.
class AVMediaSelectionOption {
 public:
  struct Fields {
    std::string displayName;                         // NAME
    std::optional<std::string> extendedLanguageTag;  // LANGUAGE
    AVMediaType mediaType = AVMediaType::subtitle;
    std::vector<AVMediaCharacteristic> characteristics;
    std::vector<std::string> taggedMediaCharacteristics;  // CHARACTERISTICS as written
    std::optional<std::string> uri;                       // as written in the playlist
    std::string groupId;
    bool isDefault = false;
    bool autoselect = false;
    // The "title" metadata value: absent, a text or a value of another kind.
    std::optional<PropertyValue> titleValue;
  };
  explicit AVMediaSelectionOption(Fields fields) : f_(std::move(fields)) {}

  const std::string& displayName() const { return f_.displayName; }
  const std::optional<std::string>& extendedLanguageTag() const { return f_.extendedLanguageTag; }
  AVMediaType mediaType() const { return f_.mediaType; }
  bool hasMediaCharacteristic(AVMediaCharacteristic c) const;
  // The rendition's name, which the asset's caption selection reads as the
  // option's title; the "title" metadata is value("title").
  std::optional<std::string> title() const { return f_.displayName; }
  const std::vector<std::string>& taggedMediaCharacteristics() const {
    return f_.taggedMediaCharacteristics;
  }
  // Key-value lookup: "title" gives the title metadata value as it was set,
  // "taggedMediaCharacteristics" an array of texts; none for other keys.
  std::optional<PropertyValue> value(std::string_view key) const;

  // Stand-in details used by the loaders.
  const std::optional<std::string>& uri() const { return f_.uri; }
  const std::string& groupId() const { return f_.groupId; }
  bool isDefault() const { return f_.isDefault; }
  bool autoselect() const { return f_.autoselect; }

 private:
  Fields f_;
};

inline std::optional<PropertyValue> AVMediaSelectionOption::value(std::string_view key) const {
  if (key == "title") return f_.titleValue;
  if (key == "taggedMediaCharacteristics")
    return PropertyValue::Array(f_.taggedMediaCharacteristics.begin(),
                                f_.taggedMediaCharacteristics.end());
  return std::nullopt;
}

inline bool AVMediaSelectionOption::hasMediaCharacteristic(AVMediaCharacteristic c) const {
  for (auto have : f_.characteristics)
    if (have == c) return true;
  return false;
}

}  // namespace platform
