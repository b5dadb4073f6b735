/*
 * Pins down how protobuf messages behave as values: which fields a walk visits, how equality and
 * hashing treat zero, NaN and presence, when copies share storage, and what the name and enum
 * tables answer. Test_Kinds and Test_Node expose their fields directly, while Test_Shared and
 * Test_Outer are read through -> and changed through mut(), which separates shared storage first.
 * Unrecognised bytes sit beside the fields and count in walks, equality and hashes alike. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <unordered_set>

#include "Platform/Protobuf/HashVisitor.hpp"
#include "tests/protobuf/TestMessages.hpp"
#include "tests/support/WalkDump.hpp"
#include "tests/support/WireBuilder.hpp"

using platform::protobuf::Bytes;
using prototest::Test_Color;
using prototest::Test_Kinds;
using prototest::Test_Node;
using prototest::Test_Outer;
using prototest::Test_Shared;
using testsupport::walkDump;
using testsupport::WireBuilder;

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
}

TEST(FieldWalk, VisitsSetFieldsByTheirPresenceRules) {
  Test_Kinds m;
  EXPECT_EQ(walkDump(m), "");
  m.ratio = -0.0f;               // bit pattern not zero: visited
  m.precise = 0.0;               // +0: not visited
  m.maybeRatio.set(0.0f);        // present at the default: visited
  m.maybeText.set("");           // likewise
  m.color = Test_Color::red;     // number 0: not visited
  m.node.mut();                  // present and empty: visited
  m.colors = {Test_Color::red};  // non-empty list: visited as one packed entry
  // On the wire 0xF8 0x01 is the tag 248, which is field 31 with wire type 0, and the last byte is
  // its value 1. The walk reports these bytes raw, after the known fields.
  m.setUnknownFields({0xF8, 0x01, 0x01});
  // Entries come in field number order, not in the order of assignment: the colors were set after
  // the node, yet 16 precedes 21.
  EXPECT_EQ(walkDump(m),
            "4: float -0\n"
            "9: optional float 0\n"
            "10: string \"\"\n"
            "16: packed enum [0]\n"
            "21: message Test.Node {\n"
            "}\n"
            "unknown: f80101\n");
  m.ratio = kNaN;
  EXPECT_NE(walkDump(m).find("4: float nan"), std::string::npos);
}

TEST(FieldWalk, StopsWhenTheVisitorReportsAnError) {
  // Routes each kind of visit through one counter, so the test does not depend on which fields
  // come first.
  class Counting final : public platform::protobuf::FieldVisitor {
   public:
    int visits = 0;
    // Returns true for the first visit and false for the second, which asks the walk to stop
    // there.
    bool step() { return ++visits < 2; }
    bool visitBool(std::uint32_t, bool) override { return step(); }
    bool visitUInt32(std::uint32_t, std::uint32_t) override { return step(); }
    bool visitInt32(std::uint32_t, std::int32_t) override { return step(); }
    bool visitFloat(std::uint32_t, float, bool) override { return step(); }
    bool visitDouble(std::uint32_t, double, bool) override { return step(); }
    bool visitString(std::uint32_t, std::string_view) override { return step(); }
    bool visitBytes(std::uint32_t, std::span<const std::uint8_t>) override { return step(); }
    bool visitEnum(std::uint32_t, std::int32_t) override { return step(); }
    bool visitMessage(std::uint32_t, const platform::protobuf::Message&) override { return step(); }
    bool visitPackedUInt32(std::uint32_t, std::span<const std::uint32_t>) override {
      return step();
    }
    bool visitPackedInt32(std::uint32_t, std::span<const std::int32_t>) override { return step(); }
    bool visitPackedFloat(std::uint32_t, std::span<const float>) override { return step(); }
    bool visitPackedDouble(std::uint32_t, std::span<const double>) override { return step(); }
    bool visitPackedEnum(std::uint32_t, platform::protobuf::EnumListView) override {
      return step();
    }
    bool visitStrings(std::uint32_t, std::span<const std::string>) override { return step(); }
    bool visitBytesList(std::uint32_t, std::span<const Bytes>) override { return step(); }
    bool visitMessages(std::uint32_t, platform::protobuf::MessageListView) override {
      return step();
    }
    bool visitUnknownFields(std::span<const std::uint8_t>) override { return step(); }
  };
  // Three fields and the unknown bytes make four entries to visit. A count of two shows that the
  // walk left the rest alone, and traverse passes the false on to its caller.
  Test_Kinds m;
  m.flag = true;
  m.count = 1;
  m.text = "x";
  m.setUnknownFields({0xF8, 0x01, 0x01});
  Counting visitor;
  EXPECT_FALSE(m.traverse(visitor));
  EXPECT_EQ(visitor.visits, 2);
}

TEST(MessageEquality, FollowsNumericPresenceAndOrderRules) {
  Test_Kinds a, b;
  a.ratio = -0.0f;
  b.ratio = 0.0f;
  EXPECT_EQ(a, b);  // -0 == +0
  a.ratio = kNaN;
  Test_Kinds copy = a;
  EXPECT_NE(a, copy);  // NaN is unequal even to its own copy in a plain message
  // Back to zero, because a NaN left here would make every later comparison unequal whatever else
  // differs.
  a.ratio = 0;

  b.maybeCount.set(0);
  EXPECT_NE(a, b);  // present at the default differs from absent
  b.maybeCount.clear();
  b.node.mut();
  EXPECT_NE(a, b);  // a present empty message differs from an absent one
  // Clearing makes the field absent again rather than empty, so the two messages are equal once
  // more and the next step starts from a single difference.
  b.node.clear();
  EXPECT_EQ(a, b);

  a.counts = {1, 2};
  b.counts = {2, 1};
  // The same elements in another order make a different list.
  EXPECT_NE(a, b);
  b.counts = {1, 2};
  b.setUnknownFields({0x08});
  EXPECT_NE(a, b);  // unrecognised bytes take part
}

TEST(MessageEquality, AgainstAnyMessageIsFalseAcrossTypes) {
  Test_Node node;
  Test_Kinds kinds;
  const platform::protobuf::Message& asAny = node;
  // Both messages are empty, so the type alone makes them unequal.
  EXPECT_FALSE(kinds.isEqualTo(asAny));
  EXPECT_TRUE(Test_Node().isEqualTo(asAny));
  // The reference still points at this node, so the change shows through it and a default node no
  // longer matches.
  node.value = 1;
  EXPECT_FALSE(Test_Node().isEqualTo(asAny));
}

TEST(MessageHash, EqualValuesHashAlikeIncludingSignedZero) {
  // Each pair is equal; the walk visits -0 but not +0 in a field without presence.
  Test_Kinds plusZero, minusZero;
  minusZero.ratio = -0.0f;
  EXPECT_EQ(plusZero, minusZero);
  EXPECT_EQ(plusZero.hashValue(), minusZero.hashValue());

  Test_Kinds listPlus, listMinus;
  // List elements follow the same rule: +0 and -0 are equal, so they must hash alike inside a list
  // too.
  listPlus.precises = {0.0, 1.0};
  listMinus.precises = {-0.0, 1.0};
  EXPECT_EQ(listPlus.hashValue(), listMinus.hashValue());

  Test_Kinds optionalPlus, optionalMinus;
  optionalPlus.maybeRatio.set(0.0f);
  optionalMinus.maybeRatio.set(-0.0f);
  EXPECT_EQ(optionalPlus, optionalMinus);
  EXPECT_EQ(optionalPlus.hashValue(), optionalMinus.hashValue());
  EXPECT_NE(optionalPlus.hashValue(), Test_Kinds().hashValue());  // presence is hashed

  // Values that differ hash apart here (not required, but a hash that ignored fields would).
  std::unordered_set<std::size_t> hashes;
  Test_Kinds m;
  hashes.insert(m.hashValue());
  m.count = 1;
  hashes.insert(m.hashValue());
  // Moves the value 1 from one field to another: the hash must depend on which field holds a
  // value, not just on the value.
  m.count = 0;
  m.delta = 1;
  hashes.insert(m.hashValue());
  m.texts = {"a", "b"};
  hashes.insert(m.hashValue());
  // The same characters as before in one string instead of two, so the hash has to take in where
  // each element ends.
  m.texts = {"ab"};
  hashes.insert(m.hashValue());
  m.setUnknownFields({0x08, 0x01});
  hashes.insert(m.hashValue());
  m.node.mut().value = 3;
  hashes.insert(m.hashValue());
  // Seven inserts and seven entries: no two of the states above shared a hash.
  EXPECT_EQ(hashes.size(), 7u);
  EXPECT_EQ(std::hash<Test_Kinds>()(m), m.hashValue());
}

TEST(SharedStorage, CopiesShareUntilOneChanges) {
  Test_Shared a;
  a.mut().text = "a";
  Test_Shared b = a;
  EXPECT_TRUE(b.sharesStorageWith(a));
  // The storage is shared at this point, so mut() gives b its own copy before the write and a
  // keeps its text.
  b.mut().text = "b";
  EXPECT_FALSE(b.sharesStorageWith(a));
  EXPECT_EQ(a->text, "a");
  EXPECT_EQ(b->text, "b");

  // The unrecognised store stays in the value, not in the shared storage.
  Test_Shared c = a;
  c.setUnknownFields({0x20, 0x01});
  EXPECT_TRUE(c.sharesStorageWith(a));
  EXPECT_TRUE(a.unknownFields().empty());
  // Sharing storage settles equality for the fields only; the unrecognised bytes are still
  // compared.
  EXPECT_NE(a, c);
}

TEST(SharedStorage, DefaultsShareOneStorageThatIsNeverWritten) {
  Test_Shared first, second;
  EXPECT_TRUE(first.sharesStorageWith(second));
  EXPECT_TRUE(first.sharesStorageWith(Test_Shared::defaultInstance()));
  // Without a private copy made first, this write would reach the storage behind every default
  // message, which the next two lines would notice.
  first.mut().text = "changed";
  EXPECT_EQ(second->text, "");
  EXPECT_EQ(Test_Shared()->text, "");
}

TEST(SharedStorage, EqualityTrustsSharedStorageAndComparesOtherwise) {
  Test_Shared a;
  a.mut().ratio = kNaN;
  Test_Shared sharing = a;
  Test_Shared twin;
  twin.mut().ratio = kNaN;
  EXPECT_EQ(a, sharing);  // same storage object: fields count as equal
  EXPECT_NE(a, twin);     // own storage: NaN != NaN

  Test_Shared x, y;
  x.mut().text = "same";
  y.mut().text = "same";
  EXPECT_EQ(x, y);
}

TEST(SharedStorage, DecodingIntoACopyLeavesTheOriginalIncludingNestedSharedStorage) {
  auto original = Test_Outer::decode(
      WireBuilder().string(1, "outer").message(2, WireBuilder().string(2, "inner")));
  ASSERT_TRUE(original.ok());
  Test_Outer copy = *original.value;
  // Two levels have to separate here: the copy's outer storage, then the inner message, which the
  // separated outer storage would otherwise still share with the original.
  ASSERT_TRUE(copy.mergeFrom(WireBuilder().message(2, WireBuilder().string(2, "changed"))).ok());
  EXPECT_EQ((*original.value)->inner.get()->text, "inner");
  EXPECT_EQ(copy->inner.get()->text, "changed");
  // The merged bytes hold no field 1, so the name from the first decode stays.
  EXPECT_EQ(copy->name, "outer");
  EXPECT_FALSE(copy.sharesStorageWith(*original.value));
}

TEST(NameTables, AreBuiltOnceFromTheFieldTable) {
  const auto& table = Test_Kinds::nameTable();
  // There are 20 entries although the numbers reach 21, the node in the walk test: number 20 is a
  // gap, and asking for it yields no name.
  EXPECT_EQ(table.size(), 20u);
  EXPECT_EQ(table.name(10), "maybeText");
  EXPECT_EQ(table.name(20), std::nullopt);
  EXPECT_EQ(Test_Kinds::fullName(), "Test.Kinds");
  EXPECT_EQ(Test_Kinds().debugDescription(), "ProtobufTests.Test_Kinds");

  // Each thread writes its own slot and both are joined before the slots are read, so no lock is
  // needed. Equal addresses mean that both threads got the same table, even if they asked for it
  // at the same moment.
  const platform::protobuf::NameTable* seen[2] = {};
  std::thread one([&] { seen[0] = &Test_Node::nameTable(); });
  std::thread two([&] { seen[1] = &Test_Node::nameTable(); });
  one.join();
  two.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0]->name(2), "child");
}

TEST(OpenEnums, KeepAnyNumber) {
  namespace pb = platform::protobuf;
  EXPECT_EQ(pb::fromNumber<Test_Color>(2), Test_Color::blue);
  // No case has the number -5. The value keeps it instead of falling back to a known case, so it
  // can be read back unchanged.
  const auto unknown = pb::fromNumber<Test_Color>(-5);
  EXPECT_FALSE(pb::isRecognized(unknown));
  EXPECT_EQ(pb::number(unknown), -5);
  EXPECT_EQ(pb::allCases<Test_Color>().size(), 3u);
  // The protobuf name is spelled in capitals, unlike the C++ enumerator.
  EXPECT_EQ(pb::protoName(Test_Color::green), "GREEN");
  EXPECT_EQ(pb::enumNameTable<Test_Color>().name(2), "BLUE");
  EXPECT_EQ(pb::enumNameTable<Test_Color>().name(3), std::nullopt);
}
