/*
 * Checks the rows of the playback speed menu: the built-in list, comparison, the JSON form and
 * storage through AssetListManager. A row holds a rate, a text and a selected mark, but the mark
 * takes no part in comparison and is not written out, so a row read back starts unselected. The
 * helpers speed, written and read build a row, turn it into JSON text and parse it again, which
 * lets the tables state their expectations as plain strings. Rates are floats written in their
 * shortest decimal form, and reading has to give back exactly the same float.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/UIPlayer/PlaybackSpeedOptionType.hpp"
#include "Platform/Foundation/JSONSerialization.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

namespace {

using orvu::PlaybackSpeedOptionType;
using Speed = std::shared_ptr<PlaybackSpeedOptionType>;

Speed speed(float rate, std::string text, bool isSelected = false) {
  return std::make_shared<PlaybackSpeedOptionType>(isSelected, std::move(text), rate);
}

std::string written(const PlaybackSpeedOptionType& row) {
  auto json = row.toJson();
  return json ? json->dump() : "<none>";
}

// Gives nullptr both when the text does not parse and when fromJson refuses the parsed value.
Speed read(const std::string& text) {
  auto json = platform::JSONSerialization::jsonObject(text);
  if (!json) return nullptr;
  return PlaybackSpeedOptionType::fromJson(*json);
}

TEST(PlaybackSpeedOptionType, TheBuiltInListIsSixUnselectedRowsSharedByEveryReader) {
  struct Row {
    float rate;
    const char* text;
  };
  const Row expected[] = {{0.75F, "0.75x"}, {1.0F, "Normal"}, {1.25F, "1.25x"},
                          {1.5F, "1.5x"},   {1.75F, "1.75x"}, {2.0F, "2x"}};
  auto first = PlaybackSpeedOptionType::defaultSpeeds();
  // Has to stop the test on a mismatch, because the loop indexes expected by the size of first.
  ASSERT_EQ(first.size(), std::size(expected));
  for (std::size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(first[i]->rate(), expected[i].rate);
    EXPECT_EQ(first[i]->text(), expected[i].text);
    EXPECT_EQ(first[i]->optionTitle(), expected[i].text);
    EXPECT_FALSE(first[i]->isSelected());
  }
  // A mark set through one reader's list shows in the next reader's.
  first[3]->setIsSelected(true);
  auto second = PlaybackSpeedOptionType::defaultSpeeds();
  // Comparing the vectors compares the pointers they hold, so this passes just when both lists
  // share the same row objects; equal copies would fail.
  EXPECT_EQ(second, first);
  EXPECT_TRUE(second[3]->isSelected());
}

TEST(PlaybackSpeedOptionType, ComparisonsGoByRateAndEqualityAlsoByText) {
  struct Case {
    Speed a, b;
    // For one rate with two texts, lessOrEqual and greaterOrEqual both hold while equal does not.
    // Two rows that are not ordered either way may therefore still be different rows.
    bool less, greater, lessOrEqual, greaterOrEqual, equal;
  };
  const Case cases[] = {
      {speed(0.75F, "0.75x"), speed(1.25F, "1.25x"), true, false, true, false, false},
      {speed(2.0F, "2x"), speed(1.0F, "Normal"), false, true, false, true, false},
      // One rate, two texts: neither equal nor ordered.
      {speed(1.0F, "Normal"), speed(1.0F, "1x"), false, false, true, true, false},
      // The mark plays no part.
      {speed(1.5F, "1.5x", true), speed(1.5F, "1.5x"), false, false, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a->text() + " vs " + c.b->text());
    EXPECT_EQ(*c.a < *c.b, c.less);
    EXPECT_EQ(*c.a > *c.b, c.greater);
    EXPECT_EQ(*c.a <= *c.b, c.lessOrEqual);
    EXPECT_EQ(*c.a >= *c.b, c.greaterOrEqual);
    EXPECT_EQ(*c.a == *c.b, c.equal);
    EXPECT_EQ(*c.a != *c.b, !c.equal);
  }
}

TEST(PlaybackSpeedOptionType, WritesTextThenTheRateInItsShortestFormAndReadsBackUnselected) {
  struct Case {
    Speed row;
    std::string text;
  };
  // Widening 1.1F to a double would print about 1.10000002, so the writer has to look for the
  // shortest digits that still name the same float. FLT_MAX checks this at the edge of the range.
  const Case cases[] = {
      {speed(1.25F, "1.25x", true), R"({"text":"1.25x","rate":1.25})"},
      {speed(1.1F, "1.1x"), R"({"text":"1.1x","rate":1.1})"},
      {speed(0.3F, "slow"), R"({"text":"slow","rate":0.3})"},
      {speed(FLT_MAX, "max"), R"({"text":"max","rate":3.4028235e+38})"},
      {speed(-FLT_MAX, ""), R"({"text":"","rate":-3.4028235e+38})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(written(*c.row), c.text);
    auto back = read(c.text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(), c.row->text());
    EXPECT_EQ(back->rate(), c.row->rate());
    EXPECT_FALSE(back->isSelected());
    EXPECT_EQ(written(*back), c.text);
  }
  // No JSON form for a rate that is not finite.
  EXPECT_EQ(written(*speed(INFINITY, "inf")), "<none>");
  EXPECT_EQ(written(*speed(NAN, "nan")), "<none>");
}

TEST(PlaybackSpeedOptionType, ReadingRefusesMissingMistypedAndOutOfRangeMembers) {
  // The limit is decided by rounding to float. 3.4028235e38 is slightly above FLT_MAX as a double
  // but rounds back to it, so the table above accepts it; 3.4028236e38 lies past the halfway point
  // and would become infinity. A plain comparison with FLT_MAX would refuse both.
  const char* refused[] = {
      R"({"rate":1.5})",
      R"({"text":"1.5x"})",
      R"({"text":15,"rate":1.5})",
      R"({"text":null,"rate":1.5})",
      R"({"text":"1.5x","rate":"1.5"})",
      R"({"text":"1.5x","rate":true})",
      R"({"text":"1.5x","rate":null})",
      R"({"text":"1.5x","rate":[1.5]})",
      R"({"text":"big","rate":1e300})",
      R"({"text":"big","rate":-1e39})",
      R"({"text":"big","rate":3.4028236e38})",
      R"({"Text":"1.5x","Rate":1.5})",
      R"([{"text":"1.5x","rate":1.5}])",
      R"("1.5x")",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read(text), nullptr);
  }
  // Integers are numbers, and members beyond the two are passed over.
  auto two = read(R"({"isSelected":true,"text":"2x","rate":2,"extra":{}})");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->rate(), 2.0F);
  EXPECT_EQ(two->text(), "2x");
  EXPECT_FALSE(two->isSelected());
}

TEST(PlaybackSpeedOptionType, TheKeysAreTextAndRateOnly) {
  using Keys = PlaybackSpeedOptionType::CodingKeys;
  EXPECT_EQ(Keys(Keys::text).rawValue(), "text");
  EXPECT_EQ(Keys(Keys::rate).rawValue(), "rate");
  EXPECT_EQ(Keys::fromRawValue("rate"), Keys::rate);
  // The lookup is exact and minds case. The mark has no key of its own, which is why it is lost on
  // writing.
  for (const char* other : {"isSelected", "Text", "", "0"}) {
    EXPECT_FALSE(Keys::fromRawValue(other)) << other;
  }
}

TEST(PlaybackSpeedOptionType, AKeptSpeedIsStoredAsWrittenAndReadsBackUnchanged) {
  auto manager = orvu::AssetListManager::shared();
  ASSERT_TRUE(manager->userDefaults());
  manager->saveConservedSpeed(speed(1.1F, "1.1x", true));
  auto stored = manager->userDefaults()->dictionary(orvu::AssetListManager::kConservedSpeedKey);
  ASSERT_TRUE(stored && stored->count("rate"));
  // The stored double is 1.1 itself, not 1.1F widened, so storage uses the same shortest form as
  // the JSON text. Reading narrows it back to 1.1F.
  EXPECT_EQ(stored->at("rate").real(), 1.1);
  auto back = manager->getConservedSpeed();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rate(), 1.1F);
  EXPECT_FALSE(back->isSelected());
  // No row: nothing is stored.
  manager->saveConservedSpeed(nullptr);
  // Saving a null row leaves the earlier entry in place; it neither clears nor overwrites the key.
  EXPECT_EQ(manager->userDefaults()->dictionary(orvu::AssetListManager::kConservedSpeedKey),
            stored);
}

}  // namespace
