/*
 * Pins down when a manifest field counts as present, using WireBuilder to make encoded input and
 * walkDump to print the fields a message visits. Plain fields drop out of the walk at their
 * default, while fields written through set() stay even when zero or empty. Equality follows the
 * same lines, apart from negative zero and NaN. Representations and adaptation sets are written
 * through mut() and can share storage, so a changed copy must leave its source alone.
 */
#include <gtest/gtest.h>

#include <limits>

#include "OrvuFramework/Models/Manifest.hpp"
#include "tests/support/WalkDump.hpp"
#include "tests/support/WireBuilder.hpp"

using namespace orvu;
using testsupport::walkDump;
using testsupport::WireBuilder;

TEST(ManifestSegments, PresenceRulesOfTheSmallMessages) {
  Manifest_ContentProtection protection;
  EXPECT_EQ(protection.schemeIDUri, Manifest_CpSchemeIdUri::mp4Protection);
  EXPECT_EQ(walkDump(protection), "");
  Manifest_ContentProtection scheme;
  scheme.schemeIDUri = Manifest_CpSchemeIdUri::mp4Protection;
  EXPECT_EQ(scheme, protection);
  // cenc is number 0, yet set() makes it present, so it is walked where schemeIDUri at its default
  // is not.
  protection.value.set(Manifest_ContentProtectionValue::cenc);
  EXPECT_EQ(walkDump(protection), "1: enum 0\n");
  EXPECT_NE(protection, Manifest_ContentProtection());

  auto seven = Manifest_ContentProtection::decode(WireBuilder().varint(1, 7));
  ASSERT_TRUE(seven.ok());
  EXPECT_TRUE(seven.value->value.has());
  EXPECT_EQ(pb::number(seven.value->value.get()), 7);

  Manifest_ContentProtection pssh;
  pssh.pssh.set({});
  EXPECT_EQ(walkDump(pssh), "4: bytes \n");
  EXPECT_NE(pssh, Manifest_ContentProtection());

  auto timeline = Manifest_SegmentTimeline::decode(WireBuilder().int32(2, -1));
  ASSERT_TRUE(timeline.ok());
  EXPECT_EQ(timeline.value->repeat, -1);
  EXPECT_EQ(walkDump(*timeline.value), "2: int32 -1\n");

  // The same field name follows two rules: here a set 0 is kept, while the template's plain 0
  // drops out.
  Manifest_SegmentBase base;
  base.presentationTimeOffset.set(0);
  EXPECT_EQ(walkDump(base), "4: uint32 0\n");
  Manifest_SegmentTemplate segmentTemplate;
  segmentTemplate.presentationTimeOffset = 0;
  EXPECT_EQ(walkDump(segmentTemplate), "");

  // Both occurrences of field 4 merge into one timeline. Were the second to replace the first, the
  // duration would be lost.
  auto merged = Manifest_SegmentTemplate::decode(WireBuilder()
                                                     .message(4, WireBuilder().varint(1, 2000))
                                                     .message(4, WireBuilder().int32(2, 3)));
  ASSERT_TRUE(merged.ok());
  EXPECT_EQ(merged.value->segmentTimeline->duration, 2000u);
  EXPECT_EQ(merged.value->segmentTimeline->repeat, 3);
}

TEST(ManifestSegments, SameLayoutDifferentTypes) {
  Manifest_SupplementalProperty property;
  Manifest_Role role;
  property.schemeIDUri = role.schemeIDUri = "urn:mpeg:dash:role:2011";
  property.value = role.value = "main";
  EXPECT_EQ(property, Manifest_SupplementalProperty(property));
  // Values and name tables match, so only the type can tell these two apart.
  EXPECT_FALSE(property.isEqualTo(role));
  EXPECT_FALSE(role.isEqualTo(property));
  EXPECT_EQ(Manifest_Role::nameTable().entries(),
            Manifest_SupplementalProperty::nameTable().entries());
}

TEST(ManifestEnums, CasesInNumberOrder) {
  EXPECT_EQ(pb::allCases<Manifest_MPDType>().size(), 2u);
  EXPECT_EQ(pb::allCases<Manifest_MPDType>()[0], Manifest_MPDType::static_);
  EXPECT_EQ(pb::enumNameTable<Manifest_MPDType>().name(0), "STATIC");
  EXPECT_EQ(pb::allCases<Manifest_CpSchemeIdUri>().back(), Manifest_CpSchemeIdUri::playReady);
  EXPECT_EQ(pb::enumNameTable<Manifest_ContentType>().name(2), "TEXT");
}

TEST(ManifestMPDTable, DefaultsFloatsAndPresence) {
  Manifest_MPDTable table;
  EXPECT_EQ(walkDump(table), "");
  table.type = Manifest_MPDType::live;
  EXPECT_EQ(walkDump(table), "7: enum 1\n");
  table.type = Manifest_MPDType::static_;
  EXPECT_EQ(table, Manifest_MPDTable());

  Manifest_MPDTable minusZero;
  // -0.0f equals 0.0f, so the tables compare equal, but the walk still visits the field and so
  // keeps the sign.
  minusZero.mediaPresentationDuration = -0.0f;
  EXPECT_EQ(walkDump(minusZero), "8: float -0\n");
  EXPECT_EQ(minusZero, Manifest_MPDTable());
  Manifest_MPDTable nan;
  nan.mediaPresentationDuration = std::numeric_limits<float>::quiet_NaN();
  // NaN differs from itself and the field is compared by value, so even a straight copy is
  // unequal.
  const Manifest_MPDTable nanCopy = nan;
  EXPECT_NE(nan, nanCopy);

  Manifest_MPDTable buffer;
  buffer.minBufferTime.set(0.0);
  EXPECT_EQ(walkDump(buffer), "6: optional double 0\n");
  EXPECT_NE(buffer, Manifest_MPDTable());

  Manifest_Period period;
  period.duration.set("");
  EXPECT_EQ(walkDump(period), "3: string \"\"\n");
}

TEST(ManifestRepresentation, SharedStorageAndBaseUrl) {
  Manifest_Representation a, b;
  EXPECT_TRUE(a.sharesStorageWith(b));
  EXPECT_EQ(a, b);
  // Going through mut() is no change in itself: with the default written back, b still equals a.
  b.mut().baseURL = {};
  EXPECT_EQ(a, b);
  EXPECT_EQ(walkDump(b), "");
  b.mut().baseURL = {'/'};
  EXPECT_EQ(walkDump(b), "10: bytes 2f\n");

  Manifest_AdaptationSet set;
  set.mut().contentType = Manifest_ContentType::video;
  set.mut().subsegmentStartsWithSap.set(0);
  set.mut().subsegmentAlignment = false;
  EXPECT_EQ(walkDump(set), "2: enum 1\n11: uint32 0\n");

  // Field 16 is a list, so each occurrence appends an element instead of merging, giving ids 1 and
  // 2.
  auto decoded = Manifest_AdaptationSet::decode(WireBuilder()
                                                    .message(16, WireBuilder().varint(1, 1))
                                                    .message(16, WireBuilder().varint(1, 2)));
  ASSERT_TRUE(decoded.ok());
  ASSERT_EQ((*decoded.value)->representation.size(), 2u);
  EXPECT_EQ((*decoded.value)->representation[1]->id, 2u);

  Manifest_AdaptationSet copy = *decoded.value;
  EXPECT_EQ(copy, *decoded.value);
  // The merge appends a third element to the copy; the original must still hold two, or the write
  // went through shared storage.
  ASSERT_TRUE(copy.mergeFrom(WireBuilder().message(16, WireBuilder().varint(1, 3))).ok());
  EXPECT_EQ((*decoded.value)->representation.size(), 2u);
  EXPECT_EQ(copy->representation.size(), 3u);
}
