/*
 * Feeds hand-made protobuf bytes to the decoder and checks either the exact error or the resulting
 * message. Inputs come from WireBuilder when they are well formed enough to build, and from raw
 * byte lists when a tag, length or varint has to be wrong or unusual. Most tests decode into
 * Test_Kinds, whose field table gives the numbers their meaning, and the depth test also uses the
 * self-nesting Test_Node. Successful results are checked through the members, the unknown-field
 * bytes and a text dump of the walk over the message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/protobuf/TestMessages.hpp"
#include "tests/support/WalkDump.hpp"
#include "tests/support/WireBuilder.hpp"

using platform::protobuf::Bytes;
using platform::protobuf::DecodeError;
using prototest::Test_Kinds;
using prototest::Test_Node;
using testsupport::WireBuilder;

namespace {

struct MalformedCase {
  const char* name;
  Bytes input;
  DecodeError error;
};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Zero times gives an empty result. The depth test uses this to stack group tags.
Bytes repeated(const Bytes& unit, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

}  // namespace

TEST(WireDecoding, RejectsMalformedInputWithTheFirstError) {
  // A tag is number << 3 | wire type, as a varint: 0x10 is field 2 as varint, and 0xB3 0x01 is 179
  // = 22 << 3 | 3, the start of group 22, which 0xBC 0x01 (188 = 23 << 3 | 4) must not close. In
  // the packed varint case the length 2 covers only 0x01 0x80, so the last varint is cut although
  // a further byte follows the run. The packed doubles case declares 7 bytes, which 8 does not
  // divide.
  const std::vector<MalformedCase> cases = {
      {"varint of eleven bytes",
       {0x10, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
       DecodeError::malformedVarint},
      {"varint cut short", {0x10, 0x80}, DecodeError::truncated},
      {"tag cut short", {0x80}, DecodeError::truncated},
      {"length beyond the end", {0x32, 0x05, 'a', 'b'}, DecodeError::truncated},
      {"fixed32 cut short", {0x25, 0x00, 0x00}, DecodeError::truncated},
      {"fixed64 cut short", {0x29, 0x00, 0x00, 0x00}, DecodeError::truncated},
      {"field number zero", {0x00, 0x01}, DecodeError::malformedTag},
      {"wire type 6", {0x0E}, DecodeError::malformedTag},
      {"wire type 7", {0x0F}, DecodeError::malformedTag},
      {"tag above 32 bits", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, DecodeError::malformedTag},
      {"stray end-group", {0x08, 0x01, 0xF4, 0x01}, DecodeError::malformedTag},
      {"end-group of another number", {0xB3, 0x01, 0xBC, 0x01}, DecodeError::malformedTag},
      {"group never closed", {0xB3, 0x01, 0x08, 0x01}, DecodeError::truncated},
      {"uint32 sent as fixed32", WireBuilder().fixed32(2, 1), DecodeError::wrongWireType},
      {"bool sent length-delimited", WireBuilder().string(1, "x"), DecodeError::wrongWireType},
      {"float sent as varint", WireBuilder().varint(4, 1), DecodeError::wrongWireType},
      {"double sent as fixed32", WireBuilder().fixed32(5, 1), DecodeError::wrongWireType},
      {"string sent as varint", WireBuilder().varint(6, 1), DecodeError::wrongWireType},
      {"optional sent with wrong type", WireBuilder().varint(10, 1), DecodeError::wrongWireType},
      {"message sent as varint", WireBuilder().varint(21, 1), DecodeError::wrongWireType},
      {"repeated uint32 as fixed64", WireBuilder().fixed64(12, 1), DecodeError::wrongWireType},
      {"repeated message as group", {0x9B, 0x01, 0x9C, 0x01}, DecodeError::wrongWireType},
      {"packed doubles not a multiple of 8",
       {0x7A, 0x07, 0, 0, 0, 0, 0, 0, 0},
       DecodeError::malformedLength},
      {"packed varint cut at the run's end",
       {0x62, 0x02, 0x01, 0x80, 0x01},
       DecodeError::truncated},
      {"nested message cut inside", WireBuilder().lengthDelimited(21, {0x08}),
       DecodeError::truncated},
      {"nested message longer than the input",
       {0xAA, 0x01, 0x04, 0x08, 0x01},
       DecodeError::truncated},
      {"overlong UTF-8 form", WireBuilder().lengthDelimited(6, {0xC0, 0x80}),
       DecodeError::invalidUtf8},
      {"UTF-8 surrogate", WireBuilder().lengthDelimited(6, {0xED, 0xA0, 0x80}),
       DecodeError::invalidUtf8},
      {"UTF-8 above U+10FFFF", WireBuilder().lengthDelimited(6, {0xF4, 0x90, 0x80, 0x80}),
       DecodeError::invalidUtf8},
      {"lone continuation byte", WireBuilder().lengthDelimited(6, {'a', 0x80}),
       DecodeError::invalidUtf8},
      {"sequence cut short", WireBuilder().lengthDelimited(6, {'a', 0xE2, 0x82}),
       DecodeError::invalidUtf8},
      {"invalid UTF-8 in an optional string", WireBuilder().lengthDelimited(10, {0xFF}),
       DecodeError::invalidUtf8},
      {"invalid UTF-8 in a string list", WireBuilder().lengthDelimited(17, {0xFE}),
       DecodeError::invalidUtf8},
      {"invalid UTF-8 deep in a nested message",
       WireBuilder()
           .message(19, WireBuilder().message(2, WireBuilder().varint(1, 1)))
           .lengthDelimited(6, {0xC1, 0xBF}),
       DecodeError::invalidUtf8},
  };
  for (const auto& c : cases) {
    // Names the case in the output, since the loop would otherwise report the same lines for each
    // failure.
    SCOPED_TRACE(c.name);
    auto decoded = Test_Kinds::decode(c.input);
    EXPECT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.status.error, c.error);
  }
}

TEST(WireDecoding, AcceptsWhatTheFormatAllows) {
  // Valid UTF-8 of every length, and the same invalid bytes in a bytes field.
  auto decoded = Test_Kinds::decode(
      WireBuilder()
          .string(6, "a\xC2\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")
          .lengthDelimited(7, {0xC0, 0x80, 0xFF})
          .raw({0x10, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00})
          .varint(1, 2)
          .raw({0x08, 0x80, 0x80, 0x80, 0x80, 0x10}));  // bit 32 only
  ASSERT_TRUE(decoded.ok()) << platform::protobuf::describe(decoded.status.error);
  EXPECT_EQ(decoded.value->text, "a\xC2\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // These bytes would be refused in a string field; a bytes field takes them unchecked.
  EXPECT_EQ(decoded.value->blob, (Bytes{0xC0, 0x80, 0xFF}));
  EXPECT_EQ(decoded.value->count, 1u);  // a ten-byte, non-canonical varint
  // Field 1 is sent twice and the last value counts: 0x10 << 28 = 2^32. Cutting it to 32 bits
  // before the test for zero would give false.
  EXPECT_TRUE(decoded.value->flag);     // a bool is any non-zero varint

  // No bytes at all is a valid message in which each field keeps its default.
  auto empty = Test_Kinds::decode({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty.value, Test_Kinds());
  EXPECT_TRUE(empty.value->unknownFields().empty());
}

TEST(WireDecoding, TypedDecodesFollowProto3Rules) {
  WireBuilder input;
  // The calls append in this order, which matters: repeated fields collect across separate
  // occurrences, and a later scalar replaces an earlier one.
  input.varint(2, 7)
      .varint(2, 0x1'0000'0005)  // last wins; uint32 keeps the low 32 bits
      .int32(3, -1)              // ten-byte varint of -1
      .varint(8, 7)              // unnamed enum number stays in the field
      .varint(11, 0)             // optional present at its default
      .varint(12, 1)
      .packedVarints(12, {2, 3})
      .varint(12, 4)  // packed and unpacked mixed
      .packedVarints(16, {2, 9})
      .varint(16, 0x7FFFFFFF)
      .packedDoubles(15, {1.5})
      .float64(15, 2.5)
      .string(17, "a")
      .string(17, "")
      .message(21, WireBuilder().varint(1, 5))
      .message(21, WireBuilder().message(2, WireBuilder().varint(1, 6)))  // merges
      .message(19, WireBuilder())
      .message(19, WireBuilder().varint(1, 1));
  auto decoded = Test_Kinds::decode(input);
  ASSERT_TRUE(decoded.ok()) << platform::protobuf::describe(decoded.status.error);
  const auto& m = *decoded.value;
  EXPECT_EQ(m.count, 5u);
  EXPECT_EQ(m.delta, -1);
  EXPECT_EQ(platform::protobuf::number(m.color), 7);
  EXPECT_FALSE(platform::protobuf::isRecognized(m.color));
  // An optional field records that it was sent, so a zero on the wire still counts as present; the
  // dump below shows it as 11 while untouched plain fields are missing.
  EXPECT_TRUE(m.maybeCount.has());
  // One unpacked value, a packed run of two and another unpacked value join in input order: 1,
  // then 2 and 3, then 4.
  EXPECT_EQ(m.counts, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(m.colors, (std::vector<prototest::Test_Color>{
                          prototest::Test_Color::blue, static_cast<prototest::Test_Color>(9),
                          static_cast<prototest::Test_Color>(0x7FFFFFFF)}));
  EXPECT_EQ(m.precises, (std::vector<double>{1.5, 2.5}));
  EXPECT_EQ(m.texts, (std::vector<std::string>{"a", ""}));
  // The second occurrence of field 21 carries only a child. Merging keeps the value 5 from the
  // first, where replacing would have reset it to 0.
  EXPECT_EQ(m.node->value, 5u);
  EXPECT_EQ(m.node->child->value, 6u);
  // Repeated messages append instead of merging, so the empty first one still takes a place.
  ASSERT_EQ(m.nodes.size(), 2u);
  EXPECT_EQ(m.nodes[1].value, 1u);
  // The dump goes by field number, not by input order: 15 comes before 16 and 19 before 21,
  // although they were sent the other way round. Lists print as one packed run however they
  // arrived.
  EXPECT_EQ(testsupport::walkDump(m),
            "2: uint32 5\n"
            "3: int32 -1\n"
            "8: enum 7\n"
            "11: uint32 0\n"
            "12: packed uint32 [1, 2, 3, 4]\n"
            "15: packed double [1.5, 2.5]\n"
            "16: packed enum [2, 9, 2147483647]\n"
            "17: strings [\"a\", \"\"]\n"
            "19: message[0] Test.Node {\n"
            "}\n"
            "19: message[1] Test.Node {\n"
            "  1: uint32 1\n"
            "}\n"
            "21: message Test.Node {\n"
            "  1: uint32 5\n"
            "  2: message Test.Node {\n"
            "    1: uint32 6\n"
            "  }\n"
            "}\n");
}

TEST(WireDecoding, KeepsUndeclaredFieldsByteForByteInInputOrder) {
  const Bytes overlongVarint = {0xB8, 0x01, 0x85, 0x80, 0x00};  // field 23, non-canonical 5
  // Group 23 holds field 1 = 1 and an empty group 24 (0xC3 0x01 opens it, 0xC4 0x01 closes it).
  // The inner end tag must close only the inner group, or the rest would be read as top-level
  // fields.
  const Bytes group = {0xBB, 0x01, 0x08, 0x01, 0xC3, 0x01, 0xC4, 0x01, 0xBC, 0x01};  // 23 nested
  const Bytes fixed = {0xF5, 0x01, 1, 2, 3, 4};       // field 30, fixed32
  const Bytes blob = {0xA2, 0x06, 0x02, 0xFF, 0xFE};  // field 100, length-delimited
  const Bytes input = concat({overlongVarint, WireBuilder().varint(2, 1), group, fixed,
                              WireBuilder().string(6, "x"), blob});
  auto decoded = Test_Kinds::decode(input);
  ASSERT_TRUE(decoded.ok()) << platform::protobuf::describe(decoded.status.error);
  // Fields 2 and 6 sat between the unknown ones and drop out without disturbing their order. The
  // varint keeps its three bytes; writing 5 anew would need only one.
  EXPECT_EQ(decoded.value->unknownFields(), concat({overlongVarint, group, fixed, blob}));
  EXPECT_EQ(testsupport::walkDump(*decoded.value),
            "2: uint32 1\n6: string \"x\"\nunknown: b80185800"
            "0bb010801c301c401bc01f5010102030"
            "4a20602fffe\n");

  auto without = Test_Kinds::decode(WireBuilder().varint(2, 1).string(6, "x"));
  // Both messages have the same count and text, so the difference lies in the unknown bytes, which
  // take part in equality.
  EXPECT_NE(*decoded.value, *without.value);
  // Unknown fields of a nested message stay with that message.
  auto nested = Test_Kinds::decode(WireBuilder().message(21, WireBuilder().raw(fixed)));
  EXPECT_TRUE(nested.value->unknownFields().empty());
  EXPECT_EQ(nested.value->node->unknownFields(), fixed);
}

TEST(WireDecoding, DepthLimitIsOneHundredLevelsBelowTheRoot) {
  // Opens field 30 the given number of times (0xF3 0x01 is 243 = 30 << 3 | 3) and then closes as
  // many, so the nesting depth equals the argument.
  const auto groups = [](int levels) {
    return concat({repeated({0xF3, 0x01}, levels), repeated({0xF4, 0x01}, levels)});  // field 30
  };
  EXPECT_TRUE(Test_Kinds::decode(groups(100)).ok());
  auto tooDeep = Test_Kinds::decode(groups(101));
  EXPECT_EQ(tooDeep.status.error, DecodeError::depthLimitExceeded);

  // Builds from the inside out: the innermost node holds value 1, and each pass wraps the bytes so
  // far as field 2 of a new node.
  const auto nodes = [](int levels) {
    WireBuilder inner;
    inner.varint(1, 1);
    for (int i = 0; i < levels; ++i) inner = WireBuilder().message(2, inner);
    return Bytes(inner.bytes());
  };
  auto deepest = Test_Node::decode(nodes(100));
  ASSERT_TRUE(deepest.ok());
  const Test_Node* node = &*deepest.value;
  // One hundred steps from the root reach the innermost node, whose value shows that nothing was
  // cut off on the way.
  for (int i = 0; i < 100; ++i) node = &node->child.get();
  EXPECT_EQ(node->value, 1u);
  EXPECT_EQ(Test_Node::decode(nodes(101)).status.error, DecodeError::depthLimitExceeded);

  // Messages and groups count together: 99 messages, then a group at level 100 and 101.
  WireBuilder mixed100, mixed101;
  // 0x1B and 0x1C open and close group 3, which Test_Node does not declare. Under 99 messages one
  // group reaches level 100 and is accepted, while two reach 101; separate counters for messages
  // and groups would let both through.
  mixed100.raw({0x1B, 0x1C});
  mixed101.raw({0x1B, 0x1B, 0x1C, 0x1C});
  for (int i = 0; i < 99; ++i) {
    mixed100 = WireBuilder().message(2, mixed100);
    mixed101 = WireBuilder().message(2, mixed101);
  }
  EXPECT_TRUE(Test_Node::decode(mixed100).ok());
  EXPECT_EQ(Test_Node::decode(mixed101).status.error, DecodeError::depthLimitExceeded);
}

TEST(WireDecoding, FailedMergeLeavesTheValueAsItWas) {
  Test_Kinds value;
  value.count = 3;
  value.text = "kept";
  // The faulty field comes last, after a new count and text have been read, so a merge that wrote
  // straight into the value would leave both changed.
  auto status = value.mergeFrom(WireBuilder().varint(2, 9).string(6, "new").varint(21, 1));
  EXPECT_EQ(status.error, DecodeError::wrongWireType);
  EXPECT_EQ(value.count, 3u);
  EXPECT_EQ(value.text, "kept");

  // A successful merge replaces count, appends to texts and leaves text alone, because the input
  // does not mention it.
  ASSERT_TRUE(value.mergeFrom(WireBuilder().varint(2, 9).string(17, "t")).ok());
  EXPECT_EQ(value.count, 9u);
  EXPECT_EQ(value.text, "kept");
  EXPECT_EQ(value.texts, std::vector<std::string>{"t"});
}
