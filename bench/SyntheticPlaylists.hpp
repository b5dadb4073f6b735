/*
 * Builds playlist text and caption lists from counts and a layout flag alone, so equal arguments
 * give equal bytes and runs can be compared. master() and media() each return a whole HLS
 * playlist, and writeFixtures() saves their output beside what the caller's two rewrite functions
 * make of it.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "OrvuFramework/Core/ClosedCaption.hpp"

// Synthetic playlists shaped like a CDN's: signed relative URIs, audio
// renditions, an I-frame variant; media playlists as one CMAF file with byte
// ranges or as one file per segment.
namespace synthetic {

inline constexpr const char* manifestUrl = "https://media.example/v/abc/master.m3u8?token=xyz";
inline constexpr const char* mediaUrl = "https://media.example/v/abc/video/720p.m3u8?sig=1";

// The unsigned long long factor makes the product at least 64 bits wide. Each variant gets its own
// value: 300000 for variant 0, 320000 for variant 2.
inline std::uint64_t averageBandwidth(int variant) {
  return 300000 + 10000ull * variant;
}

inline std::string master(int variants) {
  std::string text =
      "#EXTM3U\n#EXT-X-VERSION:6\n#EXT-X-INDEPENDENT-SEGMENTS\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES,"
      "AUTOSELECT=YES,CHANNELS=\"2\",URI=\"audio/en.m3u8?sig=a1b2c3\"\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Deutsch\",LANGUAGE=\"de\",DEFAULT=NO,"
      "AUTOSELECT=YES,CHANNELS=\"2\",URI=\"audio/de.m3u8?sig=d4e5f6\"\n";
  for (int i = 0; i < variants; ++i) {
    // The peak stays 50000 above the average: variant 2 is written with 370000 and 320000.
    const auto average = averageBandwidth(i);
    text += "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(average + 50000) +
            ",AVERAGE-BANDWIDTH=" + std::to_string(average) +
            ",CODECS=\"avc1.4d401f,mp4a.40.2\",RESOLUTION=1280x720,FRAME-RATE=29.970,"
            "AUDIO=\"aud\"\nvideo/" +
            std::to_string(i) + "/index.m3u8?sig=0123456789abcdef&exp=1700000000\n";
  }
  // Written once whatever the count, so master(0) still has the audio renditions and this entry.
  text += "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=90000,CODECS=\"avc1.4d401f\",URI=\"iframe.m3u8\"\n";
  return text;
}

inline std::string media(int segments, bool singleFile) {
  std::string text =
      "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:0\n"
      "#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1?kid=0a1b\","
      "KEYFORMAT=\"com.apple.streamingkeydelivery\",KEYFORMATVERSIONS=\"1\"\n";
  if (singleFile) text += "#EXT-X-MAP:URI=\"main.mp4\",BYTERANGE=\"720@0\"\n";
  // The first range starts right after the 720 bytes of the map, and each later one where the one
  // before ended. Lengths repeat every seven segments, from 400000 to 406000, so the first two are
  // 400000@720 and 401000@400720. With one file per segment the offset plays no part.
  long offset = 720;
  for (int i = 0; i < segments; ++i) {
    text += "#EXTINF:6.000,\n";
    if (singleFile) {
      const long length = 400000 + (i % 7) * 1000;
      text += "#EXT-X-BYTERANGE:" + std::to_string(length) + "@" + std::to_string(offset) +
              "\nmain.mp4\n";
      offset += length;
    } else {
      text += "seg/" + std::to_string(i) + ".m4s\n";
    }
  }
  text += "#EXT-X-ENDLIST\n";
  return text;
}

inline std::vector<std::shared_ptr<orvu::ClosedCaption>> captions(int count) {
  std::vector<std::shared_ptr<orvu::ClosedCaption>> list;
  for (int i = 0; i < count; ++i) {
    std::string lang = "l";
    lang += std::to_string(i);
    std::string label = "Language ";
    label += std::to_string(i);
    std::string url = "https://cap.example/c/";
    url += lang;
    url += ".vtt?sig=1";
    // Exactly one caption has the first flag true when `count` is at least 1: for 5 it is index 2.
    // `lang` is passed as it is, while the two other strings are moved.
    list.push_back(std::make_shared<orvu::ClosedCaption>(std::move(url), lang, std::move(label),
                                                         std::nullopt, i == count / 2, false));
  }
  return list;
}

// With ORVU_BENCH_FIXTURES_OUT set, the playlists the benchmarks use are
// written there too, so other parsers can be timed on the same bytes, each
// with what the library makes of it beside it (<name>.rewritten), and the
// URLs they are read from (urls.json).
template <typename RewriteMaster, typename RewriteMedia>
void writeFixtures(const std::vector<int>& variantCounts, const std::vector<int>& segmentCounts,
                   RewriteMaster rewriteMaster, RewriteMedia rewriteMedia) {
  const char* dir = std::getenv("ORVU_BENCH_FIXTURES_OUT");
  // An empty value counts as unset, and nothing is created.
  if (!dir || !*dir) return;
  std::filesystem::create_directories(dir);
  auto write = [dir](const std::string& name, const std::string& text) {
    // The temporary stream is closed at the end of this statement, before the next file is begun.
    std::ofstream(std::filesystem::path(dir) / name, std::ios::binary) << text;
  };
  auto writeBoth = [&write](const std::string& name, const std::string& text, auto rewrite) {
    write(name, text);
    write(name + ".rewritten", rewrite(text));
  };
  for (int n : variantCounts)
    writeBoth("master-" + std::to_string(n) + ".m3u8", master(n), rewriteMaster);
  for (int n : segmentCounts) {
    writeBoth("media-cmaf-" + std::to_string(n) + ".m3u8", media(n, true), rewriteMedia);
    writeBoth("media-files-" + std::to_string(n) + ".m3u8", media(n, false), rewriteMedia);
  }
  // Joined without escaping, which holds as long as neither URL has a quote or a backslash.
  write("urls.json", std::string("{\"manifestUrl\": \"") + manifestUrl + "\", \"mediaUrl\": \"" +
                         mediaUrl + "\"}\n");
}

}  // namespace synthetic
