#pragma once

#include <array>
#include <string>

namespace testsupport {

// The catalogue video whose playlists take the shapes other servers write:
// audio carried in the variants (a rendition without URI), in-stream closed
// captions, a subtitle group of its own with a WebVTT rendition, an I-frame
// variant, a comment, a blank line and an indented URI line between the first
// variant and its URI, and per-variant media playlists of several AES-128
// segments each, all named by relative URIs. Its key URL carries the marker host, so the
// library answers it as for the cbcsi video.
struct RealWorldVideo {
  static constexpr const char* kId = "real-world-demo";
  static constexpr const char* kKeyId = "real-world-k1";
  static constexpr const char* kContentId = "real-world-content-1";
  static constexpr int kSegments = 6;
  static constexpr int kSegmentSeconds = 4;
  static constexpr int kDurationSeconds = kSegments * kSegmentSeconds;
  // Variant names, the first one first in the master playlist.
  static constexpr std::array<const char*, 2> kVariants{"360p", "720p"};

  // Paths on the service.
  static std::string masterPath();
  static std::string mediaPath(const std::string& variant);
  static std::string segmentPath(const std::string& variant, int index);
  static std::string iFramePath();
  static std::string subtitlePath();
  static std::string webVttPath();

  // The texts the service answers them with.
  static std::string master();
  static std::string media(const std::string& variant, const std::string& keyLine);
  static std::string iFrames(const std::string& keyLine);
  static std::string subtitles();
  static std::string webVtt();
};

}  // namespace testsupport
