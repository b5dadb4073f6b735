#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/AVFoundation/AVMediaCharacteristic.hpp"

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
  };
  explicit AVMediaSelectionOption(Fields fields) : f_(std::move(fields)) {}

  const std::string& displayName() const { return f_.displayName; }
  const std::optional<std::string>& extendedLanguageTag() const { return f_.extendedLanguageTag; }
  AVMediaType mediaType() const { return f_.mediaType; }
  bool hasMediaCharacteristic(AVMediaCharacteristic c) const;
  // The rendition's name, as the "title" value of the option.
  std::optional<std::string> title() const { return f_.displayName; }
  const std::vector<std::string>& taggedMediaCharacteristics() const {
    return f_.taggedMediaCharacteristics;
  }

  // Stand-in details used by the loaders.
  const std::optional<std::string>& uri() const { return f_.uri; }
  const std::string& groupId() const { return f_.groupId; }
  bool isDefault() const { return f_.isDefault; }
  bool autoselect() const { return f_.autoselect; }

 private:
  Fields f_;
};

inline bool AVMediaSelectionOption::hasMediaCharacteristic(AVMediaCharacteristic c) const {
  for (auto have : f_.characteristics)
    if (have == c) return true;
  return false;
}

}  // namespace platform
