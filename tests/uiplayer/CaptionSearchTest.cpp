/*
 * Runs typed text through captionSearchQuery and then matchCaptions, and compares the titles of
 * the matching captions with a table. A result without a value means the rows on show stay as they
 * are, while an empty list clears them. The main test drives both forms of matchCaptions, the one
 * that returns its results and the one that writes over a list, and holds them to the same
 * answers.
 */
#include "OrvuFramework/UIPlayer/CaptionSearch.hpp"

#include <gtest/gtest.h>

#include "OrvuFramework/Core/Chapter.hpp"
#include "OrvuFramework/UIPlayer/CaptionText.hpp"
#include "OrvuFramework/UIPlayer/ChapterOptionType.hpp"
#include "OrvuFramework/UIPlayer/SearchableCaptions.hpp"

namespace orvu {
namespace {

// The captions differ in their text alone, so a match can only come from that.
CaptionSearchEntries entries(const std::vector<std::string>& texts) {
  CaptionSearchEntries out;
  for (const auto& text : texts)
    out.push_back(SearchableCaptions::SearchableCaption::make("1", {0, 1, text}));
  return out;
}

std::vector<std::string> titles(const CaptionSearchEntries& list) {
  std::vector<std::string> out;
  for (const auto& entry : list) out.push_back(entry->optionTitle());
  return out;
}

TEST(CaptionSearch, MatchesTypedText) {
  // The third text spells its first é as e plus a combining accent and its last as one code point,
  // so comparing raw bytes would miss matches.
  const std::vector<std::string> texts = {"hello world", "Été indien", "e\xcc\x81t\xc3\xa9",
                                          "other"};
  const std::optional<std::vector<std::string>> unchanged;
  // Spaces are dropped from the caption but not from inside the query: "hello world" is searched
  // as "helloworld", which holds "lowo" but not "lo wo". White space around the query is trimmed.
  // A single character, even one typed as e plus an accent, changes nothing, and blank text brings
  // back the full list.
  const struct {
    std::optional<std::string> typed;
    std::optional<std::vector<std::string>> results;
  } table[] = {
      {"Hello", std::vector<std::string>{"hello world"}},
      {"lowo", std::vector<std::string>{"hello world"}},
      {"lo wo", std::vector<std::string>{}},
      {"  \tHello \n", std::vector<std::string>{"hello world"}},
      {"\xc3\x89T\xc3\x89", std::vector<std::string>{"Été indien", "e\xcc\x81t\xc3\xa9"}},
      {"E\xcc\x81t", std::vector<std::string>{"Été indien", "e\xcc\x81t\xc3\xa9"}},
      {"h", unchanged},
      {" h ", unchanged},
      {"e\xcc\x81", unchanged},
      {std::nullopt, unchanged},
      {"", texts},
      {" \n ", texts},
  };
  const auto list = entries(texts);
  for (const auto& c : table) {
    SCOPED_TRACE(c.typed.value_or("<none>"));
    // No text and empty text give the same query here, so only the third argument of matchCaptions
    // can tell "unchanged" from "show everything".
    const auto query = captionSearchQuery(c.typed.value_or(""));
    const auto results = matchCaptions(list, query, c.typed);
    ASSERT_EQ(results.has_value(), c.results.has_value());
    if (results) {
      EXPECT_EQ(titles(*results), *c.results);
    }
    // Written over the rows shown: the results, or the rows as they were.
    CaptionSearchEntries shown(list.begin() + 1, list.end());
    // The list starts without "hello world", so rows left alone can be told from the full list
    // that blank text restores.
    const auto before = titles(shown);
    EXPECT_EQ(matchCaptions(list, query, c.typed, shown), c.results.has_value());
    EXPECT_EQ(titles(shown), c.results.value_or(before));
    // Also over the entries searched.
    CaptionSearchEntries same = list;
    // Source and target are one vector here, so clearing the target before reading the source
    // would lose the entries.
    matchCaptions(same, query, c.typed, same);
    EXPECT_EQ(titles(same), c.results.value_or(texts));
  }
}

// ASCII texts skip ICU; their search text must be the one ICU makes.
TEST(CaptionSearch, AsciiSearchTextIsIcus) {
  std::string everyAscii;
  for (int c = 0; c < 0x80; ++c) everyAscii.push_back(static_cast<char>(c));
  for (const std::string& text :
       {everyAscii, std::string("Hello World"), std::string("  A B\tC\n"), std::string()}) {
    SCOPED_TRACE(text);
    std::u16string spaceless = utf16(text);
    // Only U+0020 goes; tabs and newlines stay, so "  A B\tC\n" becomes "ab\tc\n".
    std::erase(spaceless, u' ');
    EXPECT_EQ(captionSearchText(text), lowerCasedComposed(spaceless));
  }
}

TEST(CaptionSearch, AnEntryThatIsNoCaptionEmptiesTheResults) {
  auto list = entries({"hello"});
  // "he" would match "hello" by itself, so it is the added chapter that voids the whole result.
  // The result still has a value, which clears the rows instead of keeping them.
  list.push_back(std::make_shared<ChapterOptionType>(Chapter{}, false));
  const auto results = matchCaptions(list, "he", std::string("he"));
  ASSERT_TRUE(results);
  EXPECT_TRUE(results->empty());
}

}  // namespace
}  // namespace orvu
