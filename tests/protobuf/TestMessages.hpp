/*
 * Declares message structs that pair ordinary members with a compile-time table of numbered
 * fields, which the wire tests decode into and compare. Each fieldTable() ties a wire number to a
 * member pointer and a name, and each message passes itself and ModuleTag to its base template.
 * The plain messages hold their members directly, while the shared ones hand a separate fields
 * struct to the base. Test_Node is nested by Test_Kinds and by the shared fields, and Test_Outer
 * nests Test_Shared in turn.
 */
#pragma once

// Message types that exist only for the runtime's tests: one with every supported kind and
// label, one that contains itself (no library schema nests deeply enough to reach the depth
// limit) and one in shared storage.

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/Protobuf/Enum.hpp"
#include "Platform/Protobuf/MessageBase.hpp"

namespace prototest {

namespace pb = platform::protobuf;

struct ModuleTag {
  static constexpr std::string_view name = "ProtobufTests";
};

enum class Test_Color : std::int32_t { red = 0, green = 1, blue = 2 };
// The parameter has no name because only its type counts: it lets a call select this table by enum
// type.
constexpr std::array<pb::EnumCase<Test_Color>, 3> protoEnumCases(Test_Color) {
  return {{{Test_Color::red, "RED"}, {Test_Color::green, "GREEN"}, {Test_Color::blue, "BLUE"}}};
}

struct Test_Node : pb::PlainMessage<Test_Node, ModuleTag> {
  static constexpr std::string_view kTypeName = "Test_Node";
  std::uint32_t value = 0;
  // Test_Node is still incomplete at this point, so the wrapper has to accept an incomplete type;
  // a plain Test_Node member would not compile.
  pb::MessageField<Test_Node> child;
  // Inside a function body the class counts as complete, so its member pointers can serve as
  // template arguments.
  static constexpr auto fieldTable() {
    return std::tuple{pb::Field<1, &Test_Node::value>{"value"},
                      pb::Field<2, &Test_Node::child>{"child"}};
  }
};

struct Test_Kinds : pb::PlainMessage<Test_Kinds, ModuleTag> {
  static constexpr std::string_view kTypeName = "Test_Kinds";
  bool flag = false;
  std::uint32_t count = 0;
  std::int32_t delta = 0;
  float ratio = 0;
  double precise = 0;
  std::string text;
  pb::Bytes blob;
  Test_Color color = Test_Color::red;
  pb::OptionalField<float> maybeRatio;
  pb::OptionalField<std::string> maybeText;
  pb::OptionalField<std::uint32_t> maybeCount;
  std::vector<std::uint32_t> counts;
  std::vector<std::int32_t> deltas;
  std::vector<float> ratios;
  std::vector<double> precises;
  std::vector<Test_Color> colors;
  std::vector<std::string> texts;
  std::vector<pb::Bytes> blobs;
  std::vector<Test_Node> nodes;
  pb::MessageField<Test_Node> node;
  static constexpr auto fieldTable() {
    using M = Test_Kinds;
    // The tests write these numbers into raw bytes, such as 0x32 = 6 << 3 | 2 for text, so
    // renumbering an entry breaks them. The numbers need not be contiguous: 20 has no entry.
    return std::tuple{
        pb::Field<1, &M::flag>{"flag"},
        pb::Field<2, &M::count>{"count"},
        pb::Field<3, &M::delta>{"delta"},
        pb::Field<4, &M::ratio>{"ratio"},
        pb::Field<5, &M::precise>{"precise"},
        pb::Field<6, &M::text>{"text"},
        pb::Field<7, &M::blob>{"blob"},
        pb::Field<8, &M::color>{"color"},
        pb::Field<9, &M::maybeRatio>{"maybeRatio"},
        pb::Field<10, &M::maybeText>{"maybeText"},
        pb::Field<11, &M::maybeCount>{"maybeCount"},
        pb::Field<12, &M::counts>{"counts"},
        pb::Field<13, &M::deltas>{"deltas"},
        pb::Field<14, &M::ratios>{"ratios"},
        pb::Field<15, &M::precises>{"precises"},
        pb::Field<16, &M::colors>{"colors"},
        pb::Field<17, &M::texts>{"texts"},
        pb::Field<18, &M::blobs>{"blobs"},
        pb::Field<19, &M::nodes>{"nodes"},
        pb::Field<21, &M::node>{"node"},
    };
  }
};

// Separate from Test_Shared because the base takes the fields as a type argument, so the member
// pointers refer to this struct and not to the message.
struct Test_SharedFields {
  float ratio = 0;
  std::string text;
  pb::MessageField<Test_Node> node;
  static constexpr auto fieldTable() {
    using F = Test_SharedFields;
    return std::tuple{pb::Field<1, &F::ratio>{"ratio"}, pb::Field<2, &F::text>{"text"},
                      pb::Field<3, &F::node>{"node"}};
  }
};

struct Test_Shared : pb::SharedMessage<Test_Shared, Test_SharedFields, ModuleTag> {
  static constexpr std::string_view kTypeName = "Test_Shared";
};

// Holds a shared-storage message, to show that decoding reaches nested shared storage.
struct Test_OuterFields {
  std::string name;
  pb::MessageField<Test_Shared> inner;
  static constexpr auto fieldTable() {
    using F = Test_OuterFields;
    return std::tuple{pb::Field<1, &F::name>{"name"}, pb::Field<2, &F::inner>{"inner"}};
  }
};

struct Test_Outer : pb::SharedMessage<Test_Outer, Test_OuterFields, ModuleTag> {
  static constexpr std::string_view kTypeName = "Test_Outer";
};

}  // namespace prototest
