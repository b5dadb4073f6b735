/*
 * Checks how a watermark definition is read and written, singly and as a list. A sample that
 * parses is read twice, as JSON and as a property-list value, and the two results must be equal,
 * so a rule changed in one reader has to change in the other. The last test starts from
 * definitions in memory: it encodes them, compares the dictionary and reads it back.
 */
#include "OrvuFramework/UIPlayer/WaterMarkInfo.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Platform/Foundation/JSONSerialization.hpp"

namespace {

using orvu::CodableColor;
using orvu::WaterMarkInfo;
using Type = WaterMarkInfo::Type;

// The definition read from one JSON object, and from the same members as a
// property-list dictionary (JSON null has no property-list form: left out,
// which reads the same).
struct Read {
  std::optional<WaterMarkInfo> fromJSON;
  std::optional<WaterMarkInfo> fromPropertyList;
};

// parse throws on malformed text, so the samples given here must be valid JSON objects; broken
// text is tried in the list test.
Read readBoth(const std::string& json) {
  auto object = nlohmann::json::parse(json);
  Read read{WaterMarkInfo::fromJSON(object), std::nullopt};
  // Made an object explicitly: a default json value is null and would stay null for a sample with
  // no members left.
  nlohmann::json withoutNulls = nlohmann::json::object();
  for (auto& [key, value] : object.items())
    if (!value.is_null()) withoutNulls[key] = value;
  auto dictionary = platform::JSONSerialization::propertyValue(withoutNulls);
  if (dictionary) read.fromPropertyList = WaterMarkInfo::fromPropertyList(*dictionary);
  return read;
}

// The members type, text and color must be present with the right JSON type, and type must match
// exactly. The numbers may be absent or null, but a wrong type such as the text 12 or true makes
// the whole definition unreadable. A color text that is no colour keeps the definition and leaves
// only its colour empty.
TEST(WaterMarkInfo, DefinitionsFollowTheMemberRules) {
  struct Case {
    const char* name;
    const char* json;
    std::optional<Type> type;  // none: unreadable
    // Empty both for an unreadable definition and for a readable one without a colour; type tells
    // the two apart. Short forms are widened, so #F00 gives #FF0000.
    std::optional<std::string> colour = std::nullopt;
  } cases[] = {
      {"moving", R"({"type":"rtext","text":"t","color":"#F00"})", Type::dynamic, "#FF0000"},
      {"static", R"({"type":"text","text":"t","color":"#F00"})", Type::static_, "#FF0000"},
      {"type is case-sensitive", R"({"type":"TEXT","text":"t","color":"#F00"})", std::nullopt},
      {"no type", R"({"text":"t","color":"#F00"})", std::nullopt},
      {"type as a number", R"({"type":1,"text":"t","color":"#F00"})", std::nullopt},
      {"no text", R"({"type":"text","color":"#F00"})", std::nullopt},
      {"no color", R"({"type":"text","text":"t"})", std::nullopt},
      {"a number as color", R"({"type":"text","text":"t","color":255})", std::nullopt},
      {"null color", R"({"type":"text","text":"t","color":null})", std::nullopt},
      {"a color text that is no colour", R"({"type":"text","text":"t","color":"#FFFF"})",
       Type::static_},
      {"empty color", R"({"type":"text","text":"t","color":""})", Type::static_},
      {"null numbers",
       R"({"type":"rtext","text":"t","color":"#F00","x":null,"alpha":null,)"
       R"("size":null,"interval":null,"skip":null})",
       Type::dynamic, "#FF0000"},
      {"extra members", R"({"type":"text","text":"t","color":"#F00","font":"x","z":[1]})",
       Type::static_, "#FF0000"},
      {"no x and y", R"({"type":"text","text":"t","color":"#F00","size":9})", Type::static_,
       "#FF0000"},
      {"a number as text", R"({"type":"text","text":"t","color":"#F00","size":"12"})",
       std::nullopt},
      {"a boolean as number", R"({"type":"text","text":"t","color":"#F00","skip":true})",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = readBoth(c.json);
    // Holds for unreadable samples too, where both results must be empty.
    EXPECT_EQ(read.fromJSON, read.fromPropertyList);
    ASSERT_EQ(read.fromJSON.has_value(), c.type.has_value());
    if (!read.fromJSON) continue;
    EXPECT_EQ(read.fromJSON->type, *c.type);
    EXPECT_EQ(read.fromJSON->text, "t");
    auto colour = read.fromJSON->color.wrappedValue;
    EXPECT_EQ(colour ? std::optional(colour->hexString()) : std::nullopt, c.colour);
  }

  // Every member, the numbers as given; absent ones stay absent.
  auto full = readBoth(R"({"type":"rtext","text":"a\nb","color":"FF000080","alpha":0.5,"x":1,)"
                       R"("y":2.5,"size":14,"interval":900,"skip":100})");
  ASSERT_TRUE(full.fromJSON);
  EXPECT_EQ(full.fromJSON, full.fromPropertyList);
  EXPECT_EQ(full.fromJSON->text, "a\nb");
  EXPECT_EQ(full.fromJSON->alpha, 0.5);
  // The members x and y arrive as originX and originY, and whole numbers such as 1 and 900 become
  // doubles.
  EXPECT_EQ(full.fromJSON->originX, 1.0);
  EXPECT_EQ(full.fromJSON->originY, 2.5);
  EXPECT_EQ(full.fromJSON->size, 14.0);
  EXPECT_EQ(full.fromJSON->interval, 900.0);
  EXPECT_EQ(full.fromJSON->skip, 100.0);
  auto centred = readBoth(R"({"type":"text","text":"t","color":"#F00"})").fromJSON;
  ASSERT_TRUE(centred);
  // Tests presence, not value: an optional that held 0 would count as present and fail here.
  EXPECT_FALSE(centred->originX || centred->originY || centred->alpha || centred->size ||
               centred->interval || centred->skip);
}

// Reading a list is all or nothing: a bad entry after a good one gives no list, not a list of one.
// An empty array is a readable list of size 0, which differs from none.
TEST(WaterMarkInfo, OneUnreadableDefinitionMakesTheListUnreadable) {
  const std::string good = R"({"type":"text","text":"t","color":"#F00"})";
  struct Case {
    // Nesting 100000 brackets deep must also come back as none and not run the parser out of
    // stack.
    std::string json;
    std::optional<std::size_t> size;  // none: unreadable
  } cases[] = {
      {"[]", 0},
      {"[" + good + "," + good + "]", 2},
      {"[" + good + R"(,{"type":"blink","text":"t","color":"#F00"}])", std::nullopt},
      {"[" + good + ",7]", std::nullopt},
      {good, std::nullopt},
      {"", std::nullopt},
      {"[" + good, std::nullopt},
      {std::string(100000, '['), std::nullopt},
  };
  for (const auto& c : cases) {
    // Cut short so that the long bracket sample does not fill the failure output.
    SCOPED_TRACE(c.json.substr(0, 80));
    auto list = WaterMarkInfo::decodeList(c.json);
    ASSERT_EQ(list ? std::optional(list->size()) : std::nullopt, c.size);
    // Text that is not JSON has no property-list form, so the second reader is compared only where
    // parsing succeeds. A lone object does parse, and both readers must refuse it as a list.
    if (auto parsed = platform::JSONSerialization::jsonObject(c.json)) {
      if (auto array = platform::JSONSerialization::propertyValue(*parsed)) {
        EXPECT_EQ(WaterMarkInfo::listFromPropertyList(*array), list);
      }
    }
  }
}

TEST(WaterMarkInfo, WritesItsMembersAndReadsThemBack) {
  // A null colour leaves the default, which is no colour. The type stays at its default too, which
  // is written as text.
  auto mark = [](const char* colour, std::optional<double> originY = std::nullopt) {
    WaterMarkInfo info;
    info.text = "t";
    if (colour) info.color = CodableColor::fromText(colour);
    info.originY = originY;
    return info;
  };
  struct Case {
    const char* name;
    // The first row fills the members by position: type, text, alpha, originX, originY, color,
    // size, interval, skip. Reordering the numeric fields of WaterMarkInfo would mix up these
    // values without a compile error.
    WaterMarkInfo info;
    // The whole dictionary is compared, so an absent number must leave its key out and not write a
    // 0 in its place.
    platform::PropertyValue::Dictionary written;
  } cases[] = {
      {"every member",
       {Type::dynamic, "a\nb", 0.5, 1, 2.5, CodableColor::fromText("#FF000080"), 14, 900, 100},
       {{"type", "rtext"},
        {"text", "a\nb"},
        {"color", "#FF000080"},
        {"alpha", 0.5},
        {"x", 1.0},
        {"y", 2.5},
        {"size", 14.0},
        {"interval", 900.0},
        {"skip", 100.0}}},
      {"absent numbers left out",
       mark("#123", 3),
       {{"type", "text"}, {"text", "t"}, {"color", "#112233"}, {"y", 3.0}}},
      // No colour is written so that it reads back as none, not as a
      // transparent black that would hide the mark.
      {"no colour", mark(nullptr), {{"type", "text"}, {"text", "t"}, {"color", ""}}},
      {"a transparent black as written",
       mark("#00000000"),
       {{"type", "text"}, {"text", "t"}, {"color", "#00000000"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = c.info.encoded();
    EXPECT_EQ(written, platform::PropertyValue(c.written));
    // The empty text written for no colour has to read back as no colour for this to hold, which
    // ties the writer to the reader's rule for unusable colour texts.
    EXPECT_EQ(WaterMarkInfo::fromPropertyList(written), c.info);
  }
}

}  // namespace
