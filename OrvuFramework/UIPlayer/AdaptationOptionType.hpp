#pragma once

#include <memory>
#include <string>

#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionObject.hpp"

namespace orvu {

// One row of the quality sheet.
class AdaptationOptionType final : public SelectableOptionObject {
 public:
  // `quality` none: the automatic row.
  AdaptationOptionType(std::shared_ptr<OrvuAsset::VideoQuality> quality, std::string optionTitle,
                       bool isSelected)
      : quality_(std::move(quality)),
        optionTitle_(std::move(optionTitle)),
        isSelected_(isSelected) {}

  // The automatic row ("Auto", no quality): one object, made on first use
  // from any thread and never released, so every list that holds it shares
  // its mark.
  static std::shared_ptr<AdaptationOptionType> auto_();

  const std::shared_ptr<OrvuAsset::VideoQuality>& quality() const { return quality_; }
  std::string optionTitle() const override { return optionTitle_; }
  bool isSelected() const override { return isSelected_; }
  void setIsSelected(bool isSelected) override { isSelected_ = isSelected; }

 private:
  const std::shared_ptr<OrvuAsset::VideoQuality> quality_;
  const std::string optionTitle_;
  bool isSelected_;
};

}  // namespace orvu
