#include "tests/support/FpsVideoExtras.hpp"

namespace testsupport {

namespace {

// Field numbers of the metadata table and of the messages in it.
enum TableField : std::uint32_t {
  kPlayerConfigField = 12,
  kCaptionsField = 13,
  kChaptersField = 20
};
enum CaptionField : std::uint32_t { kUrl = 1, kLang = 2, kLabel = 3, kSubtitleName = 6 };
enum ChapterField : std::uint32_t { kChapterTitle = 1, kStartTime = 2, kChapterId = 3 };
enum PlayerConfigField : std::uint32_t { kConfigId = 1, kOptions = 3 };
enum OptionsField : std::uint32_t {
  kPrimaryColor = 1,
  kSpeedOptions = 15,
  kSkipDuration = 16,
  kCollapseInSettings = 33,
  kQualityTrackLabels = 41,
};
// The switches turned on, by field number: time text, play button, progress
// bar, speed, quality and caption controls, full screen, forward, backward,
// Picture in Picture, caption search, replay at the end, the kept speed,
// chapters.
constexpr std::array<std::uint32_t, 14> kSwitchesOn{2,  3,  4,  5,  6,  7,  8,
                                                    10, 11, 17, 18, 19, 29, 38};
// The caption search lives in the settings sheet.
constexpr std::uint64_t kCollapsedCaptionSearch = 3;
// Label kinds: picture height, then tier.
constexpr std::uint64_t kPixelsLabel = 6;
constexpr std::uint64_t kTierLabel = 1;

WireBuilder playerConfig() {
  WireBuilder options;
  options.string(kPrimaryColor, FpsVideoExtras::kPrimaryColor);
  for (auto field : kSwitchesOn) options.varint(field, 1);
  options.packedDoubles(kSpeedOptions, FpsVideoExtras::kSpeeds)
      .varint(kSkipDuration, 10)
      .packedVarints(kCollapseInSettings, {kCollapsedCaptionSearch})
      .message(kQualityTrackLabels, WireBuilder()
                                        .string(1, FpsVideoExtras::kQualityLabelSeparator)
                                        .packedVarints(2, {kPixelsLabel, kTierLabel}));
  return WireBuilder()
      .string(kConfigId, FpsVideoExtras::kPlayerConfigId)
      .message(kOptions, options);
}

}  // namespace

std::string FpsVideoExtras::captionPath(const std::string& videoId, const CaptionTrack& track) {
  return "/v/" + videoId + "/captions/" + track.file;
}

void FpsVideoExtras::addTo(WireBuilder& table, const LoopbackServer& server,
                           const std::string& videoId) {
  for (const auto& track : kCaptionTracks)
    table.message(kCaptionsField, WireBuilder()
                                      .string(kUrl, server.urlString(captionPath(videoId, track)))
                                      .string(kLang, track.lang)
                                      .string(kLabel, track.label)
                                      .string(kSubtitleName, track.name));
  for (const auto& chapter : kChapters)
    table.message(kChaptersField, WireBuilder()
                                      .string(kChapterTitle, chapter.title)
                                      .varint(kStartTime, chapter.startSeconds)
                                      .string(kChapterId, chapter.id));
  table.message(kPlayerConfigField, playerConfig());
}

}  // namespace testsupport
