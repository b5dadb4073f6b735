/*
 * Labels are built one kind at a time: all qualities get their text for that kind together,
 * because tiers and distinct rounding depend on the whole list, and the texts are then appended to
 * the labels already held. Lists run parallel to the qualities, so position i means the same
 * quality throughout. Without any kinds, a bitrate and size label replaces whatever was there. The
 * quality pointers are dereferenced unchecked and must not be null.
 */
#include "OrvuFramework/UIPlayer/CustomQualityLabelGenerator.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "OrvuFramework/Core/GraphemeClusters.hpp"
#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Core/Utilities.hpp"
#include "Platform/Foundation/ByteCountFormatter.hpp"

namespace orvu::CustomQualityLabelGenerator {
namespace {

using Quality = OrvuAsset::VideoQuality;

// Every number below is formatted and read without the process locale.
std::string fixedText(double value, int decimals) {
  // The largest double has 309 digits before the point, so 400 characters also hold a sign, the
  // point and the at most 16 decimals asked for here.
  char text[400];
  const auto written =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return written.ec == std::errc() ? std::string(text, written.ptr) : std::string();
}

// The value truncated toward zero, saturated to 64 bits; not a number is 0.
std::int64_t saturatedInt64(double value) {
  // 2^63 is exact as a double while the largest int64 is not, hence >= above and < below: -2^63
  // itself still fits. Casting a value outside the range would be undefined behaviour.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (std::isnan(value)) return 0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

double finiteOrZero(double value) {
  return std::isfinite(value) ? value : 0;
}

double kbpsOf(const Quality& quality) {
  return static_cast<double>(quality.bitrate()) / 1024;
}

// Significant digits of the shortest decimal text of |value|, with at most
// 16 fraction digits: 858.3 counts 4, 1953.125 counts 7, 2000 counts 1.
std::size_t significantDigits(double value) {
  // A count of 0 keeps the loop in distinctRounded from running, so one zero or non-finite value
  // leaves its whole list unrounded.
  if (value == 0 || !std::isfinite(value)) return 0;
  char buffer[400];
  auto written =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
  std::string text(buffer, written.ptr);
  const std::size_t dot = text.find('.');
  if (dot != std::string::npos && text.size() - dot - 1 > 16)
    text = fixedText(std::fabs(value), 16);
  // Without the point, zeros at both ends can be cut in one step: 858.3 becomes 8583 and counts 4,
  // 0.05 becomes 005 and counts 1.
  std::erase(text, '.');
  const std::size_t first = text.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  return text.find_last_not_of('0') - first + 1;
}

// Megabytes per hour at the bitrate, kept to one decimal.
double megabytesPerHour(std::uint64_t bitrate) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Saturates instead of wrapping around for huge bitrates.
  const std::uint64_t perMinute = bitrate > kMax / 60 ? kMax : bitrate * 60;
  // Bits per minute become kilobytes per minute, then per hour, then megabytes: 2000000 bit/s
  // gives 120000000, 14648.4375, 878906.25 and at last about 858.307, kept as 858.3.
  const double megabytes = static_cast<double>(perMinute) / 8192 * 60 / 1024;
  const std::string text = fixedText(megabytes, 1);
  // Reading the text back gives the double nearest to the decimal, so significantDigits sees 4
  // digits and not a long binary tail.
  double kept = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), kept).ec != std::errc()) return 0;
  return kept;
}

// The unit changes at 1024 MB, and a decimal is shown unless the number in that unit is whole: 900
// gives "900 MB/hr", 1536 gives "1.5 GB/hr" and 2000 gives "2.0 GB/hr".
std::string perHourText(double megabytes) {
  const bool gigabytes = megabytes >= 1024;
  const double number = gigabytes ? megabytes / 1024 : megabytes;
  const bool whole = std::isfinite(number) && std::fmod(number, 1) == 0;
  return fixedText(number, whole ? 0 : 1) + (gigabytes ? " GB/hr" : " MB/hr");
}

// A missing height counts as 0 and so gives "SD". For example, 720 is "HD", 1080 "FHD", 1440 "2K"
// and 2160 "4K".
std::string heightClass(std::optional<std::int64_t> height) {
  const std::int64_t h = height.value_or(0);
  if (h < 701) return "SD";
  if (h < 1080) return "HD";
  if (h < 1301) return "FHD";
  if (h < 1901) return "2K";
  return "4K";
}

struct TierWords {
  const char* highest;
  const char* lowest;
  const char* middle;
};

// Exact comparison works because kbps comes from the same computed values as the list. The highest
// is tested first, so a single quality gets the highest word.
std::string tierText(double kbps, const std::vector<double>& sortedKbps, const TierWords& words) {
  const std::size_t n = sortedKbps.size();
  if (n > 0 && kbps == sortedKbps.back()) return words.highest;
  if (n > 0 && kbps == sortedKbps.front()) return words.lowest;
  if (n == 3) return words.middle;
  if (n > 2) {
    const auto begin = sortedKbps.begin() + 1;
    const auto end = sortedKbps.end() - 1;
    const auto found = std::find(begin, end, kbps);
    // Numbers count upward from the lowest middle value: in 500, 1000, 2000, 4000 the value 2000
    // is at offset 1 and gets number 2. Equal bitrates share the first one's number.
    if (found != end) return std::string(words.middle) + " " + std::to_string(found - begin + 1);
  }
  return words.middle;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

template <typename PerQuality>
std::vector<std::string> textsOf(const Qualities& qualities, PerQuality perQuality) {
  std::vector<std::string> texts;
  texts.reserve(qualities.size());
  for (std::size_t i = 0; i < qualities.size(); ++i) texts.push_back(perQuality(i, *qualities[i]));
  return texts;
}

// One text per quality for a known kind; none for "MB" below one second.
std::optional<std::vector<std::string>> textsFor(Meta_QualityLabels kind,
                                                 const Qualities& qualities, double wholeSeconds) {
  std::vector<double> kbpsList;
  for (const auto& quality : qualities) kbpsList.push_back(kbpsOf(*quality));
  // Only the copy is sorted; kbpsList must stay in quality order because it is read by index.
  std::vector<double> sortedKbps = kbpsList;
  std::sort(sortedKbps.begin(), sortedKbps.end());

  switch (kind) {
    using enum Meta_QualityLabels;
    case mb:
      if (wholeSeconds == 0) return std::nullopt;
      return textsOf(qualities, [&](std::size_t, const Quality& q) {
        // 2000000 bit/s for 600 seconds is 150000000 bytes, about 143.05, so the text is "143 MB".
        const double megabytes = static_cast<double>(q.bitrate()) * wholeSeconds / 8 / 1024 / 1024;
        std::string text = std::to_string(saturatedInt64(std::round(megabytes))) + " MB";
        LogOutput::writeLine(text);
        return text;
      });
    case standardHq:
      return textsOf(qualities, [&](std::size_t i, const Quality&) {
        return tierLabel(kbpsList[i], sortedKbps);
      });
    case standardHd:
      return textsOf(qualities,
                     [](std::size_t, const Quality& q) { return heightClass(q.size().height); });
    case roundedKbps: {
      const std::vector<double> rounded = distinctRounded(kbpsList);
      return textsOf(qualities, [&](std::size_t i, const Quality&) {
        // When distinctRounded returns its input unchanged, the fraction is cut off here, not
        // rounded.
        return std::to_string(saturatedInt64(rounded[i])) + " kbps";
      });
    }
    case kbps:
      return textsOf(qualities, [&](std::size_t i, const Quality&) {
        return std::to_string(saturatedInt64(std::round(kbpsList[i]))) + " kbps";
      });
    case gbPerHour: {
      std::vector<double> perHour;
      for (const auto& quality : qualities) perHour.push_back(megabytesPerHour(quality->bitrate()));
      // Rounding happens on megabytes, before perHourText picks the unit; a lone 858.3 becomes
      // 860.
      const std::vector<double> rounded = distinctRounded(perHour);
      return textsOf(qualities,
                     [&](std::size_t i, const Quality&) { return perHourText(rounded[i]); });
    }
    case pixels:
      return textsOf(qualities, [](std::size_t, const Quality& q) {
        return std::to_string(q.size().height.value_or(0)) + "p";
      });
    case dimension:
      return textsOf(qualities, [](std::size_t, const Quality& q) {
        return std::to_string(q.size().width.value_or(0)) + "x" +
               std::to_string(q.size().height.value_or(0));
      });
    case natural:
      return textsOf(qualities, [&](std::size_t i, const Quality&) {
        return naturalLabel(kbpsList[i], sortedKbps);
      });
  }
  return std::nullopt;  // a kind this build does not know
}

}  // namespace

void generateLabels(const Qualities& qualities,
                    const std::optional<Meta_QualityTrackLabels>& trackLabels, double duration) {
  if (!trackLabels || trackLabels->label.empty()) {
    defaultLabels(qualities, duration);
    return;
  }
  // Cutting to whole seconds once makes 0.9 count as 0, which is the value that skips "MB".
  const double wholeSeconds = std::trunc(finiteOrZero(duration));
  for (const Meta_QualityLabels kind : trackLabels->label) {
    if (auto texts = textsFor(kind, qualities, wholeSeconds)) {
      apply(*texts, qualities, trackLabels->separator);
    }
  }
}

void defaultLabels(const Qualities& qualities, double duration) {
  const double seconds = finiteOrZero(duration);
  for (const auto& quality : qualities) {
    // A duration of 0 still gives a label, with a size of zero bytes.
    const std::int64_t bytes =
        saturatedInt64(static_cast<double>(quality->bitrate()) / 8 * seconds);
    // The integer division truncates: 1500000 bit/s shows 1464 here, while the kbps kind rounds
    // 1464.84 to 1465.
    quality->setLabel(std::to_string(quality->bitrate() / 1024) + " kbps \u2022 " +
                      platform::ByteCountFormatter::string(
                          bytes, platform::ByteCountFormatter::CountStyle::file));
  }
}

void apply(const std::vector<std::string>& texts, const Qualities& qualities,
           const std::string& separator) {
  if (texts.size() != qualities.size()) return;
  // Counts visible characters, not bytes, so a bullet of three UTF-8 bytes is still one separator.
  const std::vector<std::string_view> characters = graphemeClusters(separator);
  for (std::size_t i = 0; i < qualities.size(); ++i) {
    const std::string& text = texts[i];
    const std::string current = qualities[i]->label().value_or("");
    std::string label;
    if (characters.size() == 1) {
      // The first text stands alone; later ones follow the separator, as in "HD • 143 MB".
      label = current.empty() ? text : current + " " + separator + " " + text;
    } else if (characters.size() == 2) {
      // Two characters act as an opening and a closing mark: "[]" turns "HD" into "HD[143 MB]".
      // Trimming removes outer blanks when a mark is itself a space.
      label = trimmed(current + std::string(characters.front()) + text +
                      std::string(characters.back()));
    } else {
      // Any other length, an empty separator included, falls back to parentheses.
      label = trimmed(current + "(" + text + ")");
    }
    qualities[i]->setLabel(std::move(label));
  }
}

std::vector<double> distinctRounded(const std::vector<double>& values) {
  if (values.empty()) return values;
  std::size_t fewest = std::numeric_limits<std::size_t>::max();
  // The value with the fewest digits limits the search: with 2000 in the list the limit is 1 and
  // nothing is rounded.
  for (const double value : values) fewest = std::min(fewest, significantDigits(value));
  for (std::size_t digits = 2; digits <= fewest; ++digits) {
    std::vector<double> rounded;
    rounded.reserve(values.size());
    for (const double value : values) {
      rounded.push_back(roundToSignificantDigits(value, static_cast<int>(digits)));
    }
    std::vector<double> sorted = rounded;
    std::sort(sorted.begin(), sorted.end());
    // Sorting a copy puts equal values side by side, while the result keeps the input order. For
    // 1953.125, 1984.5 and 976.5625, two digits give 2000 twice, and three give 1950, 1980 and
    // 977, which are returned. Equal inputs never become distinct.
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return rounded;
  }
  return values;
}

std::string tierLabel(double kbps, const std::vector<double>& sortedKbps) {
  return tierText(kbps, sortedKbps, {"HQ", "LQ", "SD"});
}

std::string naturalLabel(double kbps, const std::vector<double>& sortedKbps) {
  return tierText(kbps, sortedKbps, {"High", "Low", "Medium"});
}

}  // namespace orvu::CustomQualityLabelGenerator
