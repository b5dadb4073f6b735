/*
 * Checks that a store of watermark lists, keyed by video, survives relaunches, unreadable files,
 * failed saves, concurrent writers and a killed process. Most tests save through one store and
 * then read back by another route: the raw property list, a second store on the same path, or a
 * child process that starts with nothing in memory. The two DISABLED_ tests are the child halves,
 * started by name from their parent tests. Parent and child have to see the same file, and an
 * environment variable tells the child that it was started on purpose.
 */
#include "OrvuFramework/UIPlayer/WaterMarkStorageManager.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "tests/core/AssetTestSupport.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/TempHome.hpp"

namespace {

namespace fs = std::filesystem;
using orvu::CodableColor;
using orvu::WaterMarkInfo;
using orvu::WaterMarkStorageManager;
using Map = WaterMarkStorageManager::Map;

// Set by the parent test for its child. Without it the DISABLED_ tests skip themselves, even when
// a run includes disabled tests.
constexpr const char* kChildVariable = "ORVU_WATERMARK_STORE_CHILD";

// A null `colour` leaves the colour unset, which is a different state from any parsed colour.
WaterMarkInfo mark(WaterMarkInfo::Type type, std::string text, const char* colour) {
  WaterMarkInfo info;
  info.type = type;
  info.text = std::move(text);
  if (colour) info.color = CodableColor::fromText(colour);
  return info;
}

// What the first launch saves for video "A": every kind of member, a mark
// without colour among them.
std::vector<WaterMarkInfo> savedList() {
  auto moving = mark(WaterMarkInfo::Type::dynamic, "viewer 42\nline two", "#FF000080");
  moving.originX = 12.5;
  moving.originY = 40;
  moving.alpha = 0.75;
  moving.size = 14;
  moving.interval = 3000;
  moving.skip = 1000;
  auto fixed = mark(WaterMarkInfo::Type::static_, "static", "#0F0");
  fixed.size = 9;
  auto uncoloured = mark(WaterMarkInfo::Type::static_, "no colour", nullptr);
  return {moving, fixed, uncoloured};
}

// `count` marks, numbered after `text`, so that a save takes a while (the
// file would keep equal marks once).
std::vector<WaterMarkInfo> bigList(const std::string& text, int count = 1000) {
  // A count of 0 gives an empty list. With text "new" the first mark reads "new 0", which the
  // killed-writer test looks for.
  std::vector<WaterMarkInfo> list;
  for (int i = 0; i < count; ++i)
    list.push_back(mark(WaterMarkInfo::Type::dynamic, text + " " + std::to_string(i), "#123456"));
  return list;
}

// Asks for the documents directory on each call, so the path follows the home that is current at
// that moment.
fs::path storeFile() {
  return platform::Home::documents() / WaterMarkStorageManager::kFileName;
}

// Puts raw bytes in place without going through a store. ASSERT_TRUE needs a function that returns
// void, and a failure leaves only this function, not the calling test.
void writeFile(const std::vector<std::uint8_t>& bytes) {
  auto& files = platform::FileManager::defaultManager();
  ASSERT_TRUE(files.createDirectory(storeFile().parent_path(), true));
  ASSERT_TRUE(files.write(storeFile(), bytes));
}

// The root of the file as it is on disk, and whether it is binary.
std::optional<platform::PropertyValue> fileRoot(bool* binary = nullptr) {
  // A missing file and one that does not parse both give nullopt; `binary` is left untouched when
  // the file is missing.
  auto bytes = platform::FileManager::defaultManager().contents(storeFile());
  if (!bytes) return std::nullopt;
  platform::PropertyListFormat format{};
  auto root = platform::PropertyListSerialization::propertyList(*bytes, nullptr, &format);
  if (binary) *binary = format == platform::PropertyListFormat::binary;
  return root;
}

// The child tests use plain TEST instead of this fixture, because a home of their own would hide
// the file their parent saved.
class WaterMarkStorageManagerTest : public testsupport::TempHomeTest {};

TEST_F(WaterMarkStorageManagerTest, ListsComeBackInTheNextLaunchAsSaved) {
  auto store = WaterMarkStorageManager::shared();
  EXPECT_TRUE(store->annoationsList().empty());
  store->replaceWaterMarks("A", savedList());
  store->replaceWaterMarks("B", bigList("other", 1));
  bool binary = false;
  // Looks at the raw file first, so a save that wrote nothing fails here and not only in the
  // child.
  ASSERT_TRUE(fileRoot(&binary));
  EXPECT_TRUE(binary);

  // This process still holds the lists in memory, so only a new process proves that they come from
  // the file. An empty string means the child test passed.
  EXPECT_EQ(testsupport::runTestInChildProcess(
                "WaterMarkStoreNextLaunch.DISABLED_ReadsTheSavedLists", kChildVariable, "1"),
            "");
}

TEST(WaterMarkStoreNextLaunch, DISABLED_ReadsTheSavedLists) {
  if (!platform::ProcessInfo::environment(kChildVariable)) GTEST_SKIP();
  auto store = WaterMarkStorageManager::shared();
  auto listA = store->waterMarks(assettest::makeAsset("A"));
  ASSERT_TRUE(listA);
  EXPECT_EQ(*listA, savedList());
  // The last mark was saved without a colour and has to come back without one, not with a default.
  EXPECT_FALSE(listA->back().color.wrappedValue);
  EXPECT_EQ(listA->front().color.text(), "#FF000080");
  EXPECT_EQ(store->annoationsList().size(), 2u);
  EXPECT_FALSE(store->waterMarks(assettest::makeAsset("never stored")));
}

TEST_F(WaterMarkStorageManagerTest, RemovingAnEntryAndSavingLeavesNoKey) {
  struct Case {
    const char* name;
    void (*remove)(WaterMarkStorageManager& store);
  } cases[] = {
      {"in one step",
       [](WaterMarkStorageManager& store) { store.replaceWaterMarks("A", std::nullopt); }},
      {"through the map",
       [](WaterMarkStorageManager& store) {
         // A copy: erasing from it changes nothing in the store until setAnnoationsList hands it
         // back.
         auto map = store.annoationsList();
         map.erase("A");
         store.setAnnoationsList(map);
         store.save();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share one file, so the second store starts with the B that the first case left
    // and then replaces it.
    WaterMarkStorageManager store(storeFile());
    store.replaceWaterMarks("A", savedList());
    store.replaceWaterMarks("B", savedList());
    c.remove(store);
    auto root = fileRoot();
    ASSERT_TRUE(root && root->dictionary());
    EXPECT_FALSE(root->find("A"));
    EXPECT_TRUE(root->find("B"));
    // A fresh store on the same path has to agree with the one in memory.
    EXPECT_EQ(WaterMarkStorageManager(storeFile()).annoationsList(), store.annoationsList());
  }
}

TEST_F(WaterMarkStorageManagerTest, AMissingFileIsLoggedOnceWithDebugLogging) {
  testsupport::LogCapture log;
  WaterMarkStorageManager quiet(storeFile());
  EXPECT_TRUE(log.lines().empty());

  ::setenv("Lumeno_Debug_Logging", "1", 1);
  auto store = WaterMarkStorageManager::shared();
  // The second shared() call and the lookup below come before the lines are counted, so the single
  // line expected also shows that neither logs the missing file again.
  EXPECT_EQ(WaterMarkStorageManager::shared(), store);
  EXPECT_FALSE(store->waterMarks(assettest::makeAsset("A")));
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 tests for a prefix: it can match only at the very start.
  EXPECT_EQ(lines[0].rfind("[orvu] ", 0), 0u);
  EXPECT_NE(lines[0].find(WaterMarkStorageManager::kFileName), std::string::npos);
  EXPECT_TRUE(store->annoationsList().empty());
}

TEST_F(WaterMarkStorageManagerTest, AnUnreadableFileGivesAnEmptyStoreUntilTheNextSave) {
  using Dictionary = platform::PropertyValue::Dictionary;
  using Array = platform::PropertyValue::Array;
  // The dictionary belongs to a temporary, so it is copied out before the statement ends.
  const Dictionary good = *savedList()[1].encoded().dictionary();
  Dictionary bad = good;
  bad.insert_or_assign("type", "TEXT");
  struct Case {
    const char* name;
    std::optional<platform::PropertyValue> root;  // none: bytes that are no property list
    bool readable;
  } cases[] = {
      {"not a property list", std::nullopt, false},
      {"a root that is no dictionary", Array{good}, false},
      {"an entry that is no list", Dictionary{{"A", good}}, false},
      // One bad definition makes the whole file unreadable, other videos too.
      {"one bad definition", Dictionary{{"A", Array{good, bad}}, {"B", Array{good}}}, false},
      {"readable, written as XML", Dictionary{{"A", Array{good}}, {"B", Array{}}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = c.root ? platform::PropertyListSerialization::data(
                              *c.root, platform::PropertyListFormat::xml)
                        : std::vector<std::uint8_t>{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1};
    ASSERT_TRUE(bytes);
    writeFile(*bytes);
    WaterMarkStorageManager store(storeFile());
    // The readable case counts 2 because B, although its list is empty, is still an entry.
    EXPECT_EQ(store.annoationsList().size(), c.readable ? 2u : 0u);
    store.replaceWaterMarks("C", savedList());
    auto after = WaterMarkStorageManager(storeFile()).annoationsList();
    // The unreadable content is replaced as a whole, leaving only C (0 + 1), while the readable
    // file keeps A and B beside it (2 + 1).
    EXPECT_EQ(after.size(), c.readable ? 3u : 1u);
    EXPECT_EQ(after["C"], savedList());
  }
}

// While it lives, this process may write no file past `bytes` (root too);
// a write beyond fails instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Ignored before the limit is lowered, and restored only after the limit is back, so no write
    // in between can end the process.
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousHandler_);
  }
  // A copy would restore the limit and the handler a second time.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  sighandler_t previousHandler_;
};

TEST_F(WaterMarkStorageManagerTest, AFailedSaveLeavesTheEarlierFileWhole) {
  struct Case {
    const char* name;
    // The first case passes the length 10 explicitly (3 + 1 + 6), since a plain C string would end
    // at the NUL and be storable.
    std::vector<WaterMarkInfo> added;
    std::optional<rlim_t> fileSizeLimit;
  } cases[] = {
      // A text the file cannot hold.
      {"the map cannot be written", bigList(std::string("nul\0inside", 10), 1), std::nullopt},
      // The disk fills up in the middle of the write.
      {"the write fails half way", bigList("more"), 16 * 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WaterMarkStorageManager store(storeFile());
    store.replaceWaterMarks("A", savedList());
    {
      // Optional, so that the first case runs without a limit. The inner block lifts the limit
      // before the file is read again and saved again.
      std::optional<FileSizeLimit> limit;
      if (c.fileSizeLimit) limit.emplace(*c.fileSizeLimit);
      store.replaceWaterMarks("B", c.added);
    }
    // Memory keeps the new list although the save failed; only the file stays at the earlier
    // state, with A alone.
    EXPECT_EQ(store.annoationsList().size(), 2u);
    EXPECT_EQ(WaterMarkStorageManager(storeFile()).annoationsList(), (Map{{"A", savedList()}}));
    store.replaceWaterMarks("B", std::nullopt);
  }
}

TEST_F(WaterMarkStorageManagerTest, TwoWritersAndAReaderAtOnce) {
  constexpr int kSaves = 40;
  auto store = WaterMarkStorageManager::shared();
  auto asset = assettest::makeAsset("shared");
  // Each writer counts itself only after its last save has returned, so 2 means that no save is
  // still running.
  std::atomic<int> done{0};
  for (const char* writer : {"one", "two"}) {
    platform::DispatchQueue::global(platform::DispatchQueue::QoS::background)->async([=, &done] {
      for (int i = 0; i < kSaves; ++i) {
        store->replaceWaterMarks(writer, bigList(writer, i % 3));
        // Both writers store exactly two marks under this key, so a reader may find none before
        // the first save or two after it, but no other count.
        store->replaceWaterMarks("shared", bigList(writer, 2));
      }
      ++done;
    });
  }
  std::size_t reads = 0;
  ASSERT_TRUE(testsupport::pumpMainUntil([&] {
    // Two separate reads: a save may fall between them, so they are checked one by one and not
    // against each other.
    auto marks = store->waterMarks(asset);
    auto map = store->annoationsList();
    EXPECT_TRUE(!marks || marks->size() == 2u);
    EXPECT_LE(map.size(), 3u);
    ++reads;
    return done.load() == 2;
  }));
  EXPECT_GT(reads, 0u);
  auto map = store->annoationsList();
  EXPECT_EQ(map.size(), 3u);
  // The last pass has i = 39, and 39 % 3 is 0, so the final list is empty and yet counts among the
  // three entries.
  EXPECT_EQ(map["one"].size(), static_cast<std::size_t>((kSaves - 1) % 3));
  // Memory and load() have to agree at the end, so an older save landing after a newer one would
  // show here.
  EXPECT_EQ(store->load(), map);
}

// Long enough that a save takes a while, short enough for a loaded machine.
constexpr int kKilledListSize = 300;

// The child of the next test: saves two lists by turns until it is killed.
TEST(WaterMarkStoreKilledWriter, DISABLED_SavesInALoop) {
  if (!platform::ProcessInfo::environment(kChildVariable)) GTEST_SKIP();
  auto store = WaterMarkStorageManager::shared();
  // Pass 0 saves "new" and pass 1 "old". The parent starts the file with "old", so seeing "new"
  // proves that the child has saved.
  for (int i = 0; i < 100000; ++i)
    store->replaceWaterMarks("A", bigList(i % 2 ? "old" : "new", kKilledListSize));
}

TEST_F(WaterMarkStorageManagerTest, AKilledSaveLeavesTheOldListOrTheNew) {
  {
    WaterMarkStorageManager first(storeFile());
    first.replaceWaterMarks("B", savedList());
    first.replaceWaterMarks("A", bigList("old", kKilledListSize));
  }
  // Either list, whole, with the other video's kept beside it.
  auto whole = [](const std::optional<Map>& map) {
    // No map at all counts as not whole. The lists are compared mark by mark, so one that lost its
    // last mark fails too.
    if (!map || map->size() != 2 || map->at("B") != savedList()) return false;
    const auto& list = map->at("A");
    return list == bigList("old", kKilledListSize) || list == bigList("new", kKilledListSize);
  };
  int child = testsupport::startTestInChildProcess(
      "WaterMarkStoreKilledWriter.DISABLED_SavesInALoop", kChildVariable, "1");
  // Stops here if no child was started, before the number can reach killChildProcess.
  ASSERT_GT(child, 0);
  // Read while it writes until it has saved the new list at least once,
  // then kill it: it does nothing but save, so the kill lands in a save or
  // between two (polling for its temporary file missed it on a loaded machine).
  bool alwaysWhole = true;
  // Checked at the top of the next round, so the child keeps saving for a while between the
  // sighting and the kill.
  bool sawNew = false;
  bool killed = testsupport::pumpMainUntil([&] {
    if (sawNew) {
      testsupport::killChildProcess(child);
      return true;
    }
    // Read without making a store, which would clear the child's temporary file.
    auto bytes = platform::FileManager::defaultManager().contents(storeFile());
    // A missing or undecodable file gives nullopt and so clears alwaysWhole for good: the file
    // exists before the child starts and may not vanish or be half written at any moment.
    auto map = bytes ? WaterMarkStorageManager::decode(*bytes, nullptr) : std::nullopt;
    alwaysWhole &= whole(map);
    sawNew |= map && map->count("A") && map->at("A").front().text == "new 0";
    return false;
  });
  // If the wait ran out, the child is still writing and has to be stopped before the file and its
  // directory are examined.
  if (!killed) testsupport::killChildProcess(child);
  EXPECT_TRUE(killed) << "the child never saved the new list";
  EXPECT_TRUE(alwaysWhole);

  WaterMarkStorageManager next(storeFile());
  EXPECT_TRUE(whole(next.annoationsList()));
  // The killed save's temporary file is gone once a store is made.
  auto names =
      platform::FileManager::defaultManager().contentsOfDirectory(storeFile().parent_path());
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, std::vector<std::string>{WaterMarkStorageManager::kFileName});
}

}  // namespace
