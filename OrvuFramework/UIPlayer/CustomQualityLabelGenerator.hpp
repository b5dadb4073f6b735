#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Models/Meta.hpp"

// The display labels of an asset's video qualities: one text per label kind
// of the player configuration's settings, joined by its separator, or a
// default label of bitrate and estimated size. Plain functions without
// state; labels are written into the shared quality objects, extending what
// they hold, so the caller clears them first.
// Threading: called on the main queue; any thread is safe for distinct
// quality lists.
namespace orvu::CustomQualityLabelGenerator {

using Qualities = std::vector<std::shared_ptr<OrvuAsset::VideoQuality>>;

// No settings or no kinds: the default labels. Otherwise one text per known
// kind, in order; "MB" is skipped below one second of `duration` (seconds;
// a duration that is not a finite number counts as 0).
void generateLabels(const Qualities& qualities,
                    const std::optional<Meta_QualityTrackLabels>& trackLabels, double duration);

// "<kbps> kbps • <size>" with the size of `duration` seconds at the bitrate.
void defaultLabels(const Qualities& qualities, double duration);

// Joins one kind's texts (one per quality) into the labels; a list of
// another length changes nothing.
void apply(const std::vector<std::string>& texts, const Qualities& qualities,
           const std::string& separator);

// `values` rounded to the fewest significant digits (at least 2) that keep
// them pairwise distinct, or unchanged when none does.
std::vector<double> distinctRounded(const std::vector<double>& values);

// "HQ", "LQ", "SD" or "SD <n>" for `kbps` among the ascending `sortedKbps`.
std::string tierLabel(double kbps, const std::vector<double>& sortedKbps);
// "High", "Low", "Medium" or "Medium <n>", in the same places.
std::string naturalLabel(double kbps, const std::vector<double>& sortedKbps);

}  // namespace orvu::CustomQualityLabelGenerator
