// The resume store as the library suite's file holds it: its bytes for a
// fixed content, how writes during playback are gathered, and that nothing is
// written when no position changed.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "Platform/Foundation/Base64.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "tests/core/LibrarySuiteGolden.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/support/TempHome.hpp"

using orvu::AssetListManager;

namespace {

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The resume position of `videoId` in the suite's file; none without the file.
std::optional<double> positionOnDisk(const std::string& videoId) {
  auto path = AssetListManager::shared()->userDefaults()->filePath();
  if (!std::filesystem::exists(path)) return std::nullopt;
  auto root = platform::PropertyListSerialization::propertyList(fileBytes(path));
  const auto* store = root ? root->find(AssetListManager::kLastPlaybackTimeKey) : nullptr;
  const auto* entry = store ? store->find(videoId) : nullptr;
  const auto* position = entry ? entry->find("resumeTime") : nullptr;
  return position ? position->real() : std::nullopt;
}

// Removes the suite's file, so that the next write, and only a write, makes it again.
void removeFile() {
  std::filesystem::remove(AssetListManager::shared()->userDefaults()->filePath());
}

void post(const char* notification) {
  platform::NotificationCenter::defaultCenter()->post(notification);
}

class ResumeStoreTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override { ASSERT_TRUE(manager->userDefaults()); }

  testsupport::ManualClock clock;
  std::shared_ptr<AssetListManager> manager = AssetListManager::shared();
};

}  // namespace

TEST_F(ResumeStoreTest, PlaybackWritesAtMostOncePerSecondTheLastPosition) {
  const double start = clock.now();
  manager->noteLastPlaybackTime("vid", 10, start);
  clock.advance(0.4);
  manager->noteLastPlaybackTime("vid", 11, start + 0.4);
  clock.advance(0.5);
  manager->noteLastPlaybackTime("vid", 12, start + 0.9);
  EXPECT_FALSE(positionOnDisk("vid"));
  clock.advance(0.1);
  EXPECT_EQ(positionOnDisk("vid"), 12.0);

  // The next position starts the next second.
  removeFile();
  manager->noteLastPlaybackTime("vid", 13, start + 1.0);
  clock.advance(0.5);
  manager->noteLastPlaybackTime("vid", 14, start + 1.5);
  clock.advance(0.4);
  EXPECT_FALSE(positionOnDisk("vid"));
  clock.advance(0.1);
  EXPECT_EQ(positionOnDisk("vid"), 14.0);

  // A second without positions writes nothing.
  removeFile();
  clock.advance(1.0);
  EXPECT_FALSE(positionOnDisk("vid"));
}

TEST_F(ResumeStoreTest, NothingIsWrittenWhenNoPositionChanged) {
  const double at = clock.now();
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a flush", [&] { manager->flushLastPlaybackTimes(); }},
      {"leaving the foreground",
       [] { post(platform::UIApplication::didEnterBackgroundNotification); }},
      {"termination", [] { post(platform::UIApplication::willTerminateNotification); }},
      {"the same position at the same time",
       [&] {
         manager->noteLastPlaybackTime("vid", 5, at);
         clock.advance(AssetListManager::kLastPlaybackTimeWriteDelay);
       }},
      {"the same position saved", [&] { manager->saveLastPlaybackTime("vid", 5, at); }},
  };
  for (const auto& [name, action] : cases) {
    SCOPED_TRACE(name);
    manager->saveLastPlaybackTime("vid", 5, at);
    removeFile();
    action();
    EXPECT_FALSE(positionOnDisk("vid"));
  }

  // A flush that wrote the change leaves nothing for the write planned with it.
  manager->noteLastPlaybackTime("vid", 6, at);
  post(platform::UIApplication::didEnterBackgroundNotification);
  EXPECT_EQ(positionOnDisk("vid"), 6.0);
  removeFile();
  clock.advance(AssetListManager::kLastPlaybackTimeWriteDelay);
  EXPECT_FALSE(positionOnDisk("vid"));

  // A new timestamp is a change.
  manager->noteLastPlaybackTime("vid", 6, at + 1);
  manager->flushLastPlaybackTimes();
  EXPECT_EQ(positionOnDisk("vid"), 6.0);
}

TEST_F(ResumeStoreTest, AFailedWriteWholeOrInPartIsWrittenByTheNextFlush) {
  namespace fs = std::filesystem;
  const fs::path preferences = manager->userDefaults()->filePath().parent_path();
  // A file where the preferences folder belongs: every write fails, also as root.
  auto block = [&] {
    fs::remove_all(preferences);
    fs::create_directories(preferences.parent_path());
    std::ofstream(preferences) << "not a folder";
  };
  // The first write (the whole store), then one of a changed entry.
  for (const char* video : {"first", "second"}) {
    SCOPED_TRACE(video);
    block();
    manager->noteLastPlaybackTime(video, 42.0, clock.now());
    manager->flushLastPlaybackTimes();
    auto store = manager->userDefaults()->object(AssetListManager::kLastPlaybackTimeKey);
    EXPECT_FALSE(store && store->find(video));  // undone by the suite
    fs::remove(preferences);
    manager->flushLastPlaybackTimes();
    EXPECT_EQ(positionOnDisk(video), 42.0);
  }
  EXPECT_EQ(positionOnDisk("first"), 42.0);
}

TEST_F(ResumeStoreTest, TheLibrarySuiteKeepsItsBytes) {
  auto note = [&](int i, double resume) {
    std::string id = i % 10 == 3   ? "vidéo-"
                     : i % 10 == 7 ? "a-rather-long-video-identifier-"
                                   : "video-";
    id += std::to_string(i);
    manager->noteLastPlaybackTime(id, resume, 1'700'000'000.0 + (i / 3) * 60.125);
  };
  auto finalResume = [](int i) { return i % 4 == 0 ? 0.0 : i % 4 == 1 ? 61.5 * i : 60.1 + i; };
  // The first write holds the whole store; the second only what changed
  // since: ten entries changed and fifty added.
  for (int i = 0; i < 50; ++i) note(i, i < 10 ? 1.0 : finalResume(i));
  manager->flushLastPlaybackTimes();
  for (int i = 0; i < 100; ++i) note(i, finalResume(i));
  manager->flushLastPlaybackTimes();
  manager->saveConservedSpeed(
      std::make_shared<orvu::PlaybackSpeedOptionType>(true, "0.75x", 0.75F));
  ASSERT_TRUE(manager->userDefaults()->set(AssetListManager::kConservedQualityKey, 2));
  ASSERT_TRUE(manager->userDefaults()->set(AssetListManager::kConservedCaptionLanguageKey, "fr"));

  auto golden = platform::Base64::decode(resumestoretest::kLibrarySuiteBase64);
  ASSERT_TRUE(golden);
  EXPECT_EQ(fileBytes(manager->userDefaults()->filePath()), *golden);
}

TEST(ResumeStore, TheFirstWriteReplacesWhatTheSuiteHeld) {
  testsupport::TempHome home;
  testsupport::ManualClock clock;
  using Dictionary = platform::PropertyValue::Dictionary;
  auto suite = platform::UserDefaults::suite(AssetListManager::kDefaultSuiteName);
  ASSERT_TRUE(suite->set(AssetListManager::kLastPlaybackTimeKey,
                         Dictionary{{"kept", Dictionary{{"resumeTime", 1.0}, {"timestamp", 2.0}}},
                                    {"another shape", 5}}));
  auto manager = AssetListManager::shared();
  manager->saveLastPlaybackTime("new", 3.0, 4.0);
  manager->saveLastPlaybackTime("newer", 5.0, 6.0);
  EXPECT_EQ(suite->object(AssetListManager::kLastPlaybackTimeKey),
            platform::PropertyValue(Dictionary{
                {"kept", Dictionary{{"resumeTime", 1.0}, {"timestamp", 2.0}}},
                {"new", Dictionary{{"resumeTime", 3.0}, {"timestamp", 4.0}}},
                {"newer", Dictionary{{"resumeTime", 5.0}, {"timestamp", 6.0}}},
            }));
}
