#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvuFramework/Streaming/MainPlaylistRewriter.hpp"
#include "OrvuFramework/Streaming/MediaPlaylistRewriter.hpp"
#include "Platform/AVFoundation/HLSPlaylist.hpp"
#include "tests/streaming/GoldenFile.hpp"

using namespace orvu;

// Playlists shaped as other servers write them, each rewritten as a whole
// and compared with its expected file.
namespace {

struct Fixture {
  const char* input = nullptr;
  const char* expected = nullptr;
  // Master playlists: the active quality and whether the asset has captions.
  std::optional<std::uint64_t> bitrate = std::nullopt;
  bool captions = false;
  // Media playlists: the keys collected.
  std::vector<std::string> keyIds = {};
};

bool isMaster(const Fixture& fixture) {
  return std::string(fixture.input).starts_with("master.");
}

std::string rewrite(const Fixture& fixture, const std::string& text,
                    std::vector<std::string>& keyIds) {
  PlaylistRewriteInput input;
  input.playlist = text;
  if (!isMaster(fixture)) {
    auto result = MediaPlaylistRewriter::rewriteMediaPlaylist(
        input, "https://media.example/v/abc/video/720p/index.m3u8?sig=1");
    keyIds = std::move(result.keyIds);
    return std::move(result.text);
  }
  input.manifestUrl = "https://media.example/v/abc/master.m3u8?token=xyz";
  input.deviceLanguageCode = "en";
  if (fixture.bitrate)
    input.activeQuality = PlaylistRewriteInput::ActiveQuality{"u", *fixture.bitrate};
  if (fixture.captions) {
    input.captions = {std::make_shared<ClosedCaption>(
        "https://cap.example/c/en.vtt", "en", "English", std::nullopt, std::nullopt, false)};
    input.isCaptionEnabled = true;
  }
  return MainPlaylistRewriter::rewriteMainPlaylist(input).text;
}

bool isAbsolute(const std::string& uri) {
  return uri.find("://") != std::string::npos;
}

std::size_t variantTagCount(std::string_view text) {
  std::size_t count = 0;
  for (std::string_view line : platform::hls::lines(text))
    if (line.starts_with("#EXT-X-STREAM-INF:")) ++count;
  return count;
}

// The rewritten text still reads as a playlist of the same kind: every
// variant keeps its URI line, every group a variant names has its
// renditions, no segment goes missing, and every URI the player fetches is
// absolute.
void expectStillParses(const Fixture& fixture, const std::string& input,
                       const std::string& output) {
  if (!isMaster(fixture)) {
    const auto before = platform::hls::parseMedia(input);
    const auto after = platform::hls::parseMedia(output);
    ASSERT_TRUE(before);
    ASSERT_TRUE(after) << "the rewritten media playlist does not parse";
    EXPECT_EQ(after->segments.size(), before->segments.size());
    for (const auto& segment : after->segments) EXPECT_TRUE(isAbsolute(segment.uri)) << segment.uri;
    EXPECT_TRUE(!after->map || isAbsolute(after->map->uri)) << after->map->uri;
    return;
  }
  const auto master = platform::hls::parseMaster(output);
  ASSERT_TRUE(master) << "the rewritten master playlist does not parse";
  EXPECT_EQ(master->variants.size(), variantTagCount(output)) << "a variant lost its URI line";
  for (const auto& rendition : master->renditions)
    EXPECT_TRUE(isAbsolute(rendition.uri.value_or("://"))) << *rendition.uri;
  for (const auto& variant : master->variants) {
    EXPECT_TRUE(isAbsolute(variant.uri)) << variant.uri;
    for (const char* type : {"AUDIO", "VIDEO", "SUBTITLES", "CLOSED-CAPTIONS"}) {
      const auto group = variant.attributes.find(type);
      if (group == variant.attributes.end() || group->second == "NONE") continue;
      bool present = false;
      for (const auto& rendition : master->renditions)
        present = present || (rendition.type == type && rendition.groupId == group->second);
      EXPECT_TRUE(present) << type << " group " << group->second << " has no rendition";
    }
  }
}

}  // namespace

TEST(RewriteFixtures, Table) {
  const std::vector<Fixture> fixtures = {
      // In-stream captions, audio in the variant, video angles, an existing
      // subtitle group, I-frame and image variants, session data and keys,
      // steering, comments and blank lines, root- and scheme-relative URIs.
      {.input = "master.realworld.m3u8", .expected = "master.realworld.all.expected"},
      {.input = "master.realworld.m3u8",
       .expected = "master.realworld.active-captions.expected",
       .bitrate = 2300000,
       .captions = true},
      // Segment files with rotating AES-128 and SAMPLE-AES keys, an ad break.
      {.input = "media.ts-keys.m3u8",
       .expected = "media.ts-keys.expected",
       .keyIds = {"https://keys.example/k/0", "https://keys.example/k/1", "skd://k2"}},
      // Low-latency parts and a preload hint after an initialisation section.
      {.input = "media.llhls.m3u8",
       .expected = "media.llhls.expected",
       .keyIds = {"skd://live-k1"}},
      // Two initialisation sections, segment files and byte ranges.
      {.input = "media.fmp4.m3u8",
       .expected = "media.fmp4.expected",
       .keyIds = {"skd://k1", "skd://k2"}},
      {.input = "media.segments.m3u8",
       .expected = "media.segments.expected",
       .keyIds = {"skd://k1?kid=a1&sig=b2", "skd://k2"}},
      // Subtitle and caption renditions naming their files (no extension, .ttml):
      // kept with absolute URIs, except subtitles the library's group replaces.
      {.input = "master.rendition-files.m3u8", .expected = "master.rendition-files.all.expected"},
      {.input = "master.rendition-files.m3u8",
       .expected = "master.rendition-files.active-captions.expected",
       .bitrate = 2000000,
       .captions = true},
      // Variant playlists not named *.m3u8 (.m3u, upper case, none).
      {.input = "master.variant-files.m3u8", .expected = "master.variant-files.all.expected"},
      {.input = "master.variant-files.m3u8",
       .expected = "master.variant-files.active-captions.expected",
       .bitrate = 311111,
       .captions = true},
      // Tags and comments indented, one after a variant whose URI line is empty.
      {.input = "master.indented-tags.m3u8", .expected = "master.indented-tags.all.expected"},
      {.input = "master.indented-tags.m3u8",
       .expected = "master.indented-tags.active-captions.expected",
       .bitrate = 2000000,
       .captions = true},
      // A media playlist opening with a UTF-8 byte-order mark.
      {.input = "media.byte-order-mark.m3u8",
       .expected = "media.byte-order-mark.expected",
       .keyIds = {"https://keys.example/k/0"}},
  };
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(fixture.expected);
    const std::string text = goldenFile(fixture.input);
    std::vector<std::string> keyIds;
    const std::string output = rewrite(fixture, text, keyIds);
    EXPECT_EQ(output, goldenFile(fixture.expected));
    EXPECT_EQ(keyIds, fixture.keyIds);
    expectStillParses(fixture, text, output);
    // CR LF line ends give the same result.
    std::vector<std::string> crLfKeyIds;
    EXPECT_EQ(rewrite(fixture, withCrLf(text), crLfKeyIds), goldenFile(fixture.expected));
    EXPECT_EQ(crLfKeyIds, fixture.keyIds);
  }
}
