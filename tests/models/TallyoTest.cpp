/*
 * Checks the playback reporting messages: enum numbers and names, which fields a walk visits,
 * equality, and decoding. Enum lookups and the session table's message fields are driven by tables
 * of rows, so a new case is mostly a new row. Beat and the session table are written through mut()
 * and can share storage, which shows in how NaN compares and in copies that must not alter their
 * source. The name checks at the end hold the schema's spellings in place.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "OrvuFramework/Models/Tallyo.hpp"
#include "tests/support/WalkDump.hpp"
#include "tests/support/WireBuilder.hpp"

using namespace orvu;
using testsupport::walkDump;
using testsupport::WireBuilder;

namespace {

// One expected lookup. The enum type is hidden behind the two functions, which take a plain
// number, so rows for different enums fit in one vector.
struct EnumCaseRow {
  const char* enumName;
  std::int32_t number;
  bool recognised;
  const char* protoName;  // nullptr when there is none
  std::function<std::optional<std::string_view>(std::int32_t)> lookUp;
  std::function<bool(std::int32_t)> recognises;
};

// E appears only inside the lambdas, so it cannot be deduced and each call has to name it. The
// lambdas capture nothing; the number is passed in again when the row is checked.
template <class E>
EnumCaseRow row(const char* name, std::int32_t number, bool recognised, const char* protoName) {
  return {name,
          number,
          recognised,
          protoName,
          [](std::int32_t n) { return pb::enumNameTable<E>().name(n); },
          [](std::int32_t n) { return pb::isRecognized(pb::fromNumber<E>(n)); }};
}

}  // namespace

TEST(TallyoEnums, NumbersNamesAndGaps) {
  // The false rows probe the edges: 18 is a gap between two cases, 46 lies past the last one and
  // -1 below the first. Numbers 0 to 45 make 46 slots, and the gap at 18 leaves the 45 cases
  // counted below.
  const std::vector<EnumCaseRow> rows = {
      row<Tallyo_EventName>("EventName", 17, true, "downloadError"),
      row<Tallyo_EventName>("EventName", 18, false, nullptr),
      row<Tallyo_EventName>("EventName", 19, true, "usingPlayerUI"),
      row<Tallyo_EventName>("EventName", 35, true, "DrmSession"),
      row<Tallyo_EventName>("EventName", 45, true, "error"),
      row<Tallyo_EventName>("EventName", 46, false, nullptr),
      row<Tallyo_EventName>("EventName", -1, false, nullptr),
      row<Tallyo_HDCPLevel>("HDCPLevel", 2, true, "HDCP_2_2"),
      row<Tallyo_HDCPLevel>("HDCPLevel", 4, false, nullptr),
      row<Tallyo_TallyoTechOptions>("TallyoTechOptions", 1, true, "cbsci"),
      row<Tallyo_QualityPreference>("QualityPreference", 0, true, "auto"),
      row<Tallyo_CdmLevel>("CdmLevel", 2, true, "L3"),
      row<Tallyo_ResumeType>("ResumeType", 1, true, "SDK"),
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.enumName) + " " + std::to_string(r.number));
    EXPECT_EQ(r.recognises(r.number), r.recognised);
    // A null protoName must not reach the comparison, since a string_view cannot be made from a
    // null pointer.
    if (r.protoName) {
      EXPECT_EQ(r.lookUp(r.number), r.protoName);
    } else {
      EXPECT_EQ(r.lookUp(r.number), std::nullopt);
    }
  }
  EXPECT_EQ(pb::allCases<Tallyo_EventName>().size(), 45u);
  EXPECT_EQ(pb::enumNameTable<Tallyo_EventName>().size(), 45u);
  EXPECT_EQ(pb::number(Tallyo_EventName::usingPlayerUi), 19);
  EXPECT_EQ(pb::number(Tallyo_EventName::error), 45);
  // The expected list further down follows this order, read across each line, so a new enum case
  // means changing the number at the same position.
  const std::size_t counts[] = {
      pb::allCases<Tallyo_AuthType>().size(),     pb::allCases<Tallyo_SourceType>().size(),
      pb::allCases<Tallyo_DeviceTypes>().size(),  pb::allCases<Tallyo_QualityPreference>().size(),
      pb::allCases<Tallyo_HDCPLevel>().size(),    pb::allCases<Tallyo_CdmLevel>().size(),
      pb::allCases<Tallyo_ResumeType>().size(),   pb::allCases<Tallyo_TallyoTechOptions>().size(),
      pb::allCases<Tallyo_CaptionSearch>().size()};
  EXPECT_EQ(std::vector<std::size_t>(std::begin(counts), std::end(counts)),
            (std::vector<std::size_t>{2, 2, 3, 4, 4, 3, 3, 7, 3}));
}

TEST(TallyoMessages, WalkVisitsOnlyWhatDiffersFromTheDefault) {
  Tallyo_Dimension dimension;
  dimension.videoWidth = 640;
  EXPECT_EQ(walkDump(dimension), "6: uint32 640\n");

  Tallyo_EmbedInfo embed;
  embed.sourceType = Tallyo_SourceType::offline;
  EXPECT_EQ(walkDump(embed), "5: enum 1\n");
  embed.sourceType = Tallyo_SourceType::streaming;
  EXPECT_EQ(walkDump(embed), "");

  Tallyo_Coverage coverage;
  EXPECT_EQ(walkDump(coverage), "");
  coverage.indices = {3, 1};
  EXPECT_EQ(walkDump(coverage), "1: packed uint32 [3, 1]\n");

  Tallyo_SelectedTrack track, absent;
  // The call alone makes audio present, though no field in it is set, so the track differs from
  // one without audio.
  track.audio.mut();
  EXPECT_NE(track, absent);
  EXPECT_EQ(walkDump(track), "1: message Tallyo.TrackAudio {\n}\n");

  auto widevine = Tallyo_WidevineCDM::decode(WireBuilder().varint(3, 7));
  ASSERT_TRUE(widevine.ok());
  EXPECT_EQ(pb::number(widevine.value->hdcpLevel), 7);
  EXPECT_EQ(walkDump(*widevine.value), "3: enum 7\n");

  // 18 is the gap in EventName, yet the number is kept and walked like a known one.
  auto event = Tallyo_Event::decode(WireBuilder().varint(1, 18));
  EXPECT_EQ(walkDump(*event.value), "1: enum 18\n");
}

TEST(TallyoMessages, ListsCompareInOrder) {
  Tallyo_Decoder h264, hevc;
  h264.decoderName = "h264";
  hevc.decoderName = "hevc";
  Tallyo_Android a, b;
  a.decoder = {h264, hevc};
  b.decoder = {hevc, h264};
  EXPECT_NE(a, b);
  b.decoder = {h264, hevc};
  EXPECT_EQ(a, b);
}

TEST(TallyoBeat, SignedZeroNaNAndSharedStorage) {
  Tallyo_Beat plus, minus;
  minus.mut().pt = -0.0f;
  EXPECT_EQ(walkDump(minus), "2: float -0\n");
  EXPECT_EQ(walkDump(plus), "");
  EXPECT_EQ(plus, minus);
  // Equal values must hash alike, so the hash has to treat both zeros as one although their bits
  // differ.
  EXPECT_EQ(plus.hashValue(), minus.hashValue());

  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  Tallyo_Beat withNaN;
  withNaN.mut().pt = nan;
  Tallyo_Beat sharing = withNaN;
  Tallyo_Beat twin;
  twin.mut().pt = nan;
  // Sharing storage is enough for two beats to be equal, even with a NaN inside. The twin has
  // storage of its own, so its fields are compared, and NaN never equals NaN.
  EXPECT_EQ(withNaN, sharing);
  EXPECT_NE(withNaN, twin);

  Tallyo_PerfMetrics perf, perfTwin;
  perf.meanBandwidth = std::numeric_limits<double>::quiet_NaN();
  perfTwin.meanBandwidth = perf.meanBandwidth;
  EXPECT_NE(perf, perfTwin);

  auto source = Tallyo_Beat::decode(WireBuilder().varint(1, 5).int32(4, -2));
  ASSERT_TRUE(source.ok());
  EXPECT_EQ((*source.value)->st, -2);
  Tallyo_Beat copy = *source.value;
  // The merge carries field 1 only: t goes from 5 to 9 in the copy, st stays at -2, and the source
  // keeps its 5.
  ASSERT_TRUE(copy.mergeFrom(WireBuilder().varint(1, 9)).ok());
  EXPECT_EQ((*source.value)->t, 5u);
  EXPECT_EQ(copy->t, 9u);
  EXPECT_EQ(copy->st, -2);
}

TEST(TallyoPlaybackSessionTable, DefaultsPresenceAndDecoding) {
  Tallyo_PlaybackSessionTable fresh, other;
  EXPECT_EQ(fresh, other);
  EXPECT_EQ(walkDump(fresh), "");

  Tallyo_PlaybackSessionTable defaults;
  defaults.mut().tech = Tallyo_TallyoTechOptions::dash;
  defaults.mut().captionSearch = Tallyo_CaptionSearch::click;
  defaults.mut().isUienabled = false;
  defaults.mut().watermarkCount = 0;
  EXPECT_EQ(walkDump(defaults), "");
  EXPECT_EQ(defaults, fresh);

  using Fields = Tallyo_PlaybackSessionTableFields;
  // Pairs each field number with the call that makes that message field present and leaves its
  // contents at their defaults.
  const std::vector<std::pair<std::uint32_t, std::function<void(Fields&)>>> messageFields = {
      {3, [](Fields& f) { f.embedInfo.mut(); }},
      {4, [](Fields& f) { f.dimensions.mut(); }},
      {9, [](Fields& f) { f.media.mut(); }},
      {10, [](Fields& f) { f.device.mut(); }},
      {12, [](Fields& f) { f.navigatorProps.mut(); }},
      {13, [](Fields& f) { f.coverage.mut(); }},
      {15, [](Fields& f) { f.playerPerf.mut(); }},
      {18, [](Fields& f) { f.trackCount.mut(); }},
      {20, [](Fields& f) { f.error.mut(); }},
      {21, [](Fields& f) { f.selectedTrack.mut(); }},
      {23, [](Fields& f) { f.resumed.mut(); }},
      {24, [](Fields& f) { f.android.mut(); }},
      {26, [](Fields& f) { f.toolkit.mut(); }},
      {27, [](Fields& f) { f.widevineCdm.mut(); }},
  };
  for (const auto& [number, makePresent] : messageFields) {
    SCOPED_TRACE(number);
    // A new table each time leaves the field under test as the only one walked, so the text before
    // the first colon is its number.
    Tallyo_PlaybackSessionTable table;
    makePresent(table.mut());
    EXPECT_NE(table, fresh);
    const std::string dump = walkDump(table);
    EXPECT_EQ(dump.substr(0, dump.find(':')), std::to_string(number));
    EXPECT_NE(dump.find("message Tallyo."), std::string::npos);
  }

  // The two events are appended although undeclared field 30 comes between them. An empty string
  // and an empty message look the same on the wire, so field 27 makes widevineCdm present.
  auto decoded = Tallyo_PlaybackSessionTable::decode(WireBuilder()
                                                         .varint(6, 9)
                                                         .message(14, WireBuilder().varint(1, 11))
                                                         .varint(30, 1)
                                                         .message(14, WireBuilder().varint(1, 12))
                                                         .string(27, ""));
  ASSERT_TRUE(decoded.ok());
  const auto& t = **decoded.value;
  EXPECT_EQ(pb::number(t.tech), 9);
  ASSERT_EQ(t.events.size(), 2u);
  EXPECT_EQ(t.events[0].name, Tallyo_EventName::play);
  EXPECT_EQ(t.events[1].name, Tallyo_EventName::pause);
  EXPECT_TRUE(t.widevineCdm.has());
  const std::string dump = walkDump(*decoded.value);
  // Takes the last line: the search starts before the closing newline and stops at the one ahead
  // of it. In "a\nb\n" it starts at 2, finds 1 and leaves "b\n". Field 30 as a varint has tag 240,
  // written f0 01, followed by its value 01.
  EXPECT_EQ(dump.substr(dump.rfind('\n', dump.size() - 2) + 1), "unknown: f00101\n");

  Tallyo_PlaybackSessionTable copy = *decoded.value;
  ASSERT_TRUE(copy.mergeFrom(WireBuilder().varint(6, 2)).ok());
  EXPECT_EQ(pb::number((*decoded.value)->tech), 9);
  EXPECT_EQ(copy->tech, Tallyo_TallyoTechOptions::fps);
}

TEST(TallyoMessages, NameTablesKeepTheSchemaSpellings) {
  // Names are compared letter for letter, odd spellings and capitals included, so tidying one in
  // the name table fails here.
  EXPECT_EQ(Tallyo_NavigatorProps::nameTable().name(2), "langaugesKnown");
  EXPECT_EQ(Tallyo_WidevineCDM::nameTable().name(4), "maxHDCPLevel");
  EXPECT_EQ(Tallyo_Android::nameTable().name(10), "lastOSUpdateTime");
  EXPECT_EQ(Tallyo_Toolkit::nameTable().name(4), "versionMisMatch");
  EXPECT_EQ(Tallyo_Error::nameTable().name(2), "orvu");
  EXPECT_EQ(Tallyo_PlaybackSessionTable::nameTable().size(), 27u);
  EXPECT_EQ(Tallyo_PlaybackSessionTable::fullName(), "Tallyo.PlaybackSessionTable");
  EXPECT_EQ(Tallyo_Beat().debugDescription(), "OrvuFramework.Tallyo_Beat");
}
