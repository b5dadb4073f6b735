#pragma once

#include <memory>
#include <optional>
#include <string>

#include "OrvuFramework/UIPlayer/SelectableOptionObject.hpp"

namespace platform {
class AVMediaSelectionOption;
}

namespace orvu {

// One row of the caption sheet: a legible track, or the captions-off row.
class ClosedCaptionOptionType final : public SelectableOptionObject {
 public:
  // A row for one option of a legible media-selection group, unselected;
  // none when the option has no extended language tag.
  static std::shared_ptr<ClosedCaptionOptionType> make(
      std::shared_ptr<platform::AVMediaSelectionOption> legibleMediaOption);

  // The captions-off row, titled with the host's text for "Off" as it read
  // when the row was made. One object, made on first use from any thread and
  // never released.
  static std::shared_ptr<ClosedCaptionOptionType> off();

  // The tag's primary language (en for en-US); empty for the off row.
  const std::string& languageCode() const { return languageCode_; }
  // The track's display name; the row title.
  const std::string& languageName() const { return languageName_; }
  // The track's "title" metadata, when it is a text.
  const std::optional<std::string>& title() const { return title_; }
  // The first of the track's tagged media characteristics.
  const std::optional<std::string>& identifier() const { return identifier_; }
  // None for the off row.
  const std::shared_ptr<platform::AVMediaSelectionOption>& legibleMediaOption() const {
    return legibleMediaOption_;
  }

  std::string optionTitle() const override { return languageName_; }
  bool isSelected() const override { return isSelected_; }
  void setIsSelected(bool isSelected) override { isSelected_ = isSelected; }

 private:
  ClosedCaptionOptionType(std::string languageCode, std::string languageName,
                          std::optional<std::string> title, std::optional<std::string> identifier,
                          std::shared_ptr<platform::AVMediaSelectionOption> legibleMediaOption);

  const std::string languageCode_;
  const std::string languageName_;
  const std::optional<std::string> title_;
  const std::optional<std::string> identifier_;
  const std::shared_ptr<platform::AVMediaSelectionOption> legibleMediaOption_;
  bool isSelected_ = false;
};

}  // namespace orvu
