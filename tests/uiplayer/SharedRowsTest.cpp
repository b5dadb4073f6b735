/*
 * Checks which option rows are one shared object and which are made for each list. The automatic
 * quality row and the captions-off row are shared, so a mark set through one list shows in
 * another, while rows for single qualities belong to their list. The first test leaves the
 * automatic row marked and the second expects it unmarked, so shared rows have to start over
 * between tests.
 */
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/UIPlayer/AdaptationOptionType.hpp"
#include "OrvuFramework/UIPlayer/ClosedCaptionOptionType.hpp"
#include "OrvuFramework/UIPlayer/PlaybackSpeedOptionType.hpp"

namespace {

using orvu::AdaptationOptionType;
using orvu::ClosedCaptionOptionType;
using orvu::PlaybackSpeedOptionType;
using Quality = orvu::OrvuAsset::VideoQuality;

// A quality list as the player screen builds it for each item: the automatic
// row, then one row per quality titled with its label.
std::vector<std::shared_ptr<AdaptationOptionType>> qualityRows(
    const std::vector<std::shared_ptr<Quality>>& qualities) {
  // The automatic row takes index 0, so quality i sits at row i + 1, and an empty list still
  // yields one row.
  std::vector<std::shared_ptr<AdaptationOptionType>> rows{AdaptationOptionType::auto_()};
  for (const auto& quality : qualities) {
    rows.push_back(
        std::make_shared<AdaptationOptionType>(quality, quality->label().value_or(""), false));
  }
  return rows;
}

std::shared_ptr<Quality> quality(std::uint64_t bitrate, std::optional<std::string> label) {
  return std::make_shared<Quality>("1280x720", bitrate, false, false, "https://example.invalid/v",
                                   std::move(label), Quality::Resolution{1280, 720});
}

TEST(SharedRows, TheAutomaticRowCarriesOneMarkIntoEveryList) {
  // The same quality object goes into both lists, so a difference in marks comes from the rows and
  // not from the quality.
  auto hd = quality(2'000'000, "HD");
  auto first = qualityRows({hd, quality(500'000, std::nullopt)});
  ASSERT_EQ(first.size(), 3U);
  EXPECT_EQ(first[0]->quality(), nullptr);
  EXPECT_EQ(first[0]->optionTitle(), "Auto");
  EXPECT_FALSE(first[0]->isSelected());
  EXPECT_EQ(first[1]->quality(), hd);
  EXPECT_EQ(first[1]->optionTitle(), "HD");
  EXPECT_EQ(first[2]->optionTitle(), "");

  first[0]->setIsSelected(true);
  first[1]->setIsSelected(true);
  auto later = qualityRows({hd});
  // Compares pointers: the later list holds the very object marked above, which is why its mark is
  // already set.
  EXPECT_EQ(later[0], first[0]);
  EXPECT_TRUE(later[0]->isSelected());
  EXPECT_FALSE(later[1]->isSelected());  // a row of its own
  later[0]->setIsSelected(false);
  EXPECT_FALSE(first[0]->isSelected());
  // Left marked, as a viewer's choice would be: the next launch starts clear.
  later[0]->setIsSelected(true);
}

TEST(SharedRows, FirstUseFromManyThreadsMakesOneUnmarkedObjectEach) {
  constexpr int kThreads = 8;
  struct Seen {
    std::shared_ptr<AdaptationOptionType> automatic;
    std::shared_ptr<ClosedCaptionOptionType> off;
    std::vector<std::shared_ptr<PlaybackSpeedOptionType>> speeds;
  };
  // Sized up front, so each thread writes to its own element without a lock and nothing is moved
  // meanwhile.
  std::vector<Seen> seen(kThreads);
  // Holds the threads until all eight have arrived, so that their first uses really compete.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is copied because the loop goes on changing it; the rest is captured by reference
    // and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Each thread asks in another order.
      if (i % 2) seen[i].speeds = PlaybackSpeedOptionType::defaultSpeeds();
      seen[i].off = ClosedCaptionOptionType::off();
      seen[i].automatic = AdaptationOptionType::auto_();
      if (!(i % 2)) seen[i].speeds = PlaybackSpeedOptionType::defaultSpeeds();
    });
  }
  // Joining makes the threads' writes visible here, so the results are read only afterwards.
  for (auto& thread : threads) thread.join();

  // Checked first, since null pointers in all slots would compare equal below.
  ASSERT_TRUE(seen[0].automatic && seen[0].off);
  ASSERT_EQ(seen[0].speeds.size(), 6U);
  for (const auto& s : seen) {
    EXPECT_EQ(s.automatic, seen[0].automatic);
    EXPECT_EQ(s.off, seen[0].off);
    // Compares the row pointers one by one, so each thread must have got the same six objects in
    // the same order.
    EXPECT_EQ(s.speeds, seen[0].speeds);
  }
  // Nothing an earlier test marked carries over.
  EXPECT_FALSE(seen[0].automatic->isSelected());
  EXPECT_FALSE(seen[0].off->isSelected());
  for (const auto& row : seen[0].speeds) EXPECT_FALSE(row->isSelected()) << row->text();
}

}  // namespace
