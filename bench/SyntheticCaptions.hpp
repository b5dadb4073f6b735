#pragma once

// Deterministic caption files for the caption benchmarks and their peers:
// SubRip numbered from 1 and WebVTT with a header, no ids, hours in every
// stamp and no cue settings; one- and two-line texts; ASCII or Unicode words.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace synthetic {

enum class Format { srt, vtt };

inline std::string stamp(std::int64_t ms, char mark) {
  char out[32];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d%c%03d", static_cast<int>(ms / 3600000 % 100),
                static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), mark,
                static_cast<int>(ms % 1000));
  return out;
}

// The text of cue `i` (0-based): one or two lines.
inline std::string cueText(int i, bool unicode) {
  static const std::vector<std::string> ascii = {"the",  "quick", "brown", "fox",   "jumps",
                                                 "over", "lazy",  "dog",   "river", "line"};
  static const std::vector<std::string> other = {"été",    "Ünïcode", "данные", "日本語", "naïve",
                                                 "Straße", "ça",      "über",   "mañana", "line"};
  const auto& words = unicode ? other : ascii;
  std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u + 12345u;
  std::string text;
  const int lines = (i % 3 == 0) ? 2 : 1;
  for (int line = 0; line < lines; ++line) {
    if (line) text += '\n';
    for (int w = 0; w < 5; ++w) {
      x = x * 1664525u + 1013904223u;
      if (w) text += ' ';
      text += words[(x >> 16) % words.size()];
    }
  }
  if (i % 997 == 0) text += " quartz";  // a rare word
  return text;
}

inline std::string file(Format format, int cues, bool unicode) {
  std::string out = format == Format::vtt ? "WEBVTT\n\n" : "";
  const char mark = format == Format::vtt ? '.' : ',';
  for (int i = 0; i < cues; ++i) {
    const std::int64_t start = static_cast<std::int64_t>(i) * 1500;
    if (format == Format::srt) out += std::to_string(i + 1) + "\n";
    out += stamp(start, mark) + " --> " + stamp(start + 1200, mark) + "\n";
    out += cueText(i, unicode) + "\n\n";
  }
  return out;
}

}  // namespace synthetic
