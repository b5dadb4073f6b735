/*
 * Checks how a list of downloads is put together from the metadata store, the current tasks and
 * the packages on disk. Store bytes are built here, decoded by MetadataStorageManager and passed
 * to DownloadList::make with two callbacks that supply tasks and package paths, so the filter
 * rules are tested without a real download. The last two tests go through Lumeno and files in the
 * home directory instead. Poster files are looked up by video id, and an id that isn't one safe
 * file name is refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OrvuFramework/Core/DownloadList.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/MetadataStorageManager.hpp"
#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "Platform/Foundation/Base64.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "tests/core/AssetTestSupport.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/WireBuilder.hpp"

namespace {

namespace fs = std::filesystem;
using orvu::DownloadInfoFilter;
using orvu::DownloadList;
using orvu::MetadataStorageManager;
using platform::PropertyListFormat;
using platform::PropertyValue;
using State = orvu::OrvuAsset::DownloadState;

// Logged once for each refused entry, so counting this line tells how many entries were skipped.
constexpr const char* kUndecodable =
    "[orvu] Meta Data could not be decoded from Data reading from disk";

// A binary Meta_MetadataTable with the three fields the list reads.
platform::Data metadataBytes(const std::string& title, std::uint32_t duration, float aspectRatio) {
  testsupport::WireBuilder wire;
  wire.string(1, title).varint(3, duration).float32(4, aspectRatio);
  return wire.bytes();
}

// A stored item has two layers: the message becomes base64 text, and the bytes of that text become
// the data item.
platform::Data storedItem(const platform::Data& message) {
  return platform::dataFromString(platform::Base64::encode(message));
}

// The stored videos, and entries that are bad in each way the store can be.
PropertyValue::Dictionary storeEntries() {
  return {
      {"dl", storedItem(metadataBytes("Downloading", 60, 1.0f))},
      {"ps", storedItem(metadataBytes("Paused", 61, 1.0f))},
      {"ot", storedItem(metadataBytes("Other state", 62, 1.0f))},
      {"both", storedItem(metadataBytes("Task and package", 63, 1.0f))},
      {"done", storedItem(metadataBytes("", 4294967295u, 1.78f))},
      {"gone", storedItem(metadataBytes("Package removed", 64, 1.0f))},
      {"none", storedItem(metadataBytes("Never downloaded", 65, 1.0f))},
      // Bad: not base64, not UTF-8, base64 of no message, no data item.
      {"bad-base64", platform::dataFromString("@@not base64@@")},
      {"bad-utf8", PropertyValue::Data{0xC3, 0x28, 0xFF, 0xFE}},
      {"bad-message", storedItem({0x0A, 0x05, 'a'})},  // a title longer than its bytes
      {"bad-kind", PropertyValue("ZGw=")},             // text, not a data item
  };
}

std::vector<std::uint8_t> storeBytes(PropertyListFormat format, PropertyValue::Dictionary entries) {
  PropertyValue root = PropertyValue::Dictionary{{"storedMetaDataObjects", std::move(entries)}};
  auto bytes = platform::PropertyListSerialization::data(root, format);
  // On a failed serialization the check marks the test as failed and empty bytes are returned; a
  // fatal ASSERT isn't possible in a function that returns a value.
  EXPECT_TRUE(bytes);
  return bytes.value_or(std::vector<std::uint8_t>{});
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class DownloadListTest : public testsupport::TempHomeTest {
 protected:
  testsupport::LogCapture log;

  // The asset carries the fixed metadata of makeAsset, title included, which differs from the
  // store's table; a listed value thus shows which of the two it came from.
  std::shared_ptr<orvu::OrvuAsset> task(const std::string& videoId, State state, double progress,
                                        std::optional<double> aspectRatio) {
    auto asset = assettest::makeAsset(videoId);
    asset->setDownloadState(state);
    asset->setPercentDownload(progress);
    asset->setAspectRatio(aspectRatio);
    return asset;
  }
};

TEST_F(DownloadListTest, StoreKeepsGoodEntriesAndSkipsEachBadOneWithALine) {
  for (auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
    SCOPED_TRACE(format == PropertyListFormat::xml ? "xml" : "binary");
    log.clear();
    auto store = MetadataStorageManager::fromBytes(storeBytes(format, storeEntries()));
    EXPECT_EQ(count(log.lines(), kUndecodable), 1u);  // the entry that is no data item

    auto stored = store->getAllStoredMetadata();
    std::set<std::string> ids;
    for (const auto& [id, table] : stored) ids.insert(id);
    EXPECT_EQ(ids, (std::set<std::string>{"dl", "ps", "ot", "both", "done", "gone", "none"}));
    EXPECT_EQ(stored.at("done")->duration, 4294967295u);
    // The one line from parsing plus three from decoding: bad-base64, bad-utf8 and bad-message.
    EXPECT_EQ(count(log.lines(), kUndecodable), 4u);

    // Decoded afresh on every call.
    EXPECT_EQ(store->getAllStoredMetadata().size(), 7u);
    // Only the three decoding failures repeat, 4 + 3 = 7, since the wrong kind was dropped when
    // the store was built.
    EXPECT_EQ(count(log.lines(), kUndecodable), 7u);
  }
}

TEST_F(DownloadListTest, AStoreThatIsNotAPropertyListOfTheRightShapeIsEmpty) {
  auto plist = [](PropertyValue root) {
    return platform::PropertyListSerialization::data(root, PropertyListFormat::binary).value();
  };
  const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
      {"no bytes", {}},
      {"not a property list", {'n', 'o', 'p', 'e'}},
      {"truncated binary",
       [&] {
         // A binary property list ends with the trailer that locates its objects, so half the
         // bytes have a valid start but can't be read.
         auto bytes = storeBytes(PropertyListFormat::binary, storeEntries());
         bytes.resize(bytes.size() / 2);
         return bytes;
       }()},
      {"root is an array", plist(PropertyValue::Array{PropertyValue("x")})},
      {"entries are text", plist(PropertyValue::Dictionary{{"storedMetaDataObjects", "x"}})},
      {"no entries key", plist(PropertyValue::Dictionary{{"other", PropertyValue::Dictionary{}}})},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // The result is used without a null check: even unreadable bytes have to give a store, just an
    // empty one.
    EXPECT_TRUE(MetadataStorageManager::fromBytes(bytes)->getAllStoredMetadata().empty());
  }
}

TEST_F(DownloadListTest, FilterTableOnXmlAndBinaryStores) {
  const fs::path packages = home.path() / "packages";
  fs::create_directories(packages / "both");
  fs::create_directories(packages / "done");
  // The first callback builds new assets whenever it's called, so one case can't change the tasks
  // of another.
  DownloadList::Sources sources{
      [&] {
        return std::vector{
            task("dl", State::downloading, 0.25, 1.5), task("ps", State::paused, 0.5, {}),
            task("ot", State::notDownloaded, 0, {}), task("both", State::downloading, 0.75, {})};
      },
      [&](const std::string& videoId) -> std::optional<std::string> {
        // The video both also has a task, while done has a package alone.
        if (videoId == "both" || videoId == "done" || videoId == "gone") {
          return (packages / videoId).string();  // "gone" was removed from disk
        }
        return std::nullopt;
      }};
  using Ids = std::optional<std::vector<std::string>>;
  using Listed = std::map<std::string, State>;
  // The rows take their states from the range all to all + 4, so the 4 has to match this array's
  // length.
  const State all[] = {State::downloading, State::paused, State::downloaded, State::notDownloaded};
  // The rows expect that where downloading or paused is asked for, a video with a task is judged
  // by the task alone. The video both is therefore listed as downloading when every state is asked
  // for, and left out for paused plus downloaded, as its task is neither. Asked for downloaded
  // alone, its task doesn't count and its package lists it. An id without decoded metadata, such
  // as unknown or bad-base64, gives no entry.
  struct Case {
    const char* name;
    Ids ids;
    std::vector<State> states;
    Listed listed;
  } cases[] = {
      {"downloading",
       std::nullopt,
       {State::downloading},
       {{"dl", State::downloading}, {"both", State::downloading}}},
      {"paused", std::nullopt, {State::paused}, {{"ps", State::paused}}},
      {"downloaded: a task does not hide the package",
       std::nullopt,
       {State::downloaded},
       {{"both", State::downloaded}, {"done", State::downloaded}}},
      {"every state",
       std::nullopt,
       {all, all + 4},
       {{"dl", State::downloading},
        {"ps", State::paused},
        {"both", State::downloading},
        {"done", State::downloaded}}},
      {"a task settles its video",
       std::nullopt,
       {State::paused, State::downloaded},
       {{"ps", State::paused}, {"done", State::downloaded}}},
      {"not downloaded is never listed", std::nullopt, {State::notDownloaded}, {}},
      {"no states", std::nullopt, {}, {}},
      {"no videos", Ids(std::vector<std::string>{}), {all, all + 4}, {}},
      {"chosen videos",
       Ids(std::vector<std::string>{"done", "dl", "unknown", "bad-base64"}),
       {all, all + 4},
       {{"dl", State::downloading}, {"done", State::downloaded}}},
  };
  for (auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
    auto metadata = MetadataStorageManager::fromBytes(storeBytes(format, storeEntries()))
                        ->getAllStoredMetadata();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(format == PropertyListFormat::xml ? "xml: " : "binary: ") + c.name);
      auto list = DownloadList::make(DownloadInfoFilter(c.ids, c.states), metadata, sources);
      Listed listed;
      for (const auto& info : list) {
        // The map holds one state per id, so a second entry for a video shows up as a failed
        // insert instead of being lost.
        EXPECT_TRUE(listed.emplace(info.mediaInfo().videoId(), info.status()).second)
            << "listed twice: " << info.mediaInfo().videoId();
      }
      EXPECT_EQ(listed, c.listed);
    }
  }
}

TEST_F(DownloadListTest, EntriesCarryTheTaskOrTheStoredValuesAndThePoster) {
  const fs::path packages = home.path() / "packages";
  fs::create_directories(packages / "done");
  writeFile(platform::Home::documents() / "Posters" / "done.jpeg", {0xFF, 0xD8});
  DownloadList::Sources sources{
      [&] { return std::vector{task("dl", State::downloading, 0.25, 1.5)}; },
      [&](const std::string& videoId) -> std::optional<std::string> {
        if (videoId == "done") return (packages / videoId).string();
        return std::nullopt;
      }};
  auto metadata =
      MetadataStorageManager::fromBytes(storeBytes(PropertyListFormat::binary, storeEntries()))
          ->getAllStoredMetadata();
  auto list = DownloadList::make(
      DownloadInfoFilter(std::nullopt, {State::downloading, State::downloaded}), metadata, sources);
  ASSERT_EQ(list.size(), 2u);
  // The order of the list isn't assumed; each entry is found by its id.
  const auto& done = list[0].mediaInfo().videoId() == "done" ? list[0] : list[1];
  const auto& dl = list[0].mediaInfo().videoId() == "dl" ? list[0] : list[1];

  EXPECT_EQ(done.mediaInfo().title(), "");  // an empty title stays text
  EXPECT_EQ(done.mediaInfo().mediaDescription(), "");
  // The largest unsigned 32-bit duration, exact as a double; passing through a signed 32-bit value
  // would turn it into -1.
  EXPECT_EQ(done.mediaInfo().duration(), 4294967295.0);
  EXPECT_EQ(done.percentDownloaded(), 1.0);
  // The store holds a 32-bit float, and 1.78f widened to double isn't equal to the literal 1.78.
  EXPECT_EQ(done.aspectRatio(), static_cast<double>(1.78f));
  EXPECT_EQ(done.poster(), (platform::Home::documents() / "Posters" / "done.jpeg").string());

  EXPECT_EQ(dl.mediaInfo().title(), "Downloading");
  EXPECT_EQ(dl.mediaInfo().duration(), 60.0);
  EXPECT_EQ(dl.percentDownloaded(), 0.25);
  EXPECT_EQ(dl.aspectRatio(), 1.5);  // the asset's, not the table's
  EXPECT_EQ(dl.poster(), std::nullopt);
}

TEST_F(DownloadListTest, PosterLookUpHitsOnlyAnExistingFileOfASafeVideoId) {
  const fs::path documents = platform::Home::documents();
  writeFile(documents / "Posters" / "vid-1.jpeg", {0xFF});
  // Files an unsafe id would reach if it became a path.
  writeFile(documents / "escape.jpeg", {0xFF});
  // Without these files the look-up would come back empty even for an id that was let through.
  writeFile(documents / "Posters" / ".hidden.jpeg", {0xFF});
  writeFile(documents / "Posters" / "%41.jpeg", {0xFF});
  writeFile(documents / "Posters" / "a\\b.jpeg", {0xFF});
  // Reached if the id made of a, a zero byte and b were cut at the zero byte.
  writeFile(documents / "Posters" / "a.jpeg", {0xFF});

  EXPECT_EQ(orvu::posterPath("vid-1"), (documents / "Posters" / "vid-1.jpeg").string());
  EXPECT_EQ(orvu::posterPath("vid-2"), std::nullopt);  // no file

  // Cleared so that the count below covers the eight ids of the array and nothing from the two
  // look-ups above.
  log.clear();
  // The explicit length 3 keeps the zero byte inside the id; without it the string would end after
  // the a.
  const std::string unsafe[] = {
      "", "../escape", ".hidden", "%41", "a\\b", std::string("a\0b", 3), "Posters/vid-1", "/"};
  for (const auto& id : unsafe) {
    SCOPED_TRACE(id);
    EXPECT_EQ(orvu::posterPath(id), std::nullopt);
  }
  EXPECT_EQ(
      count(log.lines(), "[orvu] Refused a video id that is not one safe file-name component"),
      std::size(unsafe));
}

TEST_F(DownloadListTest, LumenoListsFromTheStoreFileAndTheDownloadManager) {
  auto entries = storeEntries();
  writeFile(platform::Home::documents() / MetadataStorageManager::kFileName,
            storeBytes(PropertyListFormat::xml, entries));
  // "done" has a package on disk that the standard defaults point to.
  auto package = platform::Home::directory() / "Library" / "Downloads" / "done_1.movpkg";
  std::filesystem::create_directories(package);
  writeFile(package / "master.m3u8", {'#', 'E', 'X', 'T', 'M', '3', 'U', '\n'});
  auto bookmark = platform::URL::fileURLWithPath(package.string(), true).bookmarkData();
  ASSERT_TRUE(bookmark);
  // The video id is the defaults key, and the bookmark of the package folder is the value through
  // which the list finds it.
  platform::UserDefaults::standard()->set("done", platform::PropertyValue(*bookmark));

  auto list = orvu::Lumeno::getListOfDownloads(
      DownloadInfoFilter(std::nullopt, {State::downloading, State::paused, State::downloaded}));

  // Seven stored entries decode, but only done has a package and this test starts no task, so one
  // is listed.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].mediaInfo().videoId(), "done");
  EXPECT_EQ(list[0].status(), State::downloaded);
  // The host may mark its copy.
  list[0].setStatus(State::paused);
  EXPECT_EQ(list[0].status(), State::paused);
}

TEST_F(DownloadListTest, MissingStoreFileGivesAnEmptyList) {
  // Nothing has written the store file in this test, and its absence has to read as no entries,
  // not as an error.
  EXPECT_TRUE(MetadataStorageManager::shared()->getAllStoredMetadata().empty());
  EXPECT_TRUE(
      orvu::Lumeno::getListOfDownloads(DownloadInfoFilter(std::nullopt, {State::downloaded}))
          .empty());
}

}  // namespace
