/*
 * Ties analytics event names to a small enum-backed value and gives caption search levels their
 * texts. The event class converts implicitly from and to its Case, so callers can use it like the
 * plain enum while it carries the text functions. Reading and writing an event name both go
 * through one constant array, which rawValue() indexes by the enum's number.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "OrvuFramework/Core/RawTextCases.hpp"

namespace orvu {

// The analytics event names; only the name is sent. Compares and switches as
// its `Case`.
class TallyoPlayerEvent {
 public:
  // The values count up from 0 and serve as positions in kRawTexts: pause is 2, and kRawTexts[2]
  // is "pause". A case added or moved here needs the same change there.
  enum Case : std::uint8_t {
    play,
    load,
    pause,
    seeking,
    seeked,
    ended,
    error,
    bufferStart,
    bufferStop,
    usingPlayerUI,
    certificateRequestCompleted,
    licenseRequestCompleted,
    manifestLoaded,
    captionVisibilityTrue,
    captionVisibilityFalse,
    captionLanguageChange,
    qualityChange,
    rateChange,
    fullScreenEnter,
    fullScreenExit,
    pipEnter,
    pipExit,
    playerViewAppear,
    playerViewDisappear,
    mutedError,
    stalling,
  };

  constexpr TallyoPlayerEvent(Case value) noexcept : value_(value) {}
  constexpr operator Case() const noexcept { return value_; }

  static constexpr std::optional<TallyoPlayerEvent> fromRawValue(std::string_view rawValue) {
    if (auto found = detail::caseForRawText<Case>(kRawTexts, rawValue)) {
      return TallyoPlayerEvent(*found);
    }
    return std::nullopt;
  }
  constexpr std::string_view rawValue() const { return kRawTexts[value_]; }

 private:
  // The compiler rejects too many texts but not too few: raising the size without adding a text
  // leaves an empty name at the end.
  static constexpr std::array<std::string_view, 26> kRawTexts{
      "play",
      "load",
      "pause",
      "seeking",
      "seeked",
      "ended",
      "error",
      "bufferStart",
      "bufferStop",
      "usingPlayerUI",
      "certificateRequestCompleted",
      "licenseRequestCompleted",
      "manifestLoaded",
      "captionVisibilityTrue",
      "captionVisibilityFalse",
      "captionLanguageChange",
      "qualityChange",
      "rateChange",
      "fullScreenEnter",
      "fullScreenExit",
      "pipEnter",
      "pipExit",
      "playerViewAppear",
      "playerViewDisappear",
      "mutedError",
      "stalling",
  };
  Case value_;
};

// How far the viewer went with caption search, in rising order.
enum class TallyoCaptionSearchLevel : std::uint8_t { none, click, search, seek };

// "click", "search", "seek"; none has no text.
constexpr std::string_view captionSearchLevelText(TallyoCaptionSearchLevel level) {
  // There is no default label, so a compiler can warn when a new level is not handled. `none`
  // leaves the switch and returns the empty text.
  switch (level) {
    case TallyoCaptionSearchLevel::click:
      return "click";
    case TallyoCaptionSearchLevel::search:
      return "search";
    case TallyoCaptionSearchLevel::seek:
      return "seek";
    case TallyoCaptionSearchLevel::none:
      break;
  }
  return {};
}

}  // namespace orvu
