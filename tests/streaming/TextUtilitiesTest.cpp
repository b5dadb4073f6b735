#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Streaming/URLDetector.hpp"
#include "OrvuFramework/Streaming/Utils.hpp"

using namespace orvu;

TEST(ParseAttributeList, Table) {
  struct Row {
    const char* line;
    const char* tag;
    Utils::AttributeList expected;
  };
  const std::vector<Row> rows = {
      {R"(#EXT-X-STREAM-INF:BANDWIDTH=1600000,AVERAGE-BANDWIDTH=1400000,CODECS="avc1.4d401f,mp4a.40.2",RESOLUTION=1280x720)",
       "#EXT-X-STREAM-INF:",
       {{"BANDWIDTH", "1600000"},
        {"AVERAGE-BANDWIDTH", "1400000"},
        {"CODECS", R"("avc1.4d401f,mp4a.40.2")"},
        {"RESOLUTION", "1280x720"}}},
      // A value with "=" stays whole, quotes included.
      {R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="audio/de.m3u8?sig=a1")",
       "#EXT-X-MEDIA:",
       {{"TYPE", "AUDIO"}, {"URI", R"("audio/de.m3u8?sig=a1")"}}},
      {"#EXT-X-KEY:METHOD=AES-128,IV=0x1=2,URI=",
       "#EXT-X-KEY:",
       {{"METHOD", "AES-128"}, {"IV", "0x1=2"}, {"URI", ""}}},
      // Names are capital letters and hyphens; a lower-case name is skipped,
      // and a name can start inside other text.
      {"#T:bandwidth=1,BANDWIDTH=2,xA=3", "#T:", {{"BANDWIDTH", "2"}, {"A", "3"}}},
      // A later attribute replaces an earlier one.
      {"#T:A=1,A=2", "#T:", {{"A", "2"}}},
      // Every occurrence of the tag is removed, not only the first.
      {"#T:A=1,#T:B=2", "#T:", {{"A", "1"}, {"B", "2"}}},
      // An empty or unclosed quoted value reads as the empty text.
      {R"(#T:A="",B=1)", "#T:", {{"A", ""}, {"B", "1"}}},
      {R"(#T:A="abc,B=1)", "#T:", {{"A", ""}, {"B", "1"}}},
      // An unquoted value ends at a quote or a comma.
      {R"(#T:A=ab"cd",B=2)", "#T:", {{"A", "ab"}, {"B", "2"}}},
      {"#T:", "#T:", {}},
      {"", "#T:", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Utils::parseAttributeList(row.line, row.tag), row.expected);
  }
}

TEST(ParseAttributeList, MebibyteValuesReadWhole) {
  const std::string big(1 << 20, 'x');
  auto quoted = Utils::parseAttributeList("#T:URI=\"" + big + "\",B=1", "#T:");
  EXPECT_EQ(quoted["URI"], "\"" + big + "\"");
  EXPECT_EQ(quoted["B"], "1");
  auto plain = Utils::parseAttributeList("#T:URI=" + big, "#T:");
  EXPECT_EQ(plain["URI"], big);
  // Many attributes whose quotes never close.
  std::string open;
  while (open.size() < (1u << 20)) open += "A=\"x";
  EXPECT_EQ(Utils::parseAttributeList(open, "#T:").size(), 1u);
}

TEST(RelativeUri, Table) {
  struct Row {
    const char* text;
    std::optional<std::string> expected;
  };
  const std::vector<Row> rows = {
      {R"("video/720p.m3u8")", "video/720p.m3u8"},
      {"video/720p.m3u8?sig=1", "video/720p.m3u8?sig=1"},
      {R"("https://cdn.example/v/720p.m3u8")", std::nullopt},
      {"https://cdn.example/v/720p.m3u8?sig=1", std::nullopt},
      {"video/720p.mp4", std::nullopt},
      // The candidate starts right after the nearest quote before the
      // extension; text further left never joins it.
      {R"(NAME="x",URI="https://a/b",Z="video/720p.m3u8")", "video/720p.m3u8"},
      {R"(NAME="x",URI="a/b.m3u8")", "a/b.m3u8"},
      // Quote after the extension but none before it.
      {R"(video/720p.m3u8")", std::nullopt},
      // Not closing a quoted value: the whole text, spaces and quotes included.
      {R"( "a.m3u8?x" )", R"( "a.m3u8?x" )"},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Utils::relativeUri(row.text, "m3u8"), row.expected);
  }
}

TEST(FirstLink, Table) {
  struct Row {
    const char* text;
    const char* extension;
    std::optional<std::string> expected;
  };
  const std::vector<Row> rows = {
      {"https://cdn.example/v/720p.M3U8?sig=1&x=2", "m3u8",
       "https://cdn.example/v/720p.M3U8?sig=1&x=2"},
      {"https://cdn.example/v/720p.mp4", "m3u8", std::nullopt},
      // The first link with the extension, not the first link.
      {"see https://a/b.mp4 or https://a/c.m3u8.", "m3u8", "https://a/c.m3u8"},
      // Trailing punctuation is not part of a link; quotes and angle brackets end it.
      {"(https://a/c.m3u8)!?", "m3u8", "https://a/c.m3u8"},
      {R"(URI="https://a/c.m3u8",X=1)", "m3u8", "https://a/c.m3u8"},
      {"<skd+x.y-z://h/p/k.m3u8>", "m3u8", "skd+x.y-z://h/p/k.m3u8"},
      {"'https://a/c.m3u8'", "m3u8", "https://a/c.m3u8"},
      // A scheme starts with a letter.
      {"1https://a/c.m3u8", "m3u8", "https://a/c.m3u8"},
      {"://a/c.m3u8", "m3u8", std::nullopt},
      {"https:// a/c.m3u8", "m3u8", std::nullopt},
      // The extension belongs to the path: not the host, query or fragment.
      {"https://host.m3u8", "m3u8", std::nullopt},
      {"https://a/b?f=c.m3u8", "m3u8", std::nullopt},
      {"https://a/b#c.m3u8", "m3u8", std::nullopt},
      // Trailing slashes are not part of the last path element.
      {"https://a/dir.m3u8/", "m3u8", "https://a/dir.m3u8/"},
      {"https://a/dir.m3u8//?q=1", "m3u8", "https://a/dir.m3u8//?q=1"},
      {"https://a/dir.m3u8/x", "m3u8", std::nullopt},
      {"https://a/", "m3u8", std::nullopt},
      {"video/720p.m3u8", "m3u8", std::nullopt},
      {"", "m3u8", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(URLDetector::firstLink(row.text, row.extension), row.expected);
  }
}

TEST(TrimmedWhitespaceAndNewlines, Table) {
  struct Row {
    const char* name;
    std::string text;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"ASCII white space and line breaks", "\t\n\v\f\r x y \r\n", "x y"},
      {"no-break, ideographic and hair spaces, NEL, line and paragraph separators",
       "\u00a0\u3000x\u200a\u0085\u2028\u2029", "x"},
      {"a zero-width space is not white space", "\u200bx\u200b", "\u200bx\u200b"},
      {"white space only", " \u00a0\u2028", ""},
      {"bytes that are not UTF-8 stay", "\xa0x\xc2", "\xa0x\xc2"},
      {"a sequence cut short before white space", "x\xe2\x80 ", "x\xe2\x80"},
      {"empty", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Utils::trimmedWhitespaceAndNewlines(row.text), row.expected);
  }
}
