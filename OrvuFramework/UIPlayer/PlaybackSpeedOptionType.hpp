#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "OrvuFramework/Core/RawTextCases.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionObject.hpp"

namespace orvu {

// One row of the speed sheet; the chosen one is kept across sessions in its
// JSON form {"text": ..., "rate": ...}. The mark is never coded.
class PlaybackSpeedOptionType final : public SelectableOptionObject {
 public:
  // The keys of the JSON form.
  class CodingKeys {
   public:
    enum Case : std::uint8_t { text, rate };

    constexpr CodingKeys(Case value) noexcept : value_(value) {}
    constexpr operator Case() const noexcept { return value_; }

    // Exact match of "text" or "rate".
    static constexpr std::optional<CodingKeys> fromRawValue(std::string_view rawValue) {
      if (auto found = detail::caseForRawText<Case>(kRawTexts, rawValue)) return CodingKeys(*found);
      return std::nullopt;
    }
    constexpr std::string_view rawValue() const { return kRawTexts[value_]; }

   private:
    static constexpr std::array<std::string_view, 2> kRawTexts{"text", "rate"};
    Case value_;
  };

  PlaybackSpeedOptionType(bool isSelected, std::string text, float rate)
      : text_(std::move(text)), rate_(rate), isSelected_(isSelected) {}

  // The built-in list 0.75x, Normal, 1.25x, 1.5x, 1.75x, 2x, unselected:
  // decoded once, on first use from any thread, and the same objects for
  // every reader.
  static std::vector<std::shared_ptr<PlaybackSpeedOptionType>> defaultSpeeds();

  const std::string& text() const { return text_; }
  float rate() const { return rate_; }
  std::string optionTitle() const override { return text_; }
  bool isSelected() const override { return isSelected_; }
  void setIsSelected(bool isSelected) override { isSelected_ = isSelected; }

  // "text" first, then "rate" in the float's shortest form, so that a stored
  // speed reads and writes back unchanged. None when the rate is not finite:
  // JSON has no form for it.
  std::optional<nlohmann::ordered_json> toJson() const;
  // An unselected row; none unless "text" is a text and "rate" a number
  // within the range of a 32-bit float. Other members are ignored.
  static std::shared_ptr<PlaybackSpeedOptionType> fromJson(const nlohmann::json& object);

  // By rate; equal rows have equal rates and texts. Two rows with one rate
  // and different texts are neither equal nor ordered.
  friend bool operator<(const PlaybackSpeedOptionType& a, const PlaybackSpeedOptionType& b) {
    return a.rate_ < b.rate_;
  }
  friend bool operator>(const PlaybackSpeedOptionType& a, const PlaybackSpeedOptionType& b) {
    return a.rate_ > b.rate_;
  }
  friend bool operator<=(const PlaybackSpeedOptionType& a, const PlaybackSpeedOptionType& b) {
    return !(a.rate_ > b.rate_);
  }
  friend bool operator>=(const PlaybackSpeedOptionType& a, const PlaybackSpeedOptionType& b) {
    return !(b.rate_ > a.rate_);
  }
  friend bool operator==(const PlaybackSpeedOptionType& a, const PlaybackSpeedOptionType& b) {
    return a.rate_ == b.rate_ && a.text_ == b.text_;
  }

 private:
  const std::string text_;
  const float rate_;
  bool isSelected_;
};

}  // namespace orvu
