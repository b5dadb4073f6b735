/*
 * Checks how subtitle records become a sorted list of captions that can be searched. A single
 * record goes through Caption::make, which gives null for one it cannot use; a whole payload goes
 * through SearchableCaptions, which drops such records and orders the rest by whole start second.
 * The last case searches one list from four threads at once, which works only if searching does
 * not change the list.
 */
#include "OrvuFramework/UIPlayer/SearchableCaptions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace orvu {
namespace {

using Caption = SearchableCaptions::SearchableCaption;

TEST(SearchableCaption, EntryOfOneRecord) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  // A text and a start that fits 64 bits decide whether there is an entry; an unusable end or key
  // only leaves its own field empty. 9223372036854775808 is 2 to the power 63, one past the
  // largest signed value, while its negative is the smallest one and still fits. The range has to
  // be tested before the conversion, because casting a double outside it is undefined in C++.
  const struct {
    const char* name;
    std::string key;
    Subtitles::Record record;
    bool entry;
    std::int64_t fromTime;
    std::optional<std::int64_t> toTime;
    std::optional<std::int64_t> key64;
  } table[] = {
      {"Truncated", "1", {1.9, 4.2, "A"}, true, 1, 4, 1},
      {"LeadingZeros", "007", {0, 1, "A"}, true, 0, 1, 7},
      {"SignedKey", "-3", {0, 1, "A"}, true, 0, 1, -3},
      {"KeyPast64Bits", "9223372036854775808", {0, 1, "A"}, true, 0, 1, std::nullopt},
      {"KeyNotAnInteger", "1a", {0, 1, "A"}, true, 0, 1, std::nullopt},
      {"NoTo", "1", {2.5, std::nullopt, "A"}, true, 2, std::nullopt, 1},
      {"NoText", "1", {1, 2, std::nullopt}, false, 0, std::nullopt, std::nullopt},
      {"NoFrom", "1", {std::nullopt, 2, "A"}, false, 0, std::nullopt, std::nullopt},
      {"FromNotFinite", "1", {nan, 2, "A"}, false, 0, std::nullopt, std::nullopt},
      {"FromTooLarge", "1", {9.3e18, 2, "A"}, false, 0, std::nullopt, std::nullopt},
      {"FromLowestKept",
       "1",
       {-9223372036854775808.0, 2, "A"},
       true,
       std::numeric_limits<std::int64_t>::min(),
       2,
       1},
      {"ToInfinite", "1", {1, inf, "A"}, true, 1, std::nullopt, 1},
      {"ToTooLarge", "1", {1, 9223372036854775808.0, "A"}, true, 1, std::nullopt, 1},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    const auto caption = Caption::make(c.key, c.record);
    ASSERT_EQ(caption != nullptr, c.entry);
    // Null was the expected result here, so there are no fields to compare.
    if (!caption) continue;
    EXPECT_EQ(caption->fromTime(), c.fromTime);
    EXPECT_EQ(caption->toTime(), c.toTime);
    EXPECT_EQ(caption->key(), c.key64);
    EXPECT_EQ(caption->displayText(), "A");
    EXPECT_FALSE(caption->isSelected());
    EXPECT_EQ(caption->displayTimeText(), std::nullopt);
  }
}

TEST(SearchableCaption, RowShowsTheDisplayTimeOnceSet) {
  const auto caption = Caption::make("1", {12.7, 14, "Hello"});
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->optionTitle(), "Hello");
  EXPECT_EQ(caption->secondaryTime(), 12);
  // Zero counts as a time that has been set: the row must show 0 and not fall back to the start
  // second 12.
  caption->setDisplayTimeText(0);
  EXPECT_EQ(caption->secondaryTime(), 0);
}

// 12.2 and 12.8 both truncate to 12 and tie, and the record without a start is left out, so five
// records give four entries.
TEST(SearchableCaptions, SortedByStartSecond) {
  Subtitles::Payload payload;
  payload.insertOrAssign("1", {30, 31, "thirty"});
  payload.insertOrAssign("2", {5, 6, "five"});
  payload.insertOrAssign("3", {12.2, 13, "twelve a"});
  payload.insertOrAssign("4", {std::nullopt, 1, "dropped"});
  payload.insertOrAssign("5", {12.8, 13, "twelve b"});
  // From a file kept, and from one whose texts the entries take over.
  const Subtitles kept(payload);
  // Building from a temporary may move the texts out of it, while building from a named object
  // must copy them. Both have to give the same list.
  for (const bool takeOver : {false, true}) {
    SCOPED_TRACE(takeOver);
    const SearchableCaptions captions =
        takeOver ? SearchableCaptions(Subtitles(payload)) : SearchableCaptions(kept);
    std::vector<std::int64_t> starts;
    std::vector<std::string> texts;
    for (const auto& caption : captions.captions()) {
      starts.push_back(caption->fromTime());
      texts.push_back(caption->displayText());
    }
    EXPECT_EQ(starts, (std::vector<std::int64_t>{5, 12, 12, 30}));
    std::sort(texts.begin() + 1, texts.begin() + 3);  // same second: either order
    EXPECT_EQ(texts, (std::vector<std::string>{"five", "twelve a", "twelve b", "thirty"}));
  }
  // The first round must not have emptied the source's texts.
  EXPECT_EQ(kept.parsedPayload()->find("1")->text, "thirty");
}

// A missing payload and an empty one are different inputs with the same result.
TEST(SearchableCaptions, NoPayloadGivesNoEntries) {
  EXPECT_TRUE(SearchableCaptions(Subtitles(std::nullopt)).captions().empty());
  EXPECT_TRUE(SearchableCaptions(Subtitles(Subtitles::Payload{})).captions().empty());
}

TEST(SearchableCaptions, FromAParsedFile) {
  // The file lists the later caption first, so the order checked below comes from sorting.
  const auto payload = Subtitles::parsePayload(
      "1\n00:00:30,000 --> 00:00:31,000\nC\n\n2\n00:00:05,000 --> 00:00:06,000\nA\n");
  const SearchableCaptions captions{Subtitles(payload)};
  ASSERT_EQ(captions.captions().size(), 2u);
  EXPECT_EQ(captions.captions()[0]->displayText(), "A");
  // The key is the cue's number in the file, not its position in the sorted list.
  EXPECT_EQ(captions.captions()[1]->key(), 1);
}

// Built on the parse worker, the list is not changed by searching it: the
// first searches of a fresh list, from several threads at once, find the
// same entries (run it under the thread sanitizer too).
TEST(SearchableCaptions, AFreshListIsSearchedFromSeveralThreadsAtOnce) {
  Subtitles::Payload payload;
  for (int i = 0; i < 2000; ++i) {
    // Multiples of 3 from 0 to 1998 give 667 matching texts. They hold the capital letter and the
    // search the small one, so case must be ignored beyond ASCII too.
    const std::string text = i % 3 == 0 ? "Caf\u00c9 No " + std::to_string(i) : "Tea";
    payload.insertOrAssign(std::to_string(i + 1), {static_cast<double>(i), i + 1.0, text});
  }
  const SearchableCaptions captions{Subtitles(std::move(payload))};
  const CaptionSearchEntries entries(captions.captions().begin(), captions.captions().end());
  // Holds the threads back until all are created, so that their first searches overlap.
  std::atomic<bool> go{false};
  // Sized before the threads start and not resized later: each thread writes its own element, so
  // no lock is needed.
  std::vector<std::size_t> found(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < found.size(); ++t) {
    // The index is captured by value, because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      found[t] = matchCaptions(entries, "caf\u00e9", std::string("caf\u00e9"))->size();
    });
  }
  go = true;
  // Every thread must have finished before the results are read.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(found, std::vector<std::size_t>(found.size(), 667));
}

}  // namespace
}  // namespace orvu
