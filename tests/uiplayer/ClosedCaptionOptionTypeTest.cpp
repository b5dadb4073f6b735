/*
 * Checks how a caption row is made from a media selection option, and the single row that stands
 * for captions being off. The builder test feeds in options with varied language tags, title
 * values and characteristics and compares what the row reports. The off row is tested by changing
 * the host's text table before and after its first use, because its title is fixed at that point.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/UIPlayer/ClosedCaptionOptionType.hpp"
#include "Platform/AVFoundation/AVMediaSelectionOption.hpp"
#include "Platform/Foundation/LocalizedStrings.hpp"

namespace {

using orvu::ClosedCaptionOptionType;
using platform::AVMediaSelectionOption;
using platform::PropertyValue;

// The first three fields are the input, the rest what the row should report.
struct BuilderCase {
  std::optional<std::string> tag;
  std::optional<PropertyValue> titleValue;
  std::vector<std::string> characteristics;
  // Expected; no code means no row.
  std::optional<std::string> languageCode;
  std::optional<std::string> title;
  std::optional<std::string> identifier;
};

TEST(ClosedCaptionOptionType, IsBuiltFromALegibleOptionWithALanguageTag) {
  const std::string sdh = "public.accessibility.describes-music-and-sound";
  const std::string dialog = "public.accessibility.transcribes-spoken-dialog";
  // The language code is the first non-empty piece between hyphens: "zh-Hant-TW" gives "zh" and
  // "-en" gives "en", while "--" has no such piece and stays whole. A title is taken only from a
  // string value, even an empty one; numbers, arrays and booleans give none. The identifier is the
  // first characteristic in the given order, again even when empty.
  const BuilderCase cases[] = {
      {"en", std::nullopt, {}, "en", std::nullopt, std::nullopt},
      {"en-US", PropertyValue("English CC"), {sdh}, "en", "English CC", sdh},
      {"zh-Hant-TW", PropertyValue(""), {dialog, sdh}, "zh", "", dialog},
      {"pt-BR", PropertyValue(7), {}, "pt", std::nullopt, std::nullopt},
      {"-en", PropertyValue(PropertyValue::Array{"x"}), {}, "en", std::nullopt, std::nullopt},
      {"--", PropertyValue(true), {""}, "--", std::nullopt, ""},
      {"", PropertyValue(1.5), {}, "", std::nullopt, std::nullopt},
      {std::nullopt, PropertyValue("Ignored"), {sdh}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag.value_or("<no tag>"));
    AVMediaSelectionOption::Fields fields;
    fields.displayName = "Display name";
    fields.extendedLanguageTag = c.tag;
    fields.titleValue = c.titleValue;
    fields.taggedMediaCharacteristics = c.characteristics;
    auto option = std::make_shared<AVMediaSelectionOption>(fields);
    auto row = ClosedCaptionOptionType::make(option);
    // A missing tag gives no row however much else is set, unlike an empty tag, which gives a row
    // with an empty code.
    if (!c.languageCode) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    ASSERT_TRUE(row);
    EXPECT_EQ(row->languageCode(), *c.languageCode);
    EXPECT_EQ(row->languageName(), "Display name");
    EXPECT_EQ(row->optionTitle(), "Display name");
    EXPECT_EQ(row->title(), c.title);
    EXPECT_EQ(row->identifier(), c.identifier);
    // Compared as pointers: the row hands back the same option object, not a copy.
    EXPECT_EQ(row->legibleMediaOption(), option);
    EXPECT_FALSE(row->isSelected());
  }
  EXPECT_EQ(ClosedCaptionOptionType::make(nullptr), nullptr);
}

// The host's table as the off row is first used, and what it says later.
struct OffCase {
  std::optional<std::string> translation;
  std::string title;
};

class OffRow : public ::testing::TestWithParam<OffCase> {};

TEST_P(OffRow, IsTitledOnceWithTheHostsTextForOff) {
  // The text must be in place before the first off() call, which settles the title. If the row had
  // been made earlier with another text, the title expected here could not come out.
  if (GetParam().translation) platform::LocalizedStrings::set("Off", *GetParam().translation);
  auto off = ClosedCaptionOptionType::off();
  ASSERT_TRUE(off);
  platform::LocalizedStrings::set("Off", "Later text");
  // Repeated calls give the same object, so the off row can be recognised by comparing pointers.
  EXPECT_EQ(ClosedCaptionOptionType::off(), off);
  EXPECT_EQ(off->optionTitle(), GetParam().title);
  EXPECT_EQ(off->languageName(), GetParam().title);
  // The empty language code and the null option are what set this row apart from one built with a
  // real tag and option.
  EXPECT_EQ(off->languageCode(), "");
  EXPECT_EQ(off->title(), std::nullopt);
  EXPECT_EQ(off->identifier(), std::nullopt);
  EXPECT_EQ(off->legibleMediaOption(), nullptr);
  EXPECT_FALSE(off->isSelected());
}

INSTANTIATE_TEST_SUITE_P(HostTable, OffRow,
                         ::testing::Values(OffCase{std::nullopt, "Off"}, OffCase{"Aus", "Aus"}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // suffixes, so fixed words are used instead of the translation itself.
                           return info.param.translation ? "Translated" : "Untranslated";
                         });

}  // namespace
