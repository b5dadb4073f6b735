#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tests/support/LoopbackServer.hpp"
#include "tests/support/WireBuilder.hpp"

namespace testsupport {

// What the fps video of the service carries beside its stream, all inside its
// 18 s: chapters, two caption tracks with their WebVTT files, and the player
// configuration its screen follows. The configuration shows the speed, quality
// and caption controls and Picture in Picture, offers five speeds and keeps
// the chosen one across sessions; it leaves off what would change playback without a screen (local
// auto-resume, the kept quality and caption language) and collapses nothing.
struct FpsVideoExtras {
  struct CaptionTrack {
    const char* lang;
    const char* label;
    const char* name;
    const char* file;  // under "/v/<video>/captions/"
    const char* webVtt;
  };
  static constexpr std::array<CaptionTrack, 2> kCaptionTracks{{
      {"en", "English", "English", "en.vtt",
       "WEBVTT\n\n"
       "00:00:01.000 --> 00:00:04.000\nHello from the service.\n\n"
       "00:00:05.000 --> 00:00:08.500\nEvery key comes with its licence.\n\n"
       "00:00:09.000 --> 00:00:12.000\nThe watermark keeps moving.\n\n"
       "00:00:13.000 --> 00:00:17.000\nThat was eighteen seconds.\n"},
      {"fr", "Français", "French", "fr.vtt",
       "WEBVTT\n\n"
       "00:00:01.000 --> 00:00:04.000\nBonjour du service.\n\n"
       "00:00:05.000 --> 00:00:08.500\nChaque clé vient avec sa licence.\n\n"
       "00:00:09.000 --> 00:00:12.000\nLe filigrane ne cesse de bouger.\n\n"
       "00:00:13.000 --> 00:00:17.000\nC'était dix-huit secondes.\n"},
  }};

  struct Chapter {
    const char* id;
    const char* title;
    std::uint32_t startSeconds;
  };
  static constexpr std::array<Chapter, 3> kChapters{{
      {"chapter-1", "Opening", 0},
      {"chapter-2", "The licence", 6},
      {"chapter-3", "Closing", 12},
  }};

  static constexpr const char* kPlayerConfigId = "demo-player";
  static constexpr std::array<double, 5> kSpeeds{0.75, 1.0, 1.25, 1.5, 2.0};
  // "#" and the hexadecimal digits of the theme colour.
  static constexpr const char* kPrimaryColor = "#FFB400";
  // Quality labels: the picture height, then the tier, joined by this one
  // character with a space on each side ("360p • LQ").
  static constexpr const char* kQualityLabelSeparator = "•";

  // The path of `track`'s file for `videoId`.
  static std::string captionPath(const std::string& videoId, const CaptionTrack& track);
  // Adds the chapters, the caption tracks (their files on `server`) and the
  // player configuration to the metadata table of `videoId`.
  static void addTo(WireBuilder& table, const LoopbackServer& server, const std::string& videoId);
};

}  // namespace testsupport
