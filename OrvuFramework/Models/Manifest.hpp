/*
 * Describes a DASH presentation as C++ values that generic message code can walk. The nesting runs
 * from the root table through periods and adaptation sets down to representations, which carry the
 * segment addressing. Each message, or the Fields struct behind it, has a fieldTable() that ties
 * members to schema numbers and names, and each enum has a protoEnumCases() overload that does the
 * same for its cases. Types are declared from the leaves up, since the containers name the nested
 * types. A new member also needs a table row, or the table does not describe it.
 */
#pragma once

// The `Manifest` package: a DASH presentation model (root `Manifest_MPDTable`). Data types
// only; every message has the operations of platform::protobuf::MessageBase and every enum is
// open. `Manifest_Representation` and `Manifest_AdaptationSet` keep their fields in
// copy-on-write shared storage: read them with `->`, write through mut(). The case `STATIC`
// is `static_` in C++ only; the name tables keep the proto names.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "OrvuFramework/Models/ModelSupport.hpp"

namespace orvu {

enum class Manifest_ContentProtectionValue : std::int32_t {
  cenc = 0,
  cbcs = 1,
};
// The argument's value is unused: its type alone picks the overload, so generic code can get the
// names of an enum by passing any value of it.
constexpr std::array<pb::EnumCase<Manifest_ContentProtectionValue>, 2> protoEnumCases(
    Manifest_ContentProtectionValue) {
  using enum Manifest_ContentProtectionValue;
  // The outer two braces open std::array and the array inside it, the inner ones a single case.
  // The count in the return type has to match: one row too many does not compile.
  return {{{cenc, "CENC"}, {cbcs, "CBCS"}}};
}

enum class Manifest_CpSchemeIdUri : std::int32_t {
  // Being 0, this is also what a value-initialized scheme reads as.
  mp4Protection = 0,
  widevine = 1,
  playReady = 2,
};
constexpr std::array<pb::EnumCase<Manifest_CpSchemeIdUri>, 3> protoEnumCases(
    Manifest_CpSchemeIdUri) {
  using enum Manifest_CpSchemeIdUri;
  return {{{mp4Protection, "MP4_PROTECTION"}, {widevine, "WIDEVINE"}, {playReady, "PLAY_READY"}}};
}

enum class Manifest_ContentType : std::int32_t {
  audio = 0,
  video = 1,
  text = 2,
};
constexpr std::array<pb::EnumCase<Manifest_ContentType>, 3> protoEnumCases(Manifest_ContentType) {
  using enum Manifest_ContentType;
  return {{{audio, "AUDIO"}, {video, "VIDEO"}, {text, "TEXT"}}};
}

enum class Manifest_MPDType : std::int32_t {
  // The zero case, so a table whose type was never set reads as static_ and not as live.
  static_ = 0,
  live = 1,
};
constexpr std::array<pb::EnumCase<Manifest_MPDType>, 2> protoEnumCases(Manifest_MPDType) {
  using enum Manifest_MPDType;
  return {{{static_, "STATIC"}, {live, "LIVE"}}};
}

struct Manifest_AspectRatio final : PlainModel<Manifest_AspectRatio> {
  static constexpr std::string_view kTypeName = "Manifest_AspectRatio";
  std::uint32_t width{};
  std::uint32_t height{};
  static constexpr auto fieldTable() {
    using F = Manifest_AspectRatio;
    // The template arguments give the schema number and the member, the braces the schema name.
    // Protobuf binary data carries the number only, so members may be reordered or renamed in C++,
    // but a changed number makes existing data land in another member or in none.
    return std::tuple{
        pb::Field<1, &F::width>{"width"},
        pb::Field<2, &F::height>{"height"},
    };
  }
};

struct Manifest_ContentProtection final : PlainModel<Manifest_ContentProtection> {
  static constexpr std::string_view kTypeName = "Manifest_ContentProtection";
  // Optional because cenc is 0: a plain enum could not tell "CENC" from no value at all.
  pb::OptionalField<Manifest_ContentProtectionValue> value;
  // An enum here, while the other messages with a schemeIDUri hold text. It is plain, so an unset
  // scheme cannot be told from mp4Protection.
  Manifest_CpSchemeIdUri schemeIDUri{};
  pb::OptionalField<pb::Bytes> cencDefaultKid;
  pb::OptionalField<pb::Bytes> pssh;
  static constexpr auto fieldTable() {
    using F = Manifest_ContentProtection;
    return std::tuple{
        pb::Field<1, &F::value>{"value"},
        pb::Field<2, &F::schemeIDUri>{"schemeIdUri"},
        pb::Field<3, &F::cencDefaultKid>{"cencDefaultKid"},
        pb::Field<4, &F::pssh>{"pssh"},
    };
  }
};

struct Manifest_AudioChannelConfiguration final : PlainModel<Manifest_AudioChannelConfiguration> {
  static constexpr std::string_view kTypeName = "Manifest_AudioChannelConfiguration";
  std::string schemeIDUri;
  // A number, unlike the text `value` of Manifest_Role and Manifest_SupplementalProperty.
  std::uint32_t value{};
  static constexpr auto fieldTable() {
    using F = Manifest_AudioChannelConfiguration;
    return std::tuple{
        pb::Field<1, &F::schemeIDUri>{"schemeIdUri"},
        pb::Field<2, &F::value>{"value"},
    };
  }
};

struct Manifest_SupplementalProperty final : PlainModel<Manifest_SupplementalProperty> {
  static constexpr std::string_view kTypeName = "Manifest_SupplementalProperty";
  std::string schemeIDUri;
  std::string value;
  static constexpr auto fieldTable() {
    using F = Manifest_SupplementalProperty;
    return std::tuple{
        pb::Field<1, &F::schemeIDUri>{"schemeIdUri"},
        pb::Field<2, &F::value>{"value"},
    };
  }
};

// Has the same members as Manifest_SupplementalProperty but is a type of its own, so the two
// cannot be mixed in one list.
struct Manifest_Role final : PlainModel<Manifest_Role> {
  static constexpr std::string_view kTypeName = "Manifest_Role";
  std::string schemeIDUri;
  std::string value;
  static constexpr auto fieldTable() {
    using F = Manifest_Role;
    return std::tuple{
        pb::Field<1, &F::schemeIDUri>{"schemeIdUri"},
        pb::Field<2, &F::value>{"value"},
    };
  }
};

struct Manifest_Initialization final : PlainModel<Manifest_Initialization> {
  static constexpr std::string_view kTypeName = "Manifest_Initialization";
  // A start and an end of 0 also look like unset numbers; whether a range was given at all is a
  // matter for the message field that holds this struct.
  std::uint32_t start{};
  std::uint32_t end{};
  static constexpr auto fieldTable() {
    using F = Manifest_Initialization;
    return std::tuple{
        pb::Field<1, &F::start>{"start"},
        pb::Field<2, &F::end>{"end"},
    };
  }
};

struct Manifest_SegmentBase final : PlainModel<Manifest_SegmentBase> {
  static constexpr std::string_view kTypeName = "Manifest_SegmentBase";
  std::uint32_t indexRangeStart{};
  std::uint32_t indexRangeEnd{};
  std::uint32_t timescale{};
  // Optional here but plain in Manifest_SegmentTemplate, where a missing offset and an offset of 0
  // are the same.
  pb::OptionalField<std::uint32_t> presentationTimeOffset;
  pb::MessageField<Manifest_Initialization> initialization;
  static constexpr auto fieldTable() {
    using F = Manifest_SegmentBase;
    return std::tuple{
        pb::Field<1, &F::indexRangeStart>{"indexRangeStart"},
        pb::Field<2, &F::indexRangeEnd>{"indexRangeEnd"},
        pb::Field<3, &F::timescale>{"timescale"},
        pb::Field<4, &F::presentationTimeOffset>{"presentationTimeOffset"},
        pb::Field<5, &F::initialization>{"initialization"},
    };
  }
};

struct Manifest_SegmentTimeline final : PlainModel<Manifest_SegmentTimeline> {
  static constexpr std::string_view kTypeName = "Manifest_SegmentTimeline";
  std::uint32_t duration{};
  // Signed, because a DASH repeat count may be negative. A count of 2 means two more segments
  // after the first, three in total.
  std::int32_t repeat{};
  static constexpr auto fieldTable() {
    using F = Manifest_SegmentTimeline;
    return std::tuple{
        pb::Field<1, &F::duration>{"duration"},
        pb::Field<2, &F::repeat>{"repeat"},
    };
  }
};

struct Manifest_SegmentTemplate final : PlainModel<Manifest_SegmentTemplate> {
  static constexpr std::string_view kTypeName = "Manifest_SegmentTemplate";
  std::uint32_t timescale{};
  std::string media;
  // Text, whereas the `initialization` of Manifest_SegmentBase is a message with a start and an
  // end.
  std::string initialization;
  // A single entry, not a list, so one duration and repeat pair is all a template can hold.
  pb::MessageField<Manifest_SegmentTimeline> segmentTimeline;
  // In DASH this counts timescale units: a timescale of 1000 and a duration of 4000 make four
  // seconds.
  std::uint32_t duration{};
  std::uint32_t presentationTimeOffset{};
  bool indexRangeExact{};
  static constexpr auto fieldTable() {
    using F = Manifest_SegmentTemplate;
    return std::tuple{
        pb::Field<1, &F::timescale>{"timescale"},
        pb::Field<2, &F::media>{"media"},
        pb::Field<3, &F::initialization>{"initialization"},
        pb::Field<4, &F::segmentTimeline>{"segmentTimeline"},
        pb::Field<5, &F::duration>{"duration"},
        pb::Field<6, &F::presentationTimeOffset>{"presentationTimeOffset"},
        pb::Field<7, &F::indexRangeExact>{"indexRangeExact"},
    };
  }
};

// The fields of `Manifest_Representation`, kept in copy-on-write shared storage.
struct Manifest_RepresentationFields {
  std::uint32_t id{};
  std::uint32_t bandwidth{};
  pb::OptionalField<std::string> codecs;
  std::string mimeType;
  pb::OptionalField<std::uint32_t> audioSamplingRate;
  std::vector<Manifest_AudioChannelConfiguration> audioChannelConfiguration;
  // Width and height are optional separately, so one can be present without the other, and absent
  // differs from 0.
  pb::OptionalField<std::uint32_t> width;
  pb::OptionalField<std::uint32_t> height;
  pb::MessageField<Manifest_AspectRatio> sar;
  // Bytes rather than std::string, so code that needs text has to convert it. The schema name is
  // "baseUrl", with different capitals.
  pb::Bytes baseURL;
  // A list, while segmentTemplate below is a single message. The types allow both to be filled or
  // both to be missing, so a reader has to handle each combination.
  std::vector<Manifest_SegmentBase> segmentBase;
  pb::MessageField<Manifest_SegmentTemplate> segmentTemplate;
  static constexpr auto fieldTable() {
    using F = Manifest_RepresentationFields;
    return std::tuple{
        pb::Field<1, &F::id>{"id"},
        pb::Field<2, &F::bandwidth>{"bandwidth"},
        pb::Field<3, &F::codecs>{"codecs"},
        pb::Field<4, &F::mimeType>{"mimeType"},
        pb::Field<5, &F::audioSamplingRate>{"audioSamplingRate"},
        pb::Field<6, &F::audioChannelConfiguration>{"audioChannelConfiguration"},
        pb::Field<7, &F::width>{"width"},
        pb::Field<8, &F::height>{"height"},
        pb::Field<9, &F::sar>{"sar"},
        pb::Field<10, &F::baseURL>{"baseUrl"},
        pb::Field<11, &F::segmentBase>{"segmentBase"},
        pb::Field<12, &F::segmentTemplate>{"segmentTemplate"},
    };
  }
};

// The storage struct is the second base argument and owns the field table; this type adds only its
// name. New members therefore go into Manifest_RepresentationFields.
struct Manifest_Representation final
    : SharedModel<Manifest_Representation, Manifest_RepresentationFields> {
  static constexpr std::string_view kTypeName = "Manifest_Representation";
};

// The fields of `Manifest_AdaptationSet`, kept in copy-on-write shared storage.
struct Manifest_AdaptationSetFields {
  std::uint32_t id{};
  // Plain, so a set that never named its content type reads as audio.
  Manifest_ContentType contentType{};
  pb::OptionalField<std::string> lang;
  pb::OptionalField<std::uint32_t> width;
  pb::OptionalField<std::uint32_t> height;
  // Text, since a DASH frame rate may be a fraction such as "30000/1001"; parse it before
  // comparing or calculating.
  pb::OptionalField<std::string> frameRate;
  pb::OptionalField<std::uint32_t> maxWidth;
  pb::OptionalField<std::uint32_t> maxHeight;
  pb::OptionalField<std::string> maxFrameRate;
  pb::MessageField<Manifest_AspectRatio> par;
  pb::OptionalField<std::uint32_t> subsegmentStartsWithSap;
  bool subsegmentAlignment{};
  std::vector<Manifest_Role> role;
  std::vector<Manifest_SupplementalProperty> supplementalProperty;
  std::vector<Manifest_ContentProtection> contentProtection;
  // Copying this list copies handles: each representation shares its fields with the original
  // until one side is written through mut().
  std::vector<Manifest_Representation> representation;
  static constexpr auto fieldTable() {
    using F = Manifest_AdaptationSetFields;
    // Row 16 is the first whose protobuf key needs two bytes: 16 * 8 + 2 = 130 is above 127, the
    // most that one varint byte holds.
    return std::tuple{
        pb::Field<1, &F::id>{"id"},
        pb::Field<2, &F::contentType>{"contentType"},
        pb::Field<3, &F::lang>{"lang"},
        pb::Field<4, &F::width>{"width"},
        pb::Field<5, &F::height>{"height"},
        pb::Field<6, &F::frameRate>{"frameRate"},
        pb::Field<7, &F::maxWidth>{"maxWidth"},
        pb::Field<8, &F::maxHeight>{"maxHeight"},
        pb::Field<9, &F::maxFrameRate>{"maxFrameRate"},
        pb::Field<10, &F::par>{"par"},
        pb::Field<11, &F::subsegmentStartsWithSap>{"subsegmentStartsWithSAP"},
        pb::Field<12, &F::subsegmentAlignment>{"subsegmentAlignment"},
        pb::Field<13, &F::role>{"role"},
        pb::Field<14, &F::supplementalProperty>{"supplementalProperty"},
        pb::Field<15, &F::contentProtection>{"contentProtection"},
        pb::Field<16, &F::representation>{"representation"},
    };
  }
};

// Works like Manifest_Representation: the members and the table are in the Fields struct, and a
// write to one copy leaves the others as they were.
struct Manifest_AdaptationSet final
    : SharedModel<Manifest_AdaptationSet, Manifest_AdaptationSetFields> {
  static constexpr std::string_view kTypeName = "Manifest_AdaptationSet";
};

struct Manifest_Period final : PlainModel<Manifest_Period> {
  static constexpr std::string_view kTypeName = "Manifest_Period";
  std::uint32_t id{};
  std::vector<Manifest_AdaptationSet> adaptationSet;
  // Optional text, while the root's mediaPresentationDuration is a plain float, so the two cannot
  // be compared without parsing this one.
  pb::OptionalField<std::string> duration;
  static constexpr auto fieldTable() {
    using F = Manifest_Period;
    return std::tuple{
        pb::Field<1, &F::id>{"id"},
        pb::Field<2, &F::adaptationSet>{"adaptationSet"},
        pb::Field<3, &F::duration>{"duration"},
    };
  }
};

struct Manifest_MPDTable final : PlainModel<Manifest_MPDTable> {
  static constexpr std::string_view kTypeName = "Manifest_MPDTable";
  pb::OptionalField<std::string> xmlns;
  pb::OptionalField<std::string> xmlnsXsi;
  pb::OptionalField<std::string> xsiSchemaLocation;
  pb::OptionalField<std::string> xmlnsCenc;
  pb::OptionalField<std::string> profiles;
  // Optional, so a buffer time of 0 stays distinct from none.
  pb::OptionalField<double> minBufferTime;
  Manifest_MPDType type{};
  // Plain, so 0 may also mean that no duration was given. A 32-bit float holds whole numbers
  // exactly up to 16777216 and rounds many fractions.
  float mediaPresentationDuration{};
  std::vector<Manifest_Period> periods;
  static constexpr auto fieldTable() {
    using F = Manifest_MPDTable;
    return std::tuple{
        pb::Field<1, &F::xmlns>{"xmlns"},
        pb::Field<2, &F::xmlnsXsi>{"xmlnsXsi"},
        pb::Field<3, &F::xsiSchemaLocation>{"xsiSchemaLocation"},
        pb::Field<4, &F::xmlnsCenc>{"xmlnsCenc"},
        pb::Field<5, &F::profiles>{"profiles"},
        pb::Field<6, &F::minBufferTime>{"minBufferTime"},
        pb::Field<7, &F::type>{"type"},
        pb::Field<8, &F::mediaPresentationDuration>{"mediaPresentationDuration"},
        pb::Field<9, &F::periods>{"periods"},
    };
  }
};

}  // namespace orvu
