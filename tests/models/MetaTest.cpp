/*
 * Decodes hand-built wire input into metadata messages and checks what survives: values, list
 * order, unrecognised enum numbers and the raw bytes of undeclared fields. A decode gives back a
 * status with a value, so ok() is asserted before the value is read. Tables and player options are
 * read through -> and changed through mut() or mergeFrom(), and the copy tests check that such a
 * change stays out of the message copied from. The last tests fix the names of enum cases, types
 * and fields.
 */
#include <gtest/gtest.h>

#include "OrvuFramework/Models/Meta.hpp"
#include "tests/support/WalkDump.hpp"
#include "tests/support/WireBuilder.hpp"

using namespace orvu;
using platform::protobuf::Bytes;
using platform::protobuf::DecodeError;
using testsupport::walkDump;
using testsupport::WireBuilder;

TEST(MetaMetadataTable, DecodesTheFieldsTheDownloadListReads) {
  auto empty = Meta_MetadataTable::decode({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty.value, Meta_MetadataTable());
  EXPECT_EQ(walkDump(*empty.value), "");

  auto table = Meta_MetadataTable::decode(WireBuilder().string(1, "Film").varint(3, 95));
  ASSERT_TRUE(table.ok());
  EXPECT_EQ((*table.value)->title, "Film");
  EXPECT_EQ(static_cast<double>((*table.value)->duration), 95.0);
  EXPECT_EQ(static_cast<double>((*table.value)->aspectRatio), 0.0);
  EXPECT_FALSE((*table.value)->playerConfig.has());
  EXPECT_EQ(walkDump(*table.value), "1: string \"Film\"\n3: uint32 95\n");
}

TEST(MetaMetadataTable, KeepsUndeclaredNumbersRawAndRejectsBadInputWhole) {
  const Bytes field18 = {0x90, 0x01, 0x81, 0x00};  // 18: varint 1, not canonical
  const Bytes field21 = {0xAA, 0x01, 0x01, 'x'};   // 21: length-delimited
  auto with = Meta_MetadataTable::decode(
      WireBuilder().string(1, "t").raw(field18).varint(19, 1).raw(field21));
  auto without = Meta_MetadataTable::decode(WireBuilder().string(1, "t").varint(19, 1));
  ASSERT_TRUE(with.ok());
  // Undeclared fields are kept byte for byte and in input order, with the declared field 19
  // between them taken out. The overlong 81 00 is not shortened to 01. These bytes also count in
  // equality, as the next check shows.
  EXPECT_EQ(with.value->unknownFields(), (Bytes{0x90, 0x01, 0x81, 0x00, 0xAA, 0x01, 0x01, 'x'}));
  EXPECT_NE(*with.value, *without.value);
  EXPECT_EQ(walkDump(*with.value), "1: string \"t\"\n19: bool true\nunknown: 90018100aa010178\n");

  // Meta_DASH declares 1, 2, 6 and 7 only.
  auto dash =
      Meta_DASH::decode(WireBuilder().string(1, "a").varint(3, 1).string(6, "m").varint(8, 2));
  ASSERT_TRUE(dash.ok());
  // A tag is the field number times 8 plus the wire type, 0 for varints: field 3 gives 24, or
  // 0x18, and field 8 gives 64, or 0x40.
  EXPECT_EQ(dash.value->unknownFields(), (Bytes{0x18, 0x01, 0x40, 0x02}));

  // Field 5 arrives as a varint, which is not its declared wire type; the good field 3 after it
  // does not save the decode.
  EXPECT_EQ(Meta_MetadataTable::decode(WireBuilder().varint(5, 1).varint(3, 2)).status.error,
            DecodeError::wrongWireType);
  // 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it. The valid duration ahead of
  // it does not make the decode succeed.
  auto badTitle =
      Meta_MetadataTable::decode(WireBuilder().varint(3, 95).lengthDelimited(1, {'F', 0xC3, 0x28}));
  EXPECT_FALSE(badTitle.ok());
  EXPECT_EQ(badTitle.status.error, DecodeError::invalidUtf8);
}

TEST(MetaMetadataTable, ListsKeepOrderAndOpenEnumNumbers) {
  // Field 7 comes once packed and once single, and both forms feed one list: 2, 7, then 1.
  auto table = Meta_MetadataTable::decode(
      WireBuilder()
          .packedVarints(7, {2, 7})
          .varint(7, 1)
          .message(13, WireBuilder().string(1, "u1").string(2, "en"))
          .message(13, WireBuilder().string(1, "u2").string(3, ""))
          .message(14, WireBuilder().string(2, "https://licence").string(6, "k1"))
          .message(14, WireBuilder().string(4, "cert").string(6, "k2")));
  ASSERT_TRUE(table.ok());
  const auto& t = **table.value;
  ASSERT_EQ(t.tech.size(), 3u);
  EXPECT_EQ(t.tech[0], Meta_TechOptions::fps);
  EXPECT_FALSE(pb::isRecognized(t.tech[1]));
  EXPECT_EQ(pb::number(t.tech[1]), 7);
  EXPECT_EQ(t.tech[2], Meta_TechOptions::cbcsi);
  ASSERT_EQ(t.captions.size(), 2u);
  EXPECT_EQ(t.captions[0].url, "u1");
  // An absent label also reads as an empty string, so a caller needs has() to tell it from the
  // next caption's empty one.
  EXPECT_FALSE(t.captions[0].label.has());
  EXPECT_EQ(t.captions[0].label.get(), "");
  EXPECT_TRUE(t.captions[1].label.has());  // present and empty
  EXPECT_EQ(walkDump(t.captions[1]), "1: string \"u2\"\n3: string \"\"\n");
  // The second occurrence of field 14 merged into the first.
  EXPECT_EQ(t.fps->licenseServer, "https://licence");
  EXPECT_EQ(t.fps->certificate, "cert");
  // Lists join when messages merge: each occurrence brought one key, and both are kept in order.
  EXPECT_EQ(t.fps->keyIds, (std::vector<std::string>{"k1", "k2"}));
}

TEST(MetaMetadataTable, DecodingIntoACopyReachesNestedSharedStorageWithoutTouchingTheOriginal) {
  auto original = Meta_MetadataTable::decode(WireBuilder().string(1, "t").message(
      12, WireBuilder().message(3, WireBuilder().varint(2, 1).varint(16, 10))));
  ASSERT_TRUE(original.ok());
  Meta_MetadataTable copy = *original.value;
  EXPECT_EQ(copy, *original.value);
  // Only skipDuration is sent, two messages deep. The copy must detach its options as well as its
  // outer table, or the original's 10 would become 30 too.
  ASSERT_TRUE(copy.mergeFrom(WireBuilder().message(
                                 12, WireBuilder().message(3, WireBuilder().varint(16, 30))))
                  .ok());
  const auto& before = (*original.value)->playerConfig->options.get();
  const auto& after = copy->playerConfig->options.get();
  EXPECT_EQ(before->skipDuration, 10u);
  EXPECT_EQ(after->skipDuration, 30u);
  // Only the first input set this, so the nested message was merged and not replaced.
  EXPECT_TRUE(after->showTimeText);
  EXPECT_FALSE(after.sharesStorageWith(before));
  EXPECT_NE(copy, *original.value);
}

TEST(MetaPlayerConfigOptions, DefaultsCopiesAndListEncodings) {
  auto empty = Meta_PlayerConfigOptions::decode({});
  ASSERT_TRUE(empty.ok());
  const auto& o = **empty.value;
  EXPECT_FALSE(o.showTimeText || o.enablePiP || o.showClearStorageOption);
  EXPECT_EQ(o.skipDuration, 0u);
  EXPECT_TRUE(o.playbackSpeedOptions.empty() && o.collapseInSettings.empty());
  EXPECT_EQ(o.initialPlayButtonShape, Meta_PlayButtonShape::circle);
  EXPECT_EQ(o.initialDurationPosition, Meta_ElementPosition::none);
  EXPECT_FALSE(o.qualityTrackLabels.has() || o.captionGlobalStyles.has());
  // Reading through an absent message gives its defaults instead of failing.
  EXPECT_EQ(o.qualityTrackLabels->separator, "");
  EXPECT_TRUE(o.qualityTrackLabels->label.empty());

  Meta_PlayerConfigOptions first = *empty.value;
  Meta_PlayerConfigOptions second = first;
  second.mut().showForward = true;
  EXPECT_FALSE(first->showForward);
  EXPECT_NE(first, second);

  // Repeated numbers may come packed in one field or as separate fields; both must decode to the
  // same list.
  auto packed = Meta_PlayerConfigOptions::decode(WireBuilder().packedDoubles(15, {1.0, 0.5, 2.0}));
  auto unpacked = Meta_PlayerConfigOptions::decode(
      WireBuilder().float64(15, 1.0).float64(15, 0.5).float64(15, 2.0));
  ASSERT_TRUE(packed.ok() && unpacked.ok());
  EXPECT_EQ(*packed.value, *unpacked.value);
  EXPECT_EQ((*packed.value)->playbackSpeedOptions, (std::vector<double>{1.0, 0.5, 2.0}));

  // An empty nested message still counts as present. Field 41 is sent before 33, but the walk goes
  // by field number.
  auto labels = Meta_PlayerConfigOptions::decode(
      WireBuilder().message(41, WireBuilder()).packedVarints(33, {1, 7}));
  ASSERT_TRUE(labels.ok());
  EXPECT_TRUE((*labels.value)->qualityTrackLabels.has());
  EXPECT_EQ(pb::number((*labels.value)->collapseInSettings[1]), 7);
  EXPECT_EQ(walkDump(*labels.value),
            "33: packed enum [1, 7]\n41: message Meta.QualityTrackLabels {\n}\n");
}

TEST(MetaEnums, NamesCasesAndUnrecognisedNumbers) {
  EXPECT_EQ(pb::allCases<Meta_QualityLabels>().size(), 9u);
  EXPECT_EQ(pb::allCases<Meta_QualityLabels>().front(), Meta_QualityLabels::mb);
  EXPECT_EQ(pb::allCases<Meta_QualityLabels>().back(), Meta_QualityLabels::natural);
  EXPECT_EQ(pb::enumNameTable<Meta_QualityLabels>().name(3), "ROUNDED_kbps");
  EXPECT_EQ(pb::enumNameTable<Meta_QualityLabels>().name(4), "kbps");
  EXPECT_EQ(pb::enumNameTable<Meta_TechOptions>().name(1), "cbcsi");
  const auto seven = pb::fromNumber<Meta_CollapseSettings>(7);
  EXPECT_FALSE(pb::isRecognized(seven));
  EXPECT_EQ(pb::number(seven), 7);
  EXPECT_EQ(pb::allCases<Meta_CollapseSettings>().size(), 7u);
}

TEST(MetaMessages, NamesOfTypesAndFields) {
  EXPECT_EQ(Meta_MetadataTable::fullName(), "Meta.MetadataTable");
  EXPECT_EQ(Meta_PlayerConfigOptions::fullName(), "Meta.PlayerConfigOptions");
  EXPECT_EQ(Meta_Posters().debugDescription(), "OrvuFramework.Meta_Posters");
  const auto& names = Meta_MetadataTable::nameTable();
  EXPECT_EQ(names.size(), 25u);
  EXPECT_EQ(names.name(2), "description");
  // No name for 18 means the field is undeclared, which is why the earlier test finds its bytes
  // among the unknown fields.
  EXPECT_EQ(names.name(18), std::nullopt);
  EXPECT_EQ(names.name(24), "scrubbingPreviewUrl");
  EXPECT_EQ(Meta_PlayerConfigOptions::nameTable().size(), 42u);
  EXPECT_EQ(Meta_PlayerConfigOptions::nameTable().name(42), "captionGlobalStyles");
  EXPECT_EQ(Meta_FPS::nameTable().name(3), "assetId");
}
