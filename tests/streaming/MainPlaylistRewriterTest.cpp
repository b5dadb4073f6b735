/*
 * Rewrites small master playlists and compares the result byte for byte with the expected text. A
 * PlaylistRewriteInput carries the playlist, the manifest URL, the active quality and the caption
 * settings; MainPlaylistRewriter::rewriteMainPlaylist returns the new text, the number of variants
 * kept and one selection flag per caption. The golden tests compare complete files, while the
 * tables go through expectRewrites, which also recounts the variants with a separate line reader.
 * The remaining tests call the URI, rendition and caption-choice steps directly and check the
 * debug lines. Each test builds its own input, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvuFramework/Streaming/MainPlaylistRewriter.hpp"
#include "Platform/AVFoundation/MasterPlaylistLines.hpp"
#include "tests/streaming/GoldenFile.hpp"

using namespace orvu;

namespace {

// Resolved relative paths in the expected texts start with this URL up to and including its last
// path slash. The token query is there to show that it does not carry over to them.
constexpr const char* manifestUrl = "https://media.example/v/abc/master.m3u8?token=xyz";

// An omitted label, name or default flag is nullopt, not empty or false. Label and name have the
// same type, so swapping them compiles but changes which text becomes the rendition's NAME.
std::shared_ptr<ClosedCaption> caption(std::optional<std::string> url,
                                       std::optional<std::string> lang,
                                       std::optional<std::string> label = std::nullopt,
                                       std::optional<std::string> name = std::nullopt,
                                       std::optional<bool> isDefault = std::nullopt,
                                       bool selected = false) {
  return std::make_shared<ClosedCaption>(std::move(url), std::move(lang), std::move(label),
                                         std::move(name), isDefault, selected);
}

// The captions of the worked example: English by label and default, French by name.
std::vector<std::shared_ptr<ClosedCaption>> exampleCaptions() {
  return {caption("https://cap.example/c/en.vtt?x=1", "en", "English", std::nullopt, true),
          caption("https://cap.example/c/fr.vtt", "fr", std::nullopt, "Français")};
}

PlaylistRewriteInput inputFor(const std::string& playlist) {
  PlaylistRewriteInput input;
  input.manifestUrl = manifestUrl;
  input.playlist = playlist;
  // Matches neither of the example captions (en and fr), so a selection in the golden tests has to
  // come from the default flag or the conserved language, not from the device.
  input.deviceLanguageCode = "de";
  return input;
}

// One master playlist rewritten with an optional active bitrate and, when
// `captions`, one English caption, against `manifest` (none: no manifest URL).
struct RewriteRow {
  const char* name;
  std::string playlist;
  // Compared with each variant's bandwidth. nullopt leaves activeQuality unset, and then a variant
  // stays whenever its URI line can be resolved.
  std::optional<std::uint64_t> bitrate;
  std::string expected;
  bool captions = false;
  std::optional<std::string> manifest = manifestUrl;
};

// The variants a player finds in `text`: those it reads with a URI line.
std::size_t variantsWithUriLine(std::string_view text) {
  std::size_t found = 0;
  platform::hls::MasterPlaylistLines lines(text);
  // Reads the rewritten text afresh instead of relying on the rewriter's count, so variantsKept is
  // checked independently. The comparison below adds 1 or 0.
  while (auto line = lines.next()) {
    found += line->role == platform::hls::MasterPlaylistLines::Role::variant;
  }
  return found;
}

void expectRewrites(const std::vector<RewriteRow>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto input = inputFor(row.playlist);
    input.manifestUrl = row.manifest;
    if (row.bitrate) input.activeQuality = PlaylistRewriteInput::ActiveQuality{"u", *row.bitrate};
    if (row.captions) {
      input.captions = {caption("https://cap.example/c/en.vtt", "en")};
      input.isCaptionEnabled = true;
    }
    const auto result = MainPlaylistRewriter::rewriteMainPlaylist(input);
    // The rewritten lines are followed by one \n and then by the renditions, if there are any. So
    // a playlist without a final newline gains one, a playlist that has one ends in a blank line,
    // and a playlist that loses all its lines becomes "\n".
    EXPECT_EQ(result.text, row.expected);
    // Counted as kept is what the player finds: the refusal of a master
    // with nothing to play depends on it.
    EXPECT_EQ(result.variantsKept, variantsWithUriLine(result.text));
  }
}

}  // namespace

TEST(MainPlaylistGolden, ActiveQualityWithCaptionsKeepsSignedRendition) {
  const std::string master = goldenFile("master.m3u8");
  auto input = inputFor(master);
  input.activeQuality = PlaylistRewriteInput::ActiveQuality{"https://x/720p.m3u8", 1400000};
  input.captions = exampleCaptions();
  input.isCaptionEnabled = true;
  const auto result = MainPlaylistRewriter::rewriteMainPlaylist(input);
  EXPECT_EQ(result.text, goldenFile("master.active-captions.expected"));
  // One flag per caption, in input order. English wins through its default flag, because no
  // language is conserved or preferred and the device's de is not offered.
  EXPECT_EQ(result.captionSelection, (std::vector<bool>{true, false}));
  // The captions themselves are not touched: the caller applies the choice.
  EXPECT_FALSE((*input.captions)[0]->isSelected());
}

TEST(MainPlaylistGolden, NoQualityNoCaptionsKeepsEveryVariant) {
  const std::string master = goldenFile("master.m3u8");
  const auto result = MainPlaylistRewriter::rewriteMainPlaylist(inputFor(master));
  EXPECT_EQ(result.text, goldenFile("master.all.expected"));
  // Without a caption list there is nothing to choose from, and the selection is empty, not a list
  // of false flags.
  EXPECT_TRUE(result.captionSelection.empty());
}

TEST(MainPlaylistGolden, CrLfInputGivesTheSameLfOutput) {
  // The expected files are the ones used for the LF input above, so a CR left at the end of a kept
  // or rewritten line makes the comparison fail.
  const std::string master = withCrLf(goldenFile("master.m3u8"));
  auto input = inputFor(master);
  input.activeQuality = PlaylistRewriteInput::ActiveQuality{"u", 1400000};
  input.captions = exampleCaptions();
  input.isCaptionEnabled = true;
  EXPECT_EQ(MainPlaylistRewriter::rewriteMainPlaylist(input).text,
            goldenFile("master.active-captions.expected"));
  EXPECT_EQ(MainPlaylistRewriter::rewriteMainPlaylist(inputFor(master)).text,
            goldenFile("master.all.expected"));
}

TEST(MainPlaylistGolden, ConservedLanguageSelectsItsCaption) {
  const std::string master = goldenFile("master.small.m3u8");
  auto input = inputFor(master);
  input.captions = exampleCaptions();
  input.isCaptionEnabled = true;
  // Both settings are needed: the conserved language is ignored while this flag is off. Here fr
  // wins over English, although the English caption carries the default flag.
  input.conserveSelectedCaptionLanguage = true;
  input.conservedCaptionLanguage = "fr";
  EXPECT_EQ(MainPlaylistRewriter::rewriteMainPlaylist(input).text,
            goldenFile("master.small.conserved-fr.expected"));
}

// With an active bitrate, a variant goes when its bandwidth reads as a number that differs, and
// its URI line goes with it. AVERAGE-BANDWIDTH takes precedence, so 1900 against 2000 drops the
// variant although its BANDWIDTH is 2000. A value that cannot be read keeps the variant: fast
// stays, and so does 99999999999999999999, which does not fit in 64 bits, while -2000 is read,
// differs and goes.
TEST(MainPlaylist, VariantChoiceByBandwidth) {
  // A rendition with no URI attribute stays, as closed captions carried in the video have none,
  // while one with URI="" is dropped with its whole line. Trimming is selective too: spaces at the
  // end of a variant tag go and those after #EXT-X-VERSION:3 stay, but a CR at a line end goes
  // from tags and URI lines alike.
  expectRewrites({
      {"below, equal and above: only the equal one stays",
       "#EXTM3U\n#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=1000\nlow.m3u8\n"
       "#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=2000\nmid.m3u8\n"
       "#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=3000\nhigh.m3u8",
       2000,
       "#EXTM3U\n#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=2000\nhttps://media.example/v/abc/mid.m3u8\n"},
      {"the average is compared whenever present",
       "#EXT-X-STREAM-INF:BANDWIDTH=2000,AVERAGE-BANDWIDTH=1900\na.m3u8", 2000, "\n"},
      {"a bandwidth that is not a number keeps the variant",
       "#EXT-X-STREAM-INF:BANDWIDTH=fast\na.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=\"2000\"\nb.m3u8",
       2000,
       "#EXT-X-STREAM-INF:BANDWIDTH=fast\nhttps://media.example/v/abc/a.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=\"2000\"\nhttps://media.example/v/abc/b.m3u8\n"},
      {"signs and overflow",
       "#EXT-X-STREAM-INF:BANDWIDTH=+2000\na.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=-2000\nb.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=99999999999999999999\nc.m3u8",
       2000,
       "#EXT-X-STREAM-INF:BANDWIDTH=+2000\nhttps://media.example/v/abc/a.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=99999999999999999999\nhttps://media.example/v/abc/c.m3u8\n"},
      {"a variant on the last line is lost, kept or not",
       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=2000", 2000, "#EXTM3U\n"},
      {"an absolute URI line stays, one without m3u8 resolves all the same",
       "#EXT-X-STREAM-INF:BANDWIDTH=1\nhttps://cdn.example/a.m3u8?s=1\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=2\nvideo/a.mp4\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=3\n https://cdn.example/b.mp4",
       std::nullopt,
       "#EXT-X-STREAM-INF:BANDWIDTH=1\nhttps://cdn.example/a.m3u8?s=1\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=2\nhttps://media.example/v/abc/video/a.mp4\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=3\nhttps://cdn.example/b.mp4\n"},
      {"trailing white space of variant lines only",
       "#EXT-X-STREAM-INF:BANDWIDTH=1 \t\na.m3u8\n#EXT-X-VERSION:3  ", std::nullopt,
       "#EXT-X-STREAM-INF:BANDWIDTH=1\nhttps://media.example/v/abc/a.m3u8\n#EXT-X-VERSION:3  \n"},
      {"every CR at a line end goes, so no line ends in CR LF",
       "#EXTM3U\r\r\n#EXT-X-STREAM-INF:BANDWIDTH=1\r\r\na.m3u8\r\r\n#EXT-X-VERSION:3\r\r",
       std::nullopt,
       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttps://media.example/v/abc/a.m3u8\n"
       "#EXT-X-VERSION:3\n"},
      {"renditions: kept without URI or with an absolute one, relative inside its quotes",
       "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",INSTREAM-ID=\"CC1\"\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"https://cdn/a/en.m3u8\"\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"a/de.m3u8?sig=a1&t=b==\"\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"a/de.aac\"\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"\"",
       std::nullopt,
       "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",INSTREAM-ID=\"CC1\"\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"https://cdn/a/en.m3u8\"\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"https://media.example/v/abc/a/de.m3u8?sig=a1&t=b==\"\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"https://media.example/v/abc/a/de.aac\"\n"},
  });
}

// Shapes that other servers write: every group a variant names stays, every
// relative URI resolves against the manifest, and the variant's own URI line
// is the one that follows it.
TEST(MainPlaylist, ForeignShapes) {
  const std::string dir = "https://media.example/v/abc/";
  // What the one caption of expectRewrites produces. It has neither name nor label, so NAME falls
  // back to the language, and the scheme https is replaced by lumenoSubtitle. The string has no
  // newline because the rendition ends the text.
  const std::string rendition =
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"custom-sub-group\",NAME=\"en\",AUTOSELECT=NO,"
      "URI=\"lumenoSubtitle://cap.example/c/en.vtt\",LANGUAGE=\"en\"";
  // A variant waits for its URI line, and the lines in between keep their place. When the variant
  // goes, they stay: for bitrate 2 the comment and blank lines after BANDWIDTH=1 remain. With
  // captions on, SUBTITLES="subs" is replaced where it stands, and a tag without that attribute
  // gets it appended; "BANDWIDTH=3," must lose its comma first, or two would meet. The old subs
  // rendition itself stays. If the first line is dropped after a byte-order mark, the mark ends up
  // in front of the next line kept.
  expectRewrites({
      {"renditions without URI stay as they are",
       "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",NAME=\"CC1\",INSTREAM-ID=\"CC1\"\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"main\",DEFAULT=YES\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"aud\",CLOSED-CAPTIONS=\"cc\"\nv.m3u8",
       std::nullopt,
       "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",NAME=\"CC1\",INSTREAM-ID=\"CC1\"\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"main\",DEFAULT=YES\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"aud\",CLOSED-CAPTIONS=\"cc\"\n" +
           dir + "v.m3u8\n"},
      {"I-frame, image, session and steering URIs resolve; absolute ones stay",
       "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9,URI=\"iframe/a.m3u8\"\n"
       "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9,URI=\"https://cdn/i.m3u8\"\n"
       "#EXT-X-IMAGE-STREAM-INF:BANDWIDTH=9,URI=\"thumbs.m3u8\"\n"
       "#EXT-X-SESSION-DATA:DATA-ID=\"d\",URI=\"meta/d.json\"\n"
       "#EXT-X-SESSION-DATA:DATA-ID=\"e\",VALUE=\"v\"\n"
       "#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1\"\n"
       "#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"keys/k.bin\"\n"
       "#EXT-X-CONTENT-STEERING:SERVER-URI=\"steer.json\",PATHWAY-ID=\"A\"",
       std::nullopt,
       "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9,URI=\"" + dir +
           "iframe/a.m3u8\"\n"
           "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9,URI=\"https://cdn/i.m3u8\"\n"
           "#EXT-X-IMAGE-STREAM-INF:BANDWIDTH=9,URI=\"" +
           dir +
           "thumbs.m3u8\"\n"
           "#EXT-X-SESSION-DATA:DATA-ID=\"d\",URI=\"" +
           dir +
           "meta/d.json\"\n"
           "#EXT-X-SESSION-DATA:DATA-ID=\"e\",VALUE=\"v\"\n"
           "#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1\"\n"
           "#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"" +
           dir +
           "keys/k.bin\"\n"
           "#EXT-X-CONTENT-STEERING:SERVER-URI=\"" +
           dir + "steer.json\",PATHWAY-ID=\"A\"\n"},
      {"an unquoted URI resolves in its own place only",
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a.m3u8\",URI=a.m3u8\n"
       "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9,URI=i.m3u8,CODECS=\"avc1\"",
       std::nullopt,
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a.m3u8\",URI=" + dir +
           "a.m3u8\n"
           "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9,URI=" +
           dir + "i.m3u8,CODECS=\"avc1\"\n"},
      {"root-relative URIs take the manifest's host, scheme-relative ones its scheme",
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"/audio/en.m3u8\"\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=1\n/videos/a/600k.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=2\n//cdn.example/b/1200k.m3u8\n"
       "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9,URI=\"/i/a.m3u8\"",
       std::nullopt,
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"https://media.example/audio/en.m3u8\"\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=1\nhttps://media.example/videos/a/600k.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=2\nhttps://cdn.example/b/1200k.m3u8\n"
       "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9,URI=\"https://media.example/i/a.m3u8\"\n"},
      {"a variant's own subtitle group becomes the library's; a trailing comma is not doubled",
       "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"de\",URI=\"de.m3u8\"\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=1,SUBTITLES=\"subs\",AUDIO=\"aud\"\na.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=2,SUBTITLES=subs\nb.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=3,\nc.m3u8",
       std::nullopt,
       "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"de\",URI=\"" + dir +
           "de.m3u8\"\n"
           "#EXT-X-STREAM-INF:BANDWIDTH=1,SUBTITLES=\"custom-sub-group\",AUDIO=\"aud\"\n" +
           dir + "a.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2,SUBTITLES=\"custom-sub-group\"\n" + dir +
           "b.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=3,SUBTITLES=\"custom-sub-group\"\n" + dir +
           "c.m3u8\n" + rendition,
       true},
      {"the URI line is the next line that is neither blank nor a comment",
       "#EXT-X-STREAM-INF:BANDWIDTH=1\n# a comment\n\n  \na.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=2\n#comment\nb.m3u8\n#EXT-X-VERSION:3",
       2,
       "# a comment\n\n  \n#EXT-X-STREAM-INF:BANDWIDTH=2\n#comment\n" + dir +
           "b.m3u8\n#EXT-X-VERSION:3\n"},
      {"white space around a variant's URI goes, whatever the URI's extension",
       "#EXT-X-STREAM-INF:BANDWIDTH=1\n  a.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2\n\tv/b.mp4 \n"
       "#EXT-X-STREAM-INF:BANDWIDTH=3\n c.m3u8?s=1\t\n#EXT-X-STREAM-INF:BANDWIDTH=4\n"
       " https://cdn.example/d.m3u8 ",
       std::nullopt,
       "#EXT-X-STREAM-INF:BANDWIDTH=1\n" + dir + "a.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2\n" + dir +
           "v/b.mp4\n#EXT-X-STREAM-INF:BANDWIDTH=3\n" + dir +
           "c.m3u8?s=1\n#EXT-X-STREAM-INF:BANDWIDTH=4\nhttps://cdn.example/d.m3u8\n"},
      {"a variant with no URI line after it is lost, the lines after it stay",
       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n#comment\n", std::nullopt, "#EXTM3U\n#comment\n\n"},
      {"tags between a variant and its URI line are read as tags; a variant that meets the next "
       "one first is lost, a first line without leaving a blank line",
       "#EXT-X-STREAM-INF:BANDWIDTH=1\n #EXT-X-STREAM-INF:BANDWIDTH=2\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"en.m3u8\"\n\t# note\nb.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=3\n#EXT-X-VERSION:3\nc.m3u8",
       std::nullopt,
       "#EXT-X-STREAM-INF:BANDWIDTH=2\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"" + dir +
           "en.m3u8\"\n\t# note\n" + dir +
           "b.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=3\n#EXT-X-VERSION:3\n" + dir + "c.m3u8\n"},
      {"a byte-order mark stays in front of the first line",
       "\xEF\xBB\xBF#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8", std::nullopt,
       "\xEF\xBB\xBF#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + dir + "a.m3u8\n"},
      {"a variant lost after a byte-order mark leaves the mark alone",
       "\xEF\xBB\xBF#EXT-X-STREAM-INF:BANDWIDTH=1\n#EXT-X-STREAM-INF:BANDWIDTH=2\nb.m3u8",
       std::nullopt, "\xEF\xBB\xBF#EXT-X-STREAM-INF:BANDWIDTH=2\n" + dir + "b.m3u8\n"},
      {"Unicode white space and line breaks at a variant's ends go before its bandwidth is read",
       "#EXT-X-STREAM-INF:BANDWIDTH=2000\u00a0\na.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=2000\u2028\u2029\u0085\u3000\u200a\t\nb.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=3000\u00a0\nc.m3u8",
       2000,
       "#EXT-X-STREAM-INF:BANDWIDTH=2000\n" + dir + "a.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2000\n" +
           dir + "b.m3u8\n"},
      {"other Unicode text at a variant's end stays",
       "#EXT-X-STREAM-INF:BANDWIDTH=1,NAME=\"\u00e9\u200b\"\na.m3u8", std::nullopt,
       "#EXT-X-STREAM-INF:BANDWIDTH=1,NAME=\"\u00e9\u200b\"\n" + dir + "a.m3u8\n"},
      {"an absolute URI whose path ends in / is followed",
       "#EXT-X-STREAM-INF:BANDWIDTH=1\nhttps://a.example/dir.m3u8/\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"https://a.example/en.m3u8//\"",
       std::nullopt,
       "#EXT-X-STREAM-INF:BANDWIDTH=1\nhttps://a.example/dir.m3u8/\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"https://a.example/en.m3u8//\"\n"},
      {"without a manifest URL a relative variant resolves to nothing: its tag and URI line go, "
       "the lines between stay, an absolute one is kept",
       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2\n"
       "#comment\n\"b.m3u8\"\n#EXT-X-STREAM-INF:BANDWIDTH=3\nv/c.mp4?s=1\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=4\nhttps://cdn.example/d.m3u8\n#EXT-X-VERSION:3",
       std::nullopt,
       "#EXTM3U\n#comment\n#EXT-X-STREAM-INF:BANDWIDTH=4\nhttps://cdn.example/d.m3u8\n"
       "#EXT-X-VERSION:3\n",
       false, std::nullopt},
      {"a first-line variant that resolves to nothing leaves no blank line, nor does the active "
       "one",
       "#EXT-X-STREAM-INF:BANDWIDTH=2\n#comment\na.m3u8\n#EXT-X-VERSION:3", 2,
       "#comment\n#EXT-X-VERSION:3\n", false, std::nullopt},
      {"the only variant resolving to nothing leaves the byte-order mark alone",
       "\xEF\xBB\xBF#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8", std::nullopt, "\xEF\xBB\xBF\n", false,
       std::nullopt},
  });
}

TEST(MainPlaylist, AbsoluteManifestUri) {
  PlaylistRewriteInput input;
  // Without a manifest URL the result is empty, not the relative name. The table above shows the
  // consequence: a relative variant is then dropped together with its URI line.
  EXPECT_EQ(MainPlaylistRewriter::absoluteManifestUri(input, "a.m3u8"), "");
  struct Row {
    const char* manifest;
    const char* expected;
  };
  // The query and the fragment must be cut off before the last slash is looked for. In the fourth
  // row the slashes in ?q=/x/y would otherwise pass for directories; without them no path is left,
  // so a slash is put after the host. In the last row the quote, CR and LF become %22, %0D and
  // %0A, so the directory can end neither the quoted attribute nor the line.
  const std::vector<Row> rows = {
      {"https://h/v/abc/master.m3u8?token=xyz", "https://h/v/abc/a.m3u8"},
      {"https://h/master.m3u8#frag", "https://h/a.m3u8"},
      {"https://h", "https://h/a.m3u8"},
      {"https://h?q=/x/y", "https://h/a.m3u8"},
      {"https://h/v/", "https://h/v/a.m3u8"},
      // What cannot be held in a quoted value is percent-encoded.
      {"https://h/v\"\r\n/m.m3u8", "https://h/v%22%0D%0A/a.m3u8"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.manifest);
    input.manifestUrl = row.manifest;
    EXPECT_EQ(MainPlaylistRewriter::absoluteManifestUri(input, "a.m3u8"), row.expected);
  }
}

TEST(SubtitleRenditions, LinesAndGroupSuffix) {
  PlaylistRewriteInput input;
  EXPECT_EQ(MainPlaylistRewriter::subtitleRenditions(input).groupSuffix, "");
  // An empty list behaves like no list: with no captions, variants must not name the subtitle
  // group.
  input.captions.emplace();
  EXPECT_EQ(MainPlaylistRewriter::subtitleRenditions(input).groupSuffix, "");

  // Without a usable url or any name a caption gets no line, but the suffix stays.
  input.captions = {caption(std::nullopt, "en"), caption("no-colon", "en"),
                    caption("https://c/x.vtt", std::nullopt), nullptr};
  // The four captions are left out for different reasons: no url, a url without a colon and so
  // without a scheme to replace, no text to use as a name, and a null pointer, which must be
  // skipped before it is read.
  auto none = MainPlaylistRewriter::subtitleRenditions(input);
  // The suffix depends on the list having entries, not on a line having been produced. It begins
  // with a comma because it is appended to a variant's attribute list.
  EXPECT_EQ(none.groupSuffix, ",SUBTITLES=\"custom-sub-group\"");
  EXPECT_EQ(none.lines, "");

  // Name: captionName, else label, else lang; language: lang, else label,
  // else empty. Quotes and line breaks cannot get into the line.
  input.captions = {
      caption("https://c/a.vtt", "en", "Label", "Name"),
      caption("https://c/b.vtt", std::nullopt, "Only label"),
      caption("https://c/c\".vtt?a=\"\r\n#EXT-X-ENDLIST", "e\"n\r\n", std::nullopt,
              "Evil\"\n#EXT-X-ENDLIST"),
  };
  // Quotes and line breaks are treated in two ways. In NAME and LANGUAGE they are removed, so e"n
  // with CR LF after it becomes en; in the URI they are percent-encoded, because removing them
  // would change the address. #EXT-X-ENDLIST remains as plain text, since a tag counts as one at
  // the start of a line. The lines are parted by \n, with none after the last.
  EXPECT_EQ(MainPlaylistRewriter::subtitleRenditions(input).lines,
            "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"custom-sub-group\",NAME=\"Name\","
            "AUTOSELECT=NO,URI=\"lumenoSubtitle://c/a.vtt\",LANGUAGE=\"en\"\n"
            "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"custom-sub-group\",NAME=\"Only label\","
            "AUTOSELECT=NO,URI=\"lumenoSubtitle://c/b.vtt\",LANGUAGE=\"Only label\"\n"
            "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"custom-sub-group\",NAME=\"Evil#EXT-X-ENDLIST\","
            "AUTOSELECT=NO,URI=\"lumenoSubtitle://c/c%22.vtt?a=%22%0D%0A#EXT-X-ENDLIST\","
            "LANGUAGE=\"en\"");
}

// The rows fix an order of precedence. Disabled captions clear the choice. A caption already
// selected is kept over a default flag or the device language. A conserved language, if the
// configuration allows it, comes before the preferred one, which comes before the default flag;
// the device language is tried last, first as given and then without its region. A step without a
// match passes on to the next, so conserved de, which is not offered, leaves the choice to
// preferred fr. If nothing matches, no flag is set.
TEST(SelectDefaultCaption, Rules) {
  struct Row {
    const char* name;
    std::vector<std::shared_ptr<ClosedCaption>> captions;
    bool enabled;
    bool conserve;
    // nullopt means that nothing was conserved, so the later steps apply. An empty string, with
    // conserve on, is a choice of its own, captions off, and ends the search.
    std::optional<std::string> conserved;
    std::optional<std::string> preferred;
    std::optional<std::string> device;
    std::vector<bool> expected;
  };
  auto en = [](bool isDefault = false, bool selected = false) {
    return caption("https://c/en.vtt", "en", std::nullopt, std::nullopt, isDefault, selected);
  };
  auto fr = [](bool isDefault = false, bool selected = false) {
    return caption("https://c/fr.vtt", "fr", std::nullopt, std::nullopt, isDefault, selected);
  };
  // With several selected, the first decides and those equal to it stay: fr, en, fr gives true,
  // false, true, although the two fr captions differ in their default flag, so that flag plays no
  // part in the comparison. Region matching works in one direction: device en-GB is shortened to
  // en and finds the en caption, not en-US, but a bare en is not widened to en-US.
  const std::vector<Row> rows = {
      {"captions disabled clear every flag",
       {en(true, true), fr()},
       false,
       false,
       {},
       {},
       "en",
       {false, false}},
      {"one already selected is kept",
       {en(true), fr(false, true)},
       true,
       false,
       {},
       {},
       "en",
       {false, true}},
      {"several selected: those equal to the first stay",
       {fr(false, true), en(false, true), fr(true, true)},
       true,
       false,
       {},
       {},
       {},
       {true, false, true}},
      {"conserved language", {en(true), fr()}, true, true, "fr", "en", "en", {false, true}},
      {"conserved language ignored without the configuration",
       {en(true), fr()},
       true,
       false,
       "fr",
       {},
       {},
       {true, false}},
      {"conserved language not offered falls through",
       {en(), fr()},
       true,
       true,
       "de",
       "fr",
       {},
       {false, true}},
      {"conserved empty language means off, even over a default",
       {en(true), fr()},
       true,
       true,
       "",
       "en",
       "en",
       {false, false}},
      {"conserved empty language never matches an empty lang",
       {caption("https://c/x.vtt", "", "X"), en()},
       true,
       true,
       "",
       {},
       {},
       {false, false}},
      {"preferred language", {en(true), fr()}, true, false, {}, "fr", {}, {false, true}},
      {"default flag", {en(), fr(true)}, true, false, {}, "de", "en", {false, true}},
      {"device language exactly",
       {caption("https://c/us.vtt", "en-US"), en()},
       true,
       false,
       {},
       {},
       "en",
       {false, true}},
      {"device language without region",
       {caption("https://c/us.vtt", "en-US"), en()},
       true,
       false,
       {},
       {},
       "en-GB",
       {false, true}},
      {"only a regional caption for a bare device language",
       {caption("https://c/us.vtt", "en-US")},
       true,
       false,
       {},
       {},
       "en",
       {false}},
      {"comparisons are case-sensitive", {en(), fr()}, true, false, {}, "FR", "EN", {false, false}},
      {"no device language", {en(), fr()}, true, false, {}, {}, {}, {false, false}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PlaylistRewriteInput input;
    input.captions = row.captions;
    input.isCaptionEnabled = row.enabled;
    input.conserveSelectedCaptionLanguage = row.conserve;
    input.conservedCaptionLanguage = row.conserved;
    input.preferredCaptionsLanguage = row.preferred;
    input.deviceLanguageCode = row.device;
    EXPECT_EQ(MainPlaylistRewriter::selectDefaultCaption(input), row.expected);
  }
}

TEST(MainPlaylist, DiagnosticLinesGoToTheSink) {
  // Built to reach the different debug lines: relative, absolute and empty rendition URIs, the
  // variant of the active bitrate, and two variants whose bandwidth x cannot be read and which are
  // therefore kept without being called active.
  const std::string master =
      "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"a.m3u8\"\n#EXT-X-MEDIA:TYPE=AUDIO,URI=\"https://c/b.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"c.aac\"\n#EXT-X-MEDIA:TYPE=SUBTITLES,URI=\"\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=5\nv.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=x\nhttps://c/w.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=x\nw.ts";
  auto input = inputFor(master);
  input.activeQuality = PlaylistRewriteInput::ActiveQuality{"u", 5};
  std::vector<std::string> lines;
  // The view is copied into a string at once, because it may point into a buffer that is gone
  // after the call. lines is captured by reference and has to outlive the rewrite.
  input.debugLog = [&lines](std::string_view line) { lines.emplace_back(line); };
  const auto result = MainPlaylistRewriter::rewriteMainPlaylist(input);
  // One line for the original, two for each of the four media and three variant tags, and one for
  // the result make 16. URIs are logged as written, before they are resolved. The list is built
  // after the rewrite because its last entry needs result.text.
  const std::vector<std::string> expected = {
      "#### CMAF Debug: Original Manifest is " + master,
      "#### CMAF Debug: Media tag Found",
      "#### CMAF Debug: Media Relative Uri Found a.m3u8",
      "#### CMAF Debug: Media tag Found",
      "#### CMAF Debug: Media Absolute Uri Found https://c/b.m3u8",
      "#### CMAF Debug: Media tag Found",
      "#### CMAF Debug: Media Relative Uri Found c.aac",
      "#### CMAF Debug: Media tag Found",
      "#### CMAF Debug: Media Uri Not Found!!",
      "#### CMAF Debug: Inf tag Found",
      "#### CMAF Debug: Inf tag Relative Uri Found for Active Quality v.m3u8",
      "#### CMAF Debug: Inf tag Found",
      "#### CMAF Debug: Inf tag Absolute Uri Found https://c/w.m3u8",
      "#### CMAF Debug: Inf tag Found",
      "#### CMAF Debug: Inf tag Relative Uri Found w.ts",
      "#### CMAF Debug: Updated Manifest is " + result.text,
  };
  EXPECT_EQ(lines, expected);
}
