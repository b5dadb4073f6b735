#pragma once

#include <memory>
#include <vector>

#include "Platform/AVFoundation/AVMediaSelectionOption.hpp"

namespace platform {

// The options of one characteristic (legible or audible) of an asset.
// Immutable after creation; groups compare by identity.
class AVMediaSelectionGroup {
 public:
  AVMediaSelectionGroup(AVMediaCharacteristic characteristic,
                        std::vector<std::shared_ptr<AVMediaSelectionOption>> options,
                        std::shared_ptr<AVMediaSelectionOption> defaultOption,
                        bool allowsEmptySelection)
      : characteristic_(characteristic),
        options_(std::move(options)),
        defaultOption_(std::move(defaultOption)),
        allowsEmptySelection_(allowsEmptySelection) {}

  AVMediaCharacteristic characteristic() const { return characteristic_; }
  const std::vector<std::shared_ptr<AVMediaSelectionOption>>& options() const { return options_; }
  // The automatic choice; may be none for a legible group.
  const std::shared_ptr<AVMediaSelectionOption>& defaultOption() const { return defaultOption_; }
  bool allowsEmptySelection() const { return allowsEmptySelection_; }
  bool contains(const std::shared_ptr<AVMediaSelectionOption>& option) const {
    for (const auto& o : options_)
      if (o == option) return true;
    return false;
  }

 private:
  AVMediaCharacteristic characteristic_;
  std::vector<std::shared_ptr<AVMediaSelectionOption>> options_;
  std::shared_ptr<AVMediaSelectionOption> defaultOption_;
  bool allowsEmptySelection_;
};

}  // namespace platform
