#pragma once

#include <cstdint>
#include <memory>

namespace orvu {

class ClosedCaptionOptionType;

// The player screen as the caption controller reaches it.
// Threading: called on the main queue.
class SubtitlesViewModelDelegate {
 public:
  virtual ~SubtitlesViewModelDelegate() = default;
  // `at`: the chosen cue's start, whole seconds.
  virtual void seekToCaption(std::int64_t at) = 0;
  virtual void updateCaptionSearchButton(bool isAllowed, bool isEnabled) = 0;
  virtual void notifyCaptionChange(const std::shared_ptr<ClosedCaptionOptionType>& caption) = 0;
};

}  // namespace orvu
