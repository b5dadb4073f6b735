/*
 * Builds the rows of the quality and speed menus and keeps track of which row is selected. Quality
 * rows come from the asset's video qualities, with the automatic row at the end, and
 * selectQualityOptions can mark them anew without rebuilding them. Speed rows come from the
 * configuration in ascending order, optionally with the conserved speed selected, and
 * speedLabelText turns the selected row into the text of the speed button.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/UIPlayer/CustomQualityLabelGenerator.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"

namespace orvu {

namespace {

// A missing time counts as 0.
double seconds(const std::optional<platform::CMTime>& time) {
  return time ? time->seconds() : 0;
}

// The shortest text that reads back as `rate`, a whole number with ".0";
// exponent forms outside [1e-4, 2^24), as the platform writes floats.
std::string rateText(float rate) {
  // 64 characters hold the shortest form of a float in either format, so the error code of
  // to_chars is not examined. A rate of 1.25 gives "1.25" and 2 gives "2.0".
  std::array<char, 64> buffer{};
  float magnitude = std::fabs(rate);
  bool fixed = magnitude == 0 || (magnitude >= 1e-4f && magnitude < 16777216.0f);
  auto format = fixed ? std::chars_format::fixed : std::chars_format::scientific;
  auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rate, format).ptr;
  std::string text(buffer.data(), end);
  if (fixed && text.find('.') == std::string::npos) text += ".0";
  return text;
}

// NaN cannot be ordered and a value beyond the float range does not
// convert: such speeds make no row.
bool isUsableSpeed(double speed) {
  return std::isfinite(speed) && std::fabs(speed) <= std::numeric_limits<float>::max();
}

}  // namespace

void PlayerViewController::rebuildAdaptationOptions(const std::shared_ptr<OrvuAsset>& asset,
                                                    const std::shared_ptr<Clipping>& clipping) {
  availableAdaptationOptions.clear();
  if (asset) {
    auto qualities = asset->videoQualities();
    // The labels live in the asset's quality objects, so those of an earlier run are cleared
    // before new ones are generated.
    for (const auto& quality : qualities) quality->setLabel(std::nullopt);
    double duration = asset->duration().value_or(0);
    if (clipping && clipping->clipped().value_or(false)) {
      // A clip is labelled by its own length: from 10 to 40 the generator gets 30, not the
      // duration of the asset.
      duration = seconds(clipping->clipEnd()) - seconds(clipping->clipStart());
    }
    std::optional<Meta_QualityTrackLabels> trackLabels;
    if (auto config = asset->playerConfig()) trackLabels = (*config)->qualityTrackLabels.get();
    CustomQualityLabelGenerator::generateLabels(qualities, trackLabels, duration);
    for (const auto& quality : qualities) {
      availableAdaptationOptions.push_back(
          std::make_shared<AdaptationOptionType>(quality, quality->label().value_or(""), false));
    }
  }
  // Runs before the automatic row joins the list, which works because selectQualityOptions handles
  // that row separately. Both places rely on auto_() handing out the same row.
  selectQualityOptions();
  availableAdaptationOptions.push_back(AdaptationOptionType::auto_());
}

// Selects the row of the first active quality, or the automatic row when no quality is active or
// the asset is gone.
void PlayerViewController::selectQualityOptions() {
  auto automatic = AdaptationOptionType::auto_();
  automatic->setIsSelected(false);
  for (const auto& row : availableAdaptationOptions) row->setIsSelected(false);
  std::shared_ptr<OrvuAsset::VideoQuality> active;
  if (auto asset = assetResource.lock()) {
    auto qualities = asset->videoQualities();
    auto found = std::find_if(qualities.begin(), qualities.end(),
                              [](const auto& quality) { return quality->active(); });
    if (found != qualities.end()) active = *found;
  }
  if (!active) {
    automatic->setIsSelected(true);
    return;
  }
  for (const auto& row : availableAdaptationOptions) {
    // Compares object identity, so the asset must still hand out the quality objects the rows were
    // built from; otherwise no row is selected.
    if (row->quality() == active) {
      row->setIsSelected(true);
      return;
    }
  }
}

void PlayerViewController::rebuildPlaybackSpeeds(
    const std::optional<Meta_PlayerConfigOptions>& config) {
  std::vector<std::shared_ptr<PlaybackSpeedOptionType>> rows;
  if (config) {
    std::vector<double> speeds;
    for (double speed : (*config)->playbackSpeedOptions) {
      if (isUsableSpeed(speed)) speeds.push_back(speed);
    }
    std::stable_sort(speeds.begin(), speeds.end());
    for (double speed : speeds) {
      auto rate = static_cast<float>(speed);
      // A speed of 1 becomes "Normal", 1.5 becomes "1.5x" and 2 becomes "2.0x".
      auto text = rate == 1.0f ? std::string("Normal") : rateText(rate) + "x";
      rows.push_back(std::make_shared<PlaybackSpeedOptionType>(false, std::move(text), rate));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a->rate() < b->rate(); });
  }
  // Assigned before the early returns, so a missing configuration leaves an empty list and not the
  // rows of the previous asset.
  availablePlaybackSpeeds = rows;
  if (!config || !(*config)->conserveSpeedAcrossSession) return;
  auto conserved = AssetListManager::shared()->getConservedSpeed();
  if (!conserved) return;
  // Rows must match the conserved rate exactly. If none does, none is selected and speedLabelText
  // falls back to "1x".
  for (const auto& row : availablePlaybackSpeeds)
    row->setIsSelected(row->rate() == conserved->rate());
}

std::string PlayerViewController::speedLabelText(
    const std::vector<std::shared_ptr<PlaybackSpeedOptionType>>& speeds) {
  auto selected = std::find_if(speeds.begin(), speeds.end(),
                               [](const auto& row) { return row && row->isSelected(); });
  if (selected == speeds.end()) return "1x";
  return speedLabelText(**selected);
}

// Shows a row named "normal", in whatever ASCII letter case, as "1x" and leaves other texts
// unchanged. Lengths must match too, so a longer text that begins with "normal" is kept.
std::string PlayerViewController::speedLabelText(const PlaybackSpeedOptionType& row) {
  const auto& text = row.text();
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  bool normal =
      std::equal(text.begin(), text.end(), std::string_view("normal").begin(),
                 std::string_view("normal").end(), [&](char a, char b) { return lower(a) == b; });
  if (normal) return "1x";
  return text;
}

}  // namespace orvu
