#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "OrvuFramework/Core/CallRecord.hpp"
#include "OrvuFramework/Core/ClosedCaption.hpp"
#include "OrvuFramework/UIPlayer/SearchableCaptionType.hpp"

namespace platform {
class AVPlayerItem;
}

namespace orvu {

// The caption model of the player screen. This stand-in records the caption
// choices and answers `selectAnswer`; cues, rows and analytics come with the
// caption subsystem.
// Threading: main queue only.
class SubtitlesViewModel {
 public:
  // `caption` none: captions off. Whether the choice was applied.
  bool selectCaption(const std::shared_ptr<ClosedCaption>& caption,
                     const std::shared_ptr<platform::AVPlayerItem>& playerItem, bool isEnabling) {
    (void)caption, (void)playerItem, (void)isEnabling;
    calls_.record("selectCaption(_:playerItem:isEnabling:)");
    return selectAnswer;
  }

  bool isCaptionsEnabled = false;
  std::optional<std::vector<std::shared_ptr<SearchableCaptionType>>>
      currentSelectedSearchableCaptions;
  std::optional<std::vector<std::shared_ptr<SearchableCaptionType>>>
      currentSelectedClippedSearchableCaptions;

  // Test knob: what selectCaption() answers.
  bool selectAnswer = false;

  const CallRecord& calls() const { return calls_; }

 private:
  CallRecord calls_;
};

}  // namespace orvu
