#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Streaming/MainPlaylistRewriter.hpp"
#include "OrvuFramework/Streaming/MediaPlaylistRewriter.hpp"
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
  };
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(fixture.expected);
    const std::string text = goldenFile(fixture.input);
    std::vector<std::string> keyIds;
    EXPECT_EQ(rewrite(fixture, text, keyIds), goldenFile(fixture.expected));
    EXPECT_EQ(keyIds, fixture.keyIds);
    // CR LF line ends give the same result.
    std::vector<std::string> crLfKeyIds;
    EXPECT_EQ(rewrite(fixture, withCrLf(text), crLfKeyIds), goldenFile(fixture.expected));
    EXPECT_EQ(crLfKeyIds, fixture.keyIds);
  }
}
