/*
 * Checks that rewriting an HLS media playlist makes its relative media URIs absolute and collects
 * the key URIs it names. Each playlist test passes its text through one helper, which calls the
 * rewriter with a fixed playlist URL, and then compares the returned text, key list or log lines
 * with exact expected values. Two tests read their playlists from golden files, while the table
 * tests build theirs inline, so that a row shows one rule. The last test calls the URI helpers
 * directly, without a playlist.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvuFramework/Streaming/MediaPlaylistRewriter.hpp"
#include "tests/streaming/GoldenFile.hpp"

using namespace orvu;

namespace {

constexpr const char* playlistUrl = "https://media.example/v/abc/video/720p.m3u8?sig=1";

// Without a second argument the log stays an empty, default-constructed value, so only the
// diagnostics test receives lines.
MediaPlaylistRewriter::Result rewrite(const std::string& text,
                                      PlaylistRewriteInput::DebugLog log = {}) {
  PlaylistRewriteInput input;
  input.playlist = text;
  input.debugLog = std::move(log);
  return MediaPlaylistRewriter::rewriteMediaPlaylist(input, playlistUrl);
}

}  // namespace

TEST(MediaPlaylistGolden, SingleFileStreamIsMadeAbsoluteAndEveryKeyCollected) {
  const auto result = rewrite(goldenFile("media.cmaf.m3u8"));
  EXPECT_EQ(result.text, goldenFile("media.cmaf.expected"));
  // Comparing whole vectors also pins the order of the keys and that none is repeated.
  EXPECT_EQ(result.keyIds, (std::vector<std::string>{"skd://k1", "skd://k2"}));
}

TEST(MediaPlaylistGolden, CrLfInputGivesTheSameLfOutput) {
  // The expected file is the one used for LF input, so line endings must be normalised and not
  // carried through.
  const auto result = rewrite(withCrLf(goldenFile("media.cmaf.m3u8")));
  EXPECT_EQ(result.text, goldenFile("media.cmaf.expected"));
  EXPECT_EQ(result.keyIds, (std::vector<std::string>{"skd://k1", "skd://k2"}));
}

TEST(MediaPlaylist, StreamUriCases) {
  struct Row {
    const char* name;
    std::string text;
    std::string expected;
  };
  // Must stay equal to the directory part of playlistUrl, or the expected texts no longer match.
  const std::string base = "https://media.example/v/abc/video/";
  // Expected texts are exact down to the final newline: input that ends without one must come out
  // without one. The row with data.mp4 guards against plain search and replace. Its map URI a.mp4
  // also occurs inside data.mp4, a.mp4x, the DATERANGE ID and the # line, where replacing the
  // substring would put the base in the middle of a name or change text that must stay.
  const std::vector<Row> rows = {
      {"the URI line after a byte range",
       "#EXTINF:6,\n#EXT-X-BYTERANGE:10@0\nmain.mp4\n#EXT-X-KEY:URI=\"skd://k\"\n",
       "#EXTINF:6,\n#EXT-X-BYTERANGE:10@0\n" + base + "main.mp4\n#EXT-X-KEY:URI=\"skd://k\"\n"},
      {"a byte range on the last line ends the walk",
       "#EXT-X-MAP:URI=\"a.mp4\"\n\n#EXT-X-BYTERANGE:10@0\n",
       "#EXT-X-MAP:URI=\"" + base + "a.mp4\"\n\n#EXT-X-BYTERANGE:10@0\n"},
      {"a tag between the byte range and its URI line is not taken as the URI",
       "#EXT-X-BYTERANGE:10@0\n#EXTINF:6,\nmain.mp4\n#EXT-X-BYTERANGE:10@10\n#EXTINF:6,\nmain.mp4",
       "#EXT-X-BYTERANGE:10@0\n#EXTINF:6,\n" + base + "main.mp4\n#EXT-X-BYTERANGE:10@10\n" +
           "#EXTINF:6,\n" + base + "main.mp4"},
      {"each URI line resolves whole, text inside others is not touched",
       "#EXT-X-MAP:URI=\"a.mp4\"\n#EXTINF:6,\ndata.mp4\na.mp4x\nhttps://cdn/a.mp4\na.mp4\n"
       "#EXT-X-DATERANGE:ID=\"a.mp4\"\n# a.mp4",
       "#EXT-X-MAP:URI=\"" + base + "a.mp4\"\n#EXTINF:6,\n" + base + "data.mp4\n" + base +
           "a.mp4x\nhttps://cdn/a.mp4\n" + base + "a.mp4\n#EXT-X-DATERANGE:ID=\"a.mp4\"\n# a.mp4"},
      {"an absolute map URI stays",
       "#EXT-X-MAP:URI=\"https://cdn/x/main.mp4\"\n#EXT-X-BYTERANGE:1@0\nhttps://cdn/x/main.mp4",
       "#EXT-X-MAP:URI=\"https://cdn/x/main.mp4\"\n#EXT-X-BYTERANGE:1@0\nhttps://cdn/x/main.mp4"},
      {"a map URI with a signed query stays whole", "#EXT-X-MAP:URI=\"init.mp4?sig=a=b\"\n",
       "#EXT-X-MAP:URI=\"" + base + "init.mp4?sig=a=b\"\n"},
      {"a lone CR line is empty", "\r\n#EXT-X-MAP:URI=\"a.mp4\"\r",
       "\n#EXT-X-MAP:URI=\"" + base + "a.mp4\""},
      {"every CR at a line end goes", "#EXT-X-BYTERANGE:1@0\r\r\nm.mp4\r\r\n",
       "#EXT-X-BYTERANGE:1@0\n" + base + "m.mp4\n"},
      {"empty text", "", ""},
  };
  for (const auto& row : rows) {
    // EXPECT_EQ lets the loop go on after a mismatch, so the trace is what tells which row failed.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(rewrite(row.text).text, row.expected);
  }
}

// Playlists of many media files: every relative URI a player fetches is
// resolved against the playlist URL, and every distinct key is collected.
TEST(MediaPlaylist, ForeignShapes) {
  struct Row {
    const char* name;
    std::string text;
    std::string expected;
    std::vector<std::string> keyIds;
  };
  const std::string base = "https://media.example/v/abc/video/";
  const std::string k1 = "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1\"\n";
  // A relative key URI on purpose: it must stay keys/k2.bin both in the text and in the collected
  // list, unlike a relative map or segment URI.
  const std::string k2 = "#EXT-X-KEY:METHOD=AES-128,URI=\"keys/k2.bin\",IV=0x01\n";
  // Keys are expected once each, in order of first appearance: the first row names k1, k2 and k1
  // again and yields two entries. In the low-latency row the part, preload hint and segment URIs
  // become absolute, but the rendition report keeps its relative ../1M/x.m3u8.
  const std::vector<Row> rows = {
      {"segment files with rotating keys; key URIs stay as they are",
       k1 + "#EXTINF:6,\ns/0.ts\n" + k2 + "#EXTINF:6,\ns/1.ts\n" + k1 + "#EXTINF:6,\ns/2.ts\n",
       k1 + "#EXTINF:6,\n" + base + "s/0.ts\n" + k2 + "#EXTINF:6,\n" + base + "s/1.ts\n" + k1 +
           "#EXTINF:6,\n" + base + "s/2.ts\n",
       {"skd://k1", "keys/k2.bin"}},
      {"a map with many segment files, the key after it still collected",
       "#EXT-X-MAP:URI=\"init.mp4\"\n" + k1 + "#EXTINF:6,\nseg1.m4s\n" + k2 +
           "#EXTINF:6,\nseg2.m4s\n",
       "#EXT-X-MAP:URI=\"" + base + "init.mp4\"\n" + k1 + "#EXTINF:6,\n" + base + "seg1.m4s\n" +
           k2 + "#EXTINF:6,\n" + base + "seg2.m4s\n",
       {"skd://k1", "keys/k2.bin"}},
      {"low-latency parts and preload hints",
       "#EXT-X-MAP:URI=\"init.mp4\"\n#EXT-X-PART:DURATION=1,URI=\"p/0.0.m4s\",INDEPENDENT=YES\n"
       "#EXT-X-PART:DURATION=1,URI=\"https://cdn/p/0.1.m4s\"\n#EXTINF:2,\np/0.m4s\n"
       "#EXT-X-PRELOAD-HINT:TYPE=PART,URI=\"p/1.0.m4s\"\n"
       "#EXT-X-RENDITION-REPORT:URI=\"../1M/x.m3u8\",LAST-MSN=1",
       "#EXT-X-MAP:URI=\"" + base + "init.mp4\"\n#EXT-X-PART:DURATION=1,URI=\"" + base +
           "p/0.0.m4s\",INDEPENDENT=YES\n#EXT-X-PART:DURATION=1,URI=\"https://cdn/p/0.1.m4s\"\n"
           "#EXTINF:2,\n" +
           base + "p/0.m4s\n#EXT-X-PRELOAD-HINT:TYPE=PART,URI=\"" + base +
           "p/1.0.m4s\"\n#EXT-X-RENDITION-REPORT:URI=\"../1M/x.m3u8\",LAST-MSN=1",
       {}},
      {"unquoted URI values resolve like quoted ones",
       "#EXT-X-MAP:URI=init.mp4,BYTERANGE=\"720@0\"\n#EXT-X-PART:DURATION=1,URI=p.m4s\n",
       "#EXT-X-MAP:URI=" + base +
           "init.mp4,BYTERANGE=\"720@0\"\n#EXT-X-PART:DURATION=1,URI=" + base + "p.m4s\n",
       {}},
      {"root-relative and scheme-relative URIs",
       "#EXT-X-MAP:URI=\"/init.mp4\"\n#EXTINF:6,\n/s/0.ts\n#EXTINF:6,\n//cdn.example/s/1.ts\n",
       "#EXT-X-MAP:URI=\"https://media.example/init.mp4\"\n#EXTINF:6,\n"
       "https://media.example/s/0.ts\n#EXTINF:6,\nhttps://cdn.example/s/1.ts\n",
       {}},
      {"blank lines and lines that start with white space are left alone",
       "#EXTINF:6,\n   \n\n s.ts\n",
       "#EXTINF:6,\n   \n\n s.ts\n",
       {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = rewrite(row.text);
    EXPECT_EQ(result.text, row.expected);
    EXPECT_EQ(result.keyIds, row.keyIds);
  }
}

// Duplicates are dropped within one call only. If collected keys were remembered between calls,
// the second result would be empty.
TEST(MediaPlaylist, KeysFetchedTwiceAreCollectedTwice) {
  const std::string text = "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1\"\n#EXTINF:6,\na.ts\n";
  auto first = rewrite(text);
  auto second = rewrite(text);
  EXPECT_EQ(first.keyIds, second.keyIds);
  EXPECT_EQ(first.keyIds, std::vector<std::string>{"skd://k1"});
}

TEST(MediaPlaylist, DiagnosticLines) {
  std::vector<std::string> lines;
  // The view is copied into a string of its own, because the text behind it need not outlive the
  // call.
  auto sink = [&lines](std::string_view line) { lines.emplace_back(line); };
  const std::string text = "#EXT-X-KEY:URI=\"skd://k1\"\n#EXT-X-MAP:URI=\"m.mp4\"\n";
  const auto result = rewrite(text, sink);
  // The order matters: original text, key, track URI, updated text. URIs taken from an attribute
  // are logged with their quotes.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "#### CMAF Debug: MEDIA -- Original Media Manifest is " + text,
                       "#### CMAF Debug: MEDIA -- skd Uri Found \"skd://k1\"",
                       "#### CMAF Debug: Stream Track Uri Found \"m.mp4\"",
                       "#### CMAF Debug: MEDIA -- Updated Media Manifest is " + result.text,
                   }));
  // Clearing first makes index 1 the second line of the next run, right after the original
  // manifest.
  lines.clear();
  rewrite("#EXT-X-BYTERANGE:1@0\nseg.mp4\n", sink);
  // A URI line that follows a byte range is logged bare, since it has no quotes to keep.
  EXPECT_EQ(lines.at(1), "#### CMAF Debug: Stream Track Uri Found seg.mp4");
  lines.clear();
  rewrite("#EXTINF:1,\nseg.ts\n", sink);
  // With neither a map nor a byte range this line is logged, although such segment lines are still
  // made absolute, as the rows with s/0.ts show.
  EXPECT_EQ(lines.at(1), "#### CMAF Debug: UH-OH!! Stream Uri Not Found!!");
}

TEST(MediaPlaylist, AbsoluteUriAndSchemeTest) {
  EXPECT_EQ(MediaPlaylistRewriter::absoluteUri("main.mp4", playlistUrl),
            "https://media.example/v/abc/video/main.mp4");
  // Everything up to the last slash of the playlist URL is kept, so a relative one works too; with
  // no slash, as in the next check, nothing is put in front.
  EXPECT_EQ(MediaPlaylistRewriter::absoluteUri("x", "relative/dir/p.m3u8"), "relative/dir/x");
  EXPECT_EQ(MediaPlaylistRewriter::absoluteUri("x", "nothing"), "x");
  EXPECT_TRUE(MediaPlaylistRewriter::isAbsolute("https://a/b"));
  EXPECT_TRUE(MediaPlaylistRewriter::isAbsolute("data:x"));
  // A scheme must come before any slash and start with a letter: here the slash precedes the
  // colon, and 1a:b starts with a digit.
  EXPECT_FALSE(MediaPlaylistRewriter::isAbsolute("a/b:c"));
  EXPECT_FALSE(MediaPlaylistRewriter::isAbsolute("1a:b"));
  EXPECT_FALSE(MediaPlaylistRewriter::isAbsolute("main.mp4"));
}
