#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "Platform/AVFoundation/AVMediaSelectionGroup.hpp"

namespace platform {

class AVMutableMediaSelection;

// The selected option of each group of an asset. A value: copies are
// independent.
class AVMediaSelection {
 public:
  AVMediaSelection() = default;

  // None when nothing is selected in the group or the group is unknown.
  std::shared_ptr<AVMediaSelectionOption> selectedMediaOption(
      const std::shared_ptr<AVMediaSelectionGroup>& group) const {
    for (const auto& [g, o] : choices_)
      if (g == group) return o;
    return nullptr;
  }
  AVMutableMediaSelection mutableCopy() const;

  friend bool operator==(const AVMediaSelection& a, const AVMediaSelection& b) {
    return a.choices_ == b.choices_;
  }

 protected:
  using Choice =
      std::pair<std::shared_ptr<AVMediaSelectionGroup>, std::shared_ptr<AVMediaSelectionOption>>;
  std::vector<Choice> choices_;
};

class AVMutableMediaSelection : public AVMediaSelection {
 public:
  AVMutableMediaSelection() = default;
  explicit AVMutableMediaSelection(const AVMediaSelection& from) : AVMediaSelection(from) {}

  // Selects `option` (none: no option) in `group`. An option of another group,
  // or none in a group that needs a selection, changes nothing.
  void select(const std::shared_ptr<AVMediaSelectionOption>& option,
              const std::shared_ptr<AVMediaSelectionGroup>& group) {
    if (!group) return;
    if (option ? !group->contains(option) : !group->allowsEmptySelection()) return;
    for (auto& [g, o] : choices_) {
      if (g == group) {
        o = option;
        return;
      }
    }
    choices_.emplace_back(group, option);
  }
};

inline AVMutableMediaSelection AVMediaSelection::mutableCopy() const {
  return AVMutableMediaSelection(*this);
}

}  // namespace platform
