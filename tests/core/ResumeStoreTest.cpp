// The resume store as the library suite's file holds it: its bytes for a
// fixed content.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "Platform/Foundation/Base64.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "tests/core/LibrarySuiteGolden.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/support/TempHome.hpp"

using orvu::AssetListManager;

namespace {

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(ResumeStore, TheLibrarySuiteKeepsItsBytes) {
  testsupport::TempHome home;
  testsupport::ManualClock clock;  // no background write runs
  auto manager = AssetListManager::shared();
  ASSERT_TRUE(manager->userDefaults());
  for (int i = 0; i < 100; ++i) {
    std::string id = i % 10 == 3   ? "vidéo-"
                     : i % 10 == 7 ? "a-rather-long-video-identifier-"
                                   : "video-";
    id += std::to_string(i);
    double resume = i % 4 == 0 ? 0.0 : i % 4 == 1 ? 61.5 * i : 60.1 + i;
    manager->noteLastPlaybackTime(id, resume, 1'700'000'000.0 + (i / 3) * 60.125);
  }
  manager->flushLastPlaybackTimes();
  manager->saveConservedSpeed({true, "0.75x", 0.75F});
  ASSERT_TRUE(manager->userDefaults()->set(AssetListManager::kConservedQualityKey, 2));
  ASSERT_TRUE(manager->userDefaults()->set(AssetListManager::kConservedCaptionLanguageKey, "fr"));

  auto golden = platform::Base64::decode(resumestoretest::kLibrarySuiteBase64);
  ASSERT_TRUE(golden);
  EXPECT_EQ(fileBytes(manager->userDefaults()->filePath()), *golden);
}
