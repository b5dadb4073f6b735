/*
 * Checks the playlist text that wraps a single subtitle file. One entry point takes the rewrite
 * input and a caption request URL and must match a golden file; the other takes a duration and the
 * final URL. Both return nullopt when no playlist can be made.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Streaming/SubtitlePlaylist.hpp"
#include "tests/streaming/GoldenFile.hpp"

using namespace orvu;

TEST(SubtitlePlaylist, ByteExactForACaptionRequest) {
  PlaylistRewriteInput input;
  input.duration = 125.7;
  EXPECT_EQ(SubtitlePlaylist::subtitlePlaylist(input, "lumenoSubtitle://cap.example/c/en.vtt?x=1"),
            goldenFile("subtitle.125.7.expected"));
  input.duration.reset();
  EXPECT_EQ(SubtitlePlaylist::subtitlePlaylist(input, "lumenoSubtitle://cap.example/c/en.vtt"),
            std::nullopt);
  // A duration is present again, so the refusal comes from the URL.
  input.duration = 1;
  EXPECT_EQ(SubtitlePlaylist::subtitlePlaylist(input, "no-colon"), std::nullopt);
}

TEST(SubtitlePlaylist, DurationLines) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double duration;
    std::optional<std::string> lines;  // target and segment lines
  };
  // Truncation is toward zero, so -1.5 gives -1, not -2. The upper bound is that of a signed
  // 64-bit integer: 9223372036854774784 is the largest double below 2^63 and still works, while
  // 2^63 itself is refused.
  const std::vector<Row> rows = {
      {125.7, "#EXT-X-TARGETDURATION:125\n#EXTINF:125.700, no desc"},
      // Truncated for one line, rounded for the other.
      {59.9999, "#EXT-X-TARGETDURATION:59\n#EXTINF:60.000, no desc"},
      {0, "#EXT-X-TARGETDURATION:0\n#EXTINF:0.000, no desc"},
      {-1.5, "#EXT-X-TARGETDURATION:-1\n#EXTINF:-1.500, no desc"},
      {9223372036854774784.0,
       "#EXT-X-TARGETDURATION:9223372036854774784\n#EXTINF:9223372036854774784.000, no desc"},
      {9223372036854775808.0, std::nullopt},
      {inf, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.duration);
    auto text = SubtitlePlaylist::makeSubtitlePlaylist(row.duration, "https://c/x.vtt");
    if (!row.lines) {
      EXPECT_EQ(text, std::nullopt);
      continue;
    }
    ASSERT_TRUE(text);
    // One contiguous search string pins the order of these lines and that nothing stands between
    // them.
    EXPECT_NE(text->find("#EXT-X-ALLOW-CACHE:NO\n" + *row.lines + "\nhttps://c/x.vtt\n"),
              std::string::npos)
        << *text;
  }
  // A URL that would add lines is refused.
  EXPECT_EQ(SubtitlePlaylist::makeSubtitlePlaylist(1, "https://c/x.vtt\n#EXT-X-ENDLIST"),
            std::nullopt);
}
