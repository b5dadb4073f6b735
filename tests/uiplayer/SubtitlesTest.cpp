/*
 * Checks subtitle parsing in three ways: literal expected cues, agreement of the block and stamp
 * scanner with a reference engine, and the errors raised for unreadable files. One fixture table
 * feeds both the literal check and the comparison, while a second table holds inputs for the
 * comparison alone. The comparison scans the same content as UTF-16 and as UTF-8 and converts the
 * UTF-8 offsets, so one reference result judges both scans. The file tests write real files into a
 * temporary home and construct the parser from a path and an encoding.
 */
#include "OrvuFramework/UIPlayer/Subtitles.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "OrvuFramework/UIPlayer/CaptionText.hpp"
#include "OrvuFramework/UIPlayer/CueBlockScanner.hpp"
#include "Platform/Foundation/Error.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/uiplayer/CueBlockReference.hpp"

namespace orvu {
namespace {

// One expected cue, with times in seconds. The key is text because the fixtures expect spellings
// that a number would lose, such as "007" or "99999999999999999999".
struct Cue {
  std::string key;
  double from;
  double to;
  std::string text;
};

// The cues stand in the order in which the payload is iterated, since the test pairs them by
// index. An empty list means that the file yields no cue.
struct Case {
  const char* name;
  std::string file;
  std::vector<Cue> cues;
};

// Each stamp line brings its own line feed, so whatever a fixture appends starts on the next line.
const std::string kT1 = "00:00:01,000 --> 00:00:02,000\n";
const std::string kT2 = "00:00:03,000 --> 00:00:04,000\n";
const std::string kT3 = "00:00:05,000 --> 00:00:06,000\n";
// The same times with a point. The separator matters for short fractions: "01.5" is 1.5 s, but
// "01,5" is 1 s and 5 ms, so 1.005 s.
const std::string kV1 = "00:00:01.000 --> 00:00:02.000\n";
const std::string kV2 = "00:00:03.000 --> 00:00:04.000\n";
const std::string kV3 = "00:00:05.000 --> 00:00:06.000\n";
const std::string kV4 = "00:00:07.000 --> 00:00:08.000\n";
const std::string kV5 = "00:00:09.000 --> 00:00:10.000\n";

// The table is built on the first call, which comes from a running test, so the namespace-level
// stamp strings it joins are already initialised.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"Numbered",
       "1\n" + kT1 + "A\n\n2\n" + kT2 + "B\n\n3\n" + kT3 + "C\n",
       {{"1", 1, 2, "A"}, {"2", 3, 4, "B"}, {"3", 5, 6, "C"}}},
      {"CrLfReadAsLf",
       "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\nA2\r\n\r\n2\r\n"
       "00:00:03,000 --> 00:00:04,000\r\nB\r\n",
       {{"1", 1, 2, "A\nA2"}, {"2", 3, 4, "B"}}},
      {"RepeatedAndFallingNumbers",
       "5\n" + kT1 + "A\n\n5\n" + kT2 + "B\n\n3\n" + kT3 + "C",
       {{"5", 1, 2, "A"}, {"6", 3, 4, "B"}, {"7", 5, 6, "C"}}},
      {"LeadingZerosKept",
       "007\n" + kT1 + "A\n\n7\n" + kT2 + "B\n\n" + kT3 + "C",
       {{"007", 1, 2, "A"}, {"8", 3, 4, "B"}, {"9", 5, 6, "C"}}},
      {"HeaderWithoutIds",
       "WEBVTT\n\n" + kV1 + "A\n\n" + kV2 + "B\n\n" + kV3 + "C\n",
       {{"1", 1, 2, "A"}, {"2", 3, 4, "B"}, {"3", 5, 6, "C"}}},
      {"HeaderWithTextIds",
       "WEBVTT\n\nid-x\n" + kV1 + "A\n\nid-y\n" + kV2 + "B\n",
       {{"1", 1, 2, "A"}, {"2", 3, 4, "B"}}},
      {"CommaFieldCountsMilliseconds",
       "1\n00:00:01,5 --> 00:00:01.5\nA\n\n2\n00:00:01,500 --> 00:00:01.500\nB\n\n"
       "3\n01:02:03,450 --> 00:00:01,50\nC",
       {{"1", 1.005, 1.5, "A"}, {"2", 1.5, 1.5, "B"}, {"3", 3723.45, 1.05, "C"}}},
      {"StampsWithoutHoursDropped",
       "WEBVTT\n\n00:01.000 --> 00:02.000\nA\n\n00:03.000 --> "
       "00:04.000\nB\n",
       {}},
      {"CueSettingsDropTheCue", "WEBVTT\n\n00:00:01.000 --> 00:00:02.000 align:start\nA\n", {}},
      {"ThirdStampInTextDropsTheCue",
       "1\n" + kT1 + "at 00:00:09,000\n\n2\n" + kT2 + "B",
       {{"2", 3, 4, "B"}}},
      {"EmptyCueSwallowsTheNext",
       "1\n" + kT1 + "\n2\n" + kT2 + "B\n\n3\n" + kT3 + "C",
       {{"3", 5, 6, "C"}}},
      {"EndBeforeStartKept", "1\n00:00:09,000 --> 00:00:02,000\n  A  \n", {{"1", 9, 2, "A"}}},
      {"EmptyFile", "", {}},
      // Unnumbered cues after a numbered one, with a dropped cue between:
      // none of them replaces another.
      {"DroppedCueNeverReusesAKey",
       "WEBVTT\n\n3\n" + kV1 + "A\n\n" + kV2 + "B\n\n" + kV3 + "at 00:00:01.000\n\n" + kV3 +
           "C\n\n" + kV4 + "D\n\n" + kV5 + "E\n",
       {{"3", 1, 2, "A"}, {"4", 3, 4, "B"}, {"5", 5, 6, "C"}, {"6", 7, 8, "D"}, {"7", 9, 10, "E"}}},
      {"GaplessKeysAfterADrop",
       "WEBVTT\n\n" + kV1 + "A\n\n" + kV2 + "at 00:00:01.000\n\n" + kV3 + "C\n",
       {{"1", 1, 2, "A"}, {"2", 5, 6, "C"}}},
      {"CounterPastThe64BitRange",
       "9223372036854775807\n" + kT1 + "A\n\n" + kT2 + "B\n\n" + kT3 + "C\n",
       {{"9223372036854775807", 1, 2, "A"},
        {"9223372036854775808", 3, 4, "B"},
        {"9223372036854775809", 5, 6, "C"}}},
      {"OverflowingDigitsKeptAsWritten",
       "99999999999999999999\n" + kT1 + "A\n\n" + kT2 + "B\n",
       {{"99999999999999999999", 1, 2, "A"}, {"1", 3, 4, "B"}}},
      {"OtherDigitsAreNoKey", "\u0661\n" + kT1 + "A\n", {{"1", 1, 2, "A"}}},
  };
  return table;
}

// Extra inputs whose blocks must agree with the reference engine.
const std::vector<std::string>& referenceOnly() {
  // No cues are written down here because the reference engine supplies the expected result.
  // Characters outside ASCII test the offset conversion: U+0661 takes one UTF-16 unit but two
  // UTF-8 bytes, and U+1D7D9 takes two units and four bytes.
  static const std::vector<std::string> table = {
      "1\n" + kT1 + "A\r",
      "1\n" + kT1 + "A\r\n",
      "1\n" + kT1 + "A\n\r\n",
      "1\n" + kT1 + "A\u2028",
      "1\n" + kT1,
      "1\n00:00:01,000\u00a0-->\u3000\n00:00:02,000\nA",
      "\u0661\u0662\n\u0660\u0660:\u0660\u0660:\u0660\u0661,\u0665 --> 00:00:02,000\nA",
      "1\n\U0001D7D9:00:01,000 --> 00:00:02,000\nA\U0001F600\n\n",
      "12\n3\n1 --> 2\n4\nx\n\n1 -->\n2\nx",
      "123:45:67,8901 --> 1:2:3.4\nx 1:2:3,4\n",
      std::string(300, '1') + "\n" + std::string(300, '2') + "\n",
      "\n\n1 --> 1\n\n\n1 --> 1\nx",
      // The text starts one UTF-16 unit after the second stamp: a whole
      // character, or half of one beyond 16 bits.
      "1\n00:00:01,000 --> 00:00:02,000\u0661\nA",
      "1\n00:00:01,000 --> 00:00:02,000\u0661",
      "1\n00:00:01,000 --> 00:00:02,000\U0001D7D9 A \n",
      "1\n00:00:01,000 --> 00:00:02,000\U0001D7D9\n \n",
      "1\n00:00:01,000 --> 00:00:02,000\U0001D7D9",
  };
  return table;
}

// Decodes first and normalises afterwards. The comparison below also normalises the undecoded
// bytes, and both orders must lead to the same blocks.
std::u16string normalised(const std::string& file) {
  return CueBlockScanner::normalisedLineEnds(utf16(file));
}

// The blocks and stamps of the UTF-16 and the UTF-8 scan, and the payload
// parsed from the file, against those of the reference engine.
void expectAgreesWithReference(const std::string& file) {
  // Block offsets compared below count UTF-16 units of this string, and the views cut in the loop
  // point into it.
  const std::u16string text = normalised(file);
  const std::string bytes = CueBlockScanner::normalisedLineEnds(std::string_view(file));
  const auto numbered = cuereference::matches(cuereference::kNumbered, text);
  const auto blocks = cuereference::matches(cuereference::kNumberOptional, text);
  // Both results are dereferenced further down, so a pattern without a result has to stop here.
  // The assertion leaves only this helper; the calling test goes on with its next input.
  ASSERT_TRUE(numbered && blocks);
  EXPECT_EQ(numbered, CueBlockScanner::numberedBlocks(text));
  EXPECT_EQ(numbered, cuereference::inUtf16Units(bytes, CueBlockScanner::numberedBlocks(bytes)));
  EXPECT_EQ(blocks, CueBlockScanner::numberOptionalBlocks(text));
  EXPECT_EQ(blocks,
            cuereference::inUtf16Units(bytes, CueBlockScanner::numberOptionalBlocks(bytes)));
  // Each view starts at its block, so the stamp offsets compared here are relative to the block,
  // not to the file.
  for (const auto& block : *blocks) {
    const auto view = std::u16string_view(text).substr(block.begin, block.end - block.begin);
    const auto stamps = cuereference::matches(cuereference::kTimeStamp, view);
    EXPECT_EQ(stamps, CueBlockScanner::timeStamps(view, SIZE_MAX));
    // Encoding the block anew, instead of cutting it out of the whole UTF-8 text, makes its byte
    // offsets start at 0 like those of the view.
    const std::string blockBytes = utf8(view);
    EXPECT_EQ(stamps, cuereference::inUtf16Units(
                          blockBytes, CueBlockScanner::timeStamps(blockBytes, SIZE_MAX)));
  }
  // The optional-number blocks are taken only when there are more of them: with 3 against 1 they
  // win, with 2 against 2 the numbered ones do. The parser must make the same choice for the
  // payloads to match.
  const auto& chosen = blocks->size() > numbered->size() ? *blocks : *numbered;
  EXPECT_TRUE(cuereference::samePayload(Subtitles::parsePayload(file),
                                        Subtitles::payloadFromBlocks(text, chosen)));
}

TEST(Subtitles, PayloadOfEachFixture) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto payload = Subtitles::parsePayload(c.file);
    ASSERT_EQ(payload.size(), c.cues.size());
    // The size check above keeps this index inside the expected list. Walking both in step also
    // tests the order of the payload, not just its content.
    std::size_t i = 0;
    for (const auto& [key, record] : payload) {
      const Cue& want = c.cues[i++];
      EXPECT_EQ(key, want.key);
      // A missing time turns into -1, which no fixture expects, so it fails the comparison.
      EXPECT_DOUBLE_EQ(record.from.value_or(-1), want.from);
      EXPECT_DOUBLE_EQ(record.to.value_or(-1), want.to);
      EXPECT_EQ(record.text, want.text);
    }
  }
}

// Each stamp's value, to the bit, is the platform scanner's: h * 3600 + m * 60
// + the number at s ("05.25" with a point) + the field after "," / 1000.
TEST(Subtitles, StampValuesAreTheScannersNumbers) {
  // The seconds and milliseconds are kept as text so that the expected value comes from the same
  // digits. For "12:34:56,78" that is 43200 + 2040 + 56 + 78 / 1000 = 45296.078.
  const struct {
    const char* stamp;
    double hours, minutes;
    const char* seconds;
    const char* milliseconds;
  } table[] = {
      {"00:00:05.123", 0, 0, "05.123", "0"}, {"00:00:05.1", 0, 0, "05.1", "0"},
      {"1:2:3.45", 1, 2, "3.45", "0"},       {"99:59:59.999", 99, 59, "59.999", "0"},
      {"00:00:05,123", 0, 0, "05", "123"},   {"00:00:05,5", 0, 0, "05", "5"},
      {"12:34:56,78", 12, 34, "56", "78"},   {"00:00:00.001", 0, 0, "00.001", "0"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.stamp);
    // The stamp under test is the end time after a fixed start of 1 s. It may lie before that
    // start, as "00:00:00.001" does, because such cues are kept.
    const auto payload =
        Subtitles::parsePayload("1\n00:00:01,000 --> " + std::string(c.stamp) + "\nA");
    const auto* record = payload.find("1");
    ASSERT_TRUE(record && record->to);
    // The comparison is exact, so the order of these additions matters: summing in another order
    // could round the last bit differently.
    const double want = c.hours * 3600 + c.minutes * 60 + std::strtod(c.seconds, nullptr) +
                        std::strtod(c.milliseconds, nullptr) / 1000;
    EXPECT_EQ(*record->to, want);
  }
}

TEST(Subtitles, BlocksAgreeWithTheReferenceEngine) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    expectAgreesWithReference(c.file);
  }
  for (const auto& file : referenceOnly()) {
    SCOPED_TRACE(file);
    expectAgreesWithReference(file);
  }
}

TEST(Subtitles, LineEndPassesRunOnceEach) {
  // Four line feeds leave three, because one run of three shrinks to two and the result is not
  // scanned again. After "d" the CR LF must first become a line feed; that makes three, which then
  // become two. The lone carriage return after "b" stays.
  EXPECT_EQ(normalised("a\n\n\n\nb\rc\r\nd\n\r\n\ne"), u"a\n\n\nb\rc\nd\n\ne");
}

// Long digit runs: what a backtracking engine takes quadratic time on. The
// scanner's blocks match the reference at a size the reference still handles.
TEST(Subtitles, LongDigitRunsAgreeWithTheReference) {
  for (const std::size_t length : {1000u, 4000u}) {
    // The two long digit lines have no time line of their own, so only the short cue at the end
    // may reach the payload.
    const std::string file =
        "\n" + std::string(length, '1') + "\n" + std::string(length, '2') + "\n1\n" + kT1 + "A";
    SCOPED_TRACE(length);
    expectAgreesWithReference(file);
    const auto payload = Subtitles::parsePayload(file);
    ASSERT_EQ(payload.size(), 1u);
    EXPECT_EQ(payload.begin()->second.text, "A");
  }
}

TEST(Subtitles, ReadsAUtf8File) {
  testsupport::TempHome home;
  const auto path = home.path() / "captions.srt";
  std::ofstream(path) << "1\n" << kT1 << "\xc3\xa9t\xc3\xa9\n";
  const Subtitles subtitles(path, Subtitles::Encoding::utf8);
  ASSERT_TRUE(subtitles.parsedPayload());
  ASSERT_EQ(subtitles.parsedPayload()->size(), 1u);
  EXPECT_EQ(subtitles.parsedPayload()->find("1")->text, "\xc3\xa9t\xc3\xa9");
}

// The same captions stored as UTF-16, with either byte order mark or none
// (big-endian then), read as the UTF-8 file does.
TEST(Subtitles, ReadsAUtf16File) {
  testsupport::TempHome home;
  // The last character takes four bytes in UTF-8 and a surrogate pair in UTF-16, so the byte order
  // is also tested on a pair.
  const std::string text = "1\n" + std::string(kT1) + "\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xac\n";
  const std::u16string units = utf16(text);
  struct Case {
    const char* what;
    const char* mark;
    bool bigEndian;
  };
  const Case cases[] = {
      {"little-endian with its mark", "\xff\xfe", false},
      {"big-endian with its mark", "\xfe\xff", true},
      {"big-endian without a mark", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.mark;
    // The bytes are split by hand so that the file does not depend on the byte order of the
    // machine: "1" is written as 00 31 big-endian and 31 00 little-endian.
    for (char16_t unit : units) {
      const char high = static_cast<char>(unit >> 8);
      const char low = static_cast<char>(unit & 0xff);
      bytes += c.bigEndian ? std::string{high, low} : std::string{low, high};
    }
    const auto path = home.path() / "captions16.srt";
    // Every case reuses one file name, so the old content is truncated. The temporary stream
    // closes the file at the end of this statement, before the parser opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const Subtitles subtitles(path, Subtitles::Encoding::utf16);
    ASSERT_TRUE(subtitles.parsedPayload());
    ASSERT_EQ(subtitles.parsedPayload()->size(), 1u);
    EXPECT_EQ(subtitles.parsedPayload()->find("1")->text, "\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xac");
  }
}

TEST(Subtitles, UnreadableFilesAreErrors) {
  testsupport::TempHome home;
  const auto invalid = home.path() / "invalid.srt";
  // The bytes FF and FE never occur in valid UTF-8.
  std::ofstream(invalid) << "1\n" << kT1 << "\xff\xfe\n";
  const auto oddLength = home.path() / "odd.srt";
  // The length is given because the literal contains a NUL. Two bytes of mark and three of text
  // leave the line feed as half a unit.
  std::ofstream(oddLength, std::ios::binary) << std::string(
      "\xff\xfe"
      "1\0\n",
      5);
  const auto loneSurrogate = home.path() / "surrogate.srt";
  // The unit D800 is a high surrogate, here followed by "A" instead of a low one. The literal is
  // split before "A" because the hex escape would otherwise swallow that letter as another digit.
  std::ofstream(loneSurrogate, std::ios::binary) << std::string(
      "\xff\xfe"
      "1\0\n\0\x00\xd8"
      "A\0\n\0",
      12);
  // A missing file has an error code of its own, while the three files that cannot be decoded
  // share one.
  const struct {
    std::filesystem::path path;
    Subtitles::Encoding encoding;
    long code;
  } table[] = {
      {home.path() / "missing.srt", Subtitles::Encoding::utf8, platform::NSFileReadNoSuchFileError},
      {invalid, Subtitles::Encoding::utf8, 261},
      {oddLength, Subtitles::Encoding::utf16, 261},
      {loneSurrogate, Subtitles::Encoding::utf16, 261},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.path);
    try {
      Subtitles subtitles(c.path, c.encoding);
      ADD_FAILURE() << "no error";
    } catch (const platform::Error& error) {
      EXPECT_EQ(error.code, c.code);
    }
  }
}

}  // namespace
}  // namespace orvu
