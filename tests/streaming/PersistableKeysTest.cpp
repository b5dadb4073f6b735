#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Streaming/AssetDownloadNotifications.hpp"
#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "Platform/AVFoundation/AVAssetResourceLoader.hpp"
#include "Platform/AVFoundation/AVError.hpp"
#include "Platform/Dispatch/DispatchSemaphore.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "tests/streaming/LicenceService.hpp"

namespace {

using namespace licenceservice;
namespace fs = std::filesystem;
using orvu::ContentKeyDelegateDidSaveAllPersistableContentKey;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under `root`, as paths relative to it.
std::vector<std::string> filesUnder(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), root).string());
  std::sort(found.begin(), found.end());
  return found;
}

// A persistable key of the test key system for `keyId`.
Data storedKey(const std::string& keyId) {
  fks::RequestData request;
  request.contentId = keyId;
  return fks::wrapPersistableKey(
      fks::makeLicence(request, mediatest::KeyDelegate::keyFor(keyId), fks::kPersistenceAllowed));
}

// Takes every resource request and never answers it.
class HoldingLoader : public platform::AVAssetResourceLoaderDelegate {
 public:
  bool shouldWaitForLoadingOfRequestedResource(
      platform::AVAssetResourceLoader&,
      std::shared_ptr<platform::AVAssetResourceLoadingRequest>) override {
    return true;
  }
};

// The fixture service answers every licence request with a licence for the
// key it names; downloads need it to allow persistence.
class PersistableKeysTest : public LicenceServiceTest {
 protected:
  void SetUp() override {
    LicenceServiceTest::SetUp();
    servePersistableLicences();
    keys->shouldAlwaysProvideOnlineKey = false;  // as a download or offline start sets it
    asset->beginPlaybackAttempt();               // the offline playback the requests belong to
    asset->setOfflineCredentials(
        orvu::Credentials{"OTP-7", "PI-7", std::nullopt, orvu::TokenType::otp});
    keyDirectory = *keys->contentKeyDirectory();
  }

  void servePersistableLicences(std::uint8_t flags = fks::kPersistenceAllowed) {
    serveLicence([flags](const fks::RequestData& request) {
      return json(200, {{"license",
                         platform::Base64::encode(fks::makeLicence(
                             request, mediatest::KeyDelegate::keyFor(request.contentId), flags))}});
    });
  }

  // A downloaded package of the video, remembered as its download location:
  // one variant whose segments use the key k1.
  void storeDownloadedPackage(const std::string& videoId) {
    fs::path package = home.path() / "Library" / "Downloads" / (videoId + "_0a1b2c3d.movpkg");
    fs::create_directories(package / "0");
    std::ofstream(package / "master.m3u8")
        << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\n0/index.m3u8\n";
    std::ofstream(package / "0" / "index.m3u8")
        << "#EXTM3U\n#EXT-X-TARGETDURATION:6\n"
           "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1\","
           "KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
           "#EXTINF:6.0,\n0.mp4\n#EXTINF:4.0,\n1.mp4\n#EXT-X-ENDLIST\n";
    std::ofstream(package / "0" / "0.mp4") << "SEG0";
    std::ofstream(package / "0" / "1.mp4") << "SEG1";
    auto bookmark = platform::URL::fileURLWithPath(package.string(), true).bookmarkData();
    ASSERT_TRUE(bookmark);
    platform::UserDefaults::standard()->set(videoId, platform::PropertyValue(*bookmark));
  }

  void waitForKeyQueues() {
    manager->downloadContentKeyDelegateQueue->sync([] {});
    manager->contentKeyDelegateQueue->sync([] {});
    testsupport::pumpMain();
  }

  std::shared_ptr<orvu::ContentKeyDelegate> keys = manager->contentKeyDelegate;
  fs::path keyDirectory;
  assettest::NotificationRecorder allSaved{orvu::sdkNotificationCenter(),
                                           ContentKeyDelegateDidSaveAllPersistableContentKey};
  assettest::NotificationRecorder failures{orvu::sdkNotificationCenter(),
                                           orvu::AssetDownloadFailedNotification};
};

TEST_F(PersistableKeysTest, DownloadKeysAreSavedOneFilePerKeyAndPlayOfflineWithoutLicences) {
  asset->setKeyIds({"skd://k1", "skd://k2"});
  // With every key saved the download manager takes over; without a manifest
  // its download cannot start, which keeps this test to the keys.
  asset->setManifestUrl(std::nullopt);
  asset->startDownload(orvu::Otp{"OTP-7"}, "PI-7");
  EXPECT_FALSE(keys->shouldAlwaysProvideOnlineKey);
  ASSERT_TRUE(pumpMainUntil([&] { return allSaved.count() > 0; }));
  waitForKeyQueues();

  // Both keys came from the service on the download session, and the video
  // was announced once, after its last key.
  EXPECT_EQ(server.requestCount("/licence"), 2u);
  ASSERT_EQ(allSaved.count(), 1u);
  EXPECT_EQ(platform::userInfoValue<std::string>(allSaved.received()[0], "name"), "vid");
  EXPECT_EQ(manager->downloadContentKeySession->contentKeyRequests().size(), 4u);  // 2 handed over
  EXPECT_TRUE(manager->contentKeySession->contentKeyRequests().empty());
  EXPECT_EQ(filesUnder(keyDirectory), (std::vector<std::string>{"k1-Key", "k2-Key"}));
  for (const char* keyId : {"k1", "k2"}) {
    auto licence = fks::unwrapPersistableKey(
        platform::dataFromString(readFile(keyDirectory / (std::string(keyId) + "-Key"))));
    ASSERT_TRUE(licence) << keyId;
    EXPECT_EQ(fks::parseLicence(*licence)->contentId, keyId);
  }
  EXPECT_TRUE(keys->pendingPersistableContentKeyIdentifiers().empty());
  EXPECT_TRUE(keys->contentKeyToStreamNameMap().empty());
  ASSERT_TRUE(pumpMainUntil([&] { return failures.count() > 0; }));
  for (const auto& failure : failures.received())  // only the download's own start
    EXPECT_EQ(platform::userInfoValue<std::int64_t>(failure, "ErrorCode"), 3511);

  // Asking again with every key on disk announces at once and asks nothing.
  keys->requestPersistableContentKeys(asset);
  EXPECT_EQ(allSaved.count(), 2u);
  EXPECT_EQ(manager->downloadContentKeySession->contentKeyRequests().size(), 4u);

  // Offline: the key comes from its file; the service sees nothing more.
  // (The watermarks kept for offline playback are checked by the download road
  // of tests/e2e: here the download's own licence hand-offs may still be
  // running on a background queue and clear them.)
  auto journalBefore = server.journal().size();
  storeDownloadedPackage("vid");
  asset->playOffline();
  ASSERT_TRUE(pumpMainUntil([&] { return delegate->ready.load() > 0; }));
  EXPECT_EQ(server.journal().size(), journalBefore);
  auto requests = manager->contentKeySession->contentKeyRequests();
  ASSERT_EQ(requests.size(), 2u);  // the item's request, and the persistable one it became
  EXPECT_EQ(requests[0]->outcome(), Outcome::persistableRequested);
  EXPECT_EQ(requests[1]->outcome(), Outcome::responded);
  EXPECT_FALSE(asset->isStreaming());
  EXPECT_EQ(asset->shouldRetryRecoverableErrors(), false);
  EXPECT_TRUE(delegate->reported().empty());
  EXPECT_EQ(
      orvu::TallyoTrackingManager::shared()->apiUsage()["OrvuAsset.playOffline(playerOptions:)"],
      1);
}

TEST_F(PersistableKeysTest, AnOnlineStartDuringADownloadLeavesItsKeyRequestsPersistable) {
  // The video is served, so that it can play online while it downloads.
  auto text = [](const char* body) {
    testsupport::LoopbackAnswer answer;
    answer.body = body;
    return answer;
  };
  server.answer("/v/master.m3u8", text(kMaster));
  server.answer("/v/video/360p.m3u8", text(kMedia));
  server.answer("/v/video/seg0.mp4", text("SEG0"));
  server.answer("/v/video/seg1.mp4", text("SEG1"));
  asset->setManifest(std::nullopt);
  asset->setManifestUrl(server.urlString("/v/master.m3u8"));

  // The download's key request waits on its queue while the viewer starts
  // the online playback, which asks for online keys.
  auto held = std::make_shared<platform::DispatchSemaphore>(0);
  manager->downloadContentKeyDelegateQueue->async([held] { held->wait(); });
  asset->startDownload(orvu::Otp{"OTP-7"}, "PI-7");
  asset->playOnline(orvu::Otp{"OTP-7"}, "PI-7");
  ASSERT_TRUE(keys->shouldAlwaysProvideOnlineKey);
  held->signal();

  auto downloadRequests = [&] { return manager->downloadContentKeySession->contentKeyRequests(); };
  auto playbackRequests = [&] { return manager->contentKeySession->contentKeyRequests(); };
  ASSERT_TRUE(pumpMainUntil([&] {
    auto requests = downloadRequests();
    auto playing = playbackRequests();
    return !requests.empty() && requests[0]->outcome() != Outcome::unanswered && !playing.empty() &&
           playing[0]->outcome() != Outcome::unanswered;
  }));
  // The download's request became persistable; the playback's got an online key.
  ASSERT_EQ(downloadRequests()[0]->outcome(), Outcome::persistableRequested);
  EXPECT_EQ(playbackRequests()[0]->outcome(), Outcome::responded);
  ASSERT_TRUE(pumpMainUntil([&] {
    // The stream download, once started, has its own loader.
    return allSaved.count() > 0 && asset->assetResourceLoaderDelegateForDownload();
  }));
  EXPECT_EQ(filesUnder(keyDirectory), std::vector<std::string>{"k1-Key"});
  EXPECT_EQ(platform::userInfoValue<std::string>(allSaved.received()[0], "name"), "vid");
  EXPECT_TRUE(keys->shouldAlwaysProvideOnlineKey);
}

TEST_F(PersistableKeysTest, MissingLocalCopyMarksTheAssetNotDownloadedAndReportsFileNotFound) {
  assettest::NotificationRecorder states(orvu::sdkNotificationCenter(),
                                         orvu::AssetDownloadStateChangedNotification);
  // A stale or missing location counts as no copy; so does an unsafe video id.
  platform::UserDefaults::standard()->set("vid", platform::PropertyValue(std::string("no data")));
  asset->setPercentDownload(0.5);
  asset->playOffline();
  testsupport::pumpMain();
  EXPECT_EQ(asset->downloadState(), orvu::OrvuAsset::DownloadState::notDownloaded);
  EXPECT_EQ(asset->percentDownload(), 0.0);
  ASSERT_EQ(states.count(), 1u);
  EXPECT_EQ(platform::userInfoValue<std::string>(states.received()[0], "AssetDownloadStateKey"),
            "not downloaded");
  EXPECT_EQ(delegate->reported(), std::vector<std::int64_t>{3512});
  EXPECT_EQ(server.journal().size(), 0u);

  storeDownloadedPackage(".vid");
  EXPECT_FALSE(orvu::AssetPersistenceManager::shared()->localAsset(".vid"));
  storeDownloadedPackage("vid");
  EXPECT_TRUE(orvu::AssetPersistenceManager::shared()->localAsset("vid"));
}

TEST_F(PersistableKeysTest, KeysThatCannotBeMadeOrStoredFailTheirRequestAndAnnounceNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::int64_t reported;
  } cases[] = {
      {"licence without persistence", [&] { servePersistableLicences(0); }, 3515},
      {"no offline credentials", [&] { asset->setOfflineCredentials(std::nullopt); }, 3513},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    delegate->codes.clear();
    asset->beginDownloadAttempt();  // the reporter reports a download's first failure only
    auto failuresBefore = failures.count();
    asset->setKeyIds({"skd://k1"});
    keys->requestPersistableContentKeys(asset);
    // A failure of the download's key fails the download, not a playback.
    ASSERT_TRUE(pumpMainUntil([&] { return failures.count() == failuresBefore + 1; }));
    waitForKeyQueues();
    EXPECT_EQ(platform::userInfoValue<std::int64_t>(failures.received().back(), "ErrorCode"),
              c.reported);
    EXPECT_TRUE(delegate->reported().empty());
    EXPECT_FALSE(fs::exists(keyDirectory / "k1-Key"));
    EXPECT_EQ(allSaved.count(), 0u);
    // The video keeps its outstanding key: no download starts for it.
    EXPECT_EQ(keys->contentKeyToStreamNameMap().count("k1"), 1u);
  }
}

TEST_F(PersistableKeysTest, UnsafeKeyIdsNeverBecomePathsOrDefaultsKeys) {
  // Files an unsafe id would reach if it became part of a path.
  fs::path documents = platform::Home::documents();
  std::ofstream(documents / "k1-Key") << "outside";
  std::ofstream(keyDirectory / ".k1-Key") << "hidden";
  auto defaults = platform::UserDefaults::standard();
  struct Case {
    std::string keyUri;  // as a playlist names it
    std::string keyId;   // the host, as written
  } cases[] = {
      {"skd://", ""},
      {"skd://.k1", ".k1"},
      {"skd://a%2Fb", "a%2Fb"},  // never decoded to "a/b"
      {"skd://a%2e%2e", "a%2e%2e"},
      {"skd://..%2Fk1", "..%2Fk1"},
      {"skd://a\\b", "a\\b"},
      {std::string("skd://k1\0x", 10), std::string("k1\0x", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyUri);
    // The key id is the host as written, whatever it holds.
    auto url = platform::URL::string(c.keyUri);
    auto host = url ? url->host() : std::nullopt;
    if (host) {
      EXPECT_EQ(*host, c.keyId);
    }
    // (The defaults cannot hold a key with NUL at all.)
    bool inDefaults = defaults->set(c.keyId + "-Key", platform::PropertyValue(std::string("kept")));
    auto requestsBefore = manager->downloadContentKeySession->contentKeyRequests().size();
    auto failuresBefore = failures.count();

    // A download asking for the key fails at once, before anything is pending.
    asset->setKeyIds({c.keyUri, "skd://k2"});
    asset->beginDownloadAttempt();
    keys->requestPersistableContentKeys(asset);
    ASSERT_EQ(failures.count(), failuresBefore + 1);
    EXPECT_EQ(platform::userInfoValue<std::int64_t>(failures.received().back(), "ErrorCode"), 3521);
    EXPECT_EQ(manager->downloadContentKeySession->contentKeyRequests().size(), requestsBefore);
    EXPECT_TRUE(keys->pendingPersistableContentKeyIdentifiers().empty());

    // No file is written, found or removed for it, and its defaults key stays.
    EXPECT_THROW(keys->writePersistableContentKey(storedKey("k1"), c.keyId), orvu::OrvuError);
    EXPECT_FALSE(keys->persistableContentKeyExistsOnDisk(c.keyId));
    keys->deletePeristableContentKey(c.keyId);
    if (inDefaults) {
      EXPECT_EQ(defaults->string(c.keyId + "-Key"), "kept");
    }

    // A persistable request for it fails instead of waiting.
    delegate->codes.clear();
    asset->beginPlaybackAttempt();
    auto request = std::make_shared<platform::AVPersistableContentKeyRequest>(
        manager->contentKeySession, c.keyUri, std::nullopt, false, nullptr);
    keys->handlePersistableContentKeyRequest(request, orvu::Attempt::playback);
    if (host) {  // a URI without host is not even looked up
      EXPECT_EQ(request->outcome(), Outcome::failed);
      ASSERT_TRUE(pumpMainUntil([&] { return !delegate->reported().empty(); }));
      EXPECT_EQ(delegate->reported(), std::vector<std::int64_t>{3521});
    }
  }
  EXPECT_EQ(readFile(documents / "k1-Key"), "outside");
  EXPECT_EQ(readFile(keyDirectory / ".k1-Key"), "hidden");
  EXPECT_EQ(filesUnder(keyDirectory), std::vector<std::string>{".k1-Key"});
  EXPECT_EQ(server.journal().size(), 0u);
}

TEST_F(PersistableKeysTest, UpdatedKeyReplacesTheFileAndAFailedWriteKeepsTheOldKey) {
  std::ofstream(keyDirectory / "k1-Key") << "old key";
  manager->contentKeySession->updatePersistableContentKeyForTesting(storedKey("k1"), "skd://k1");
  waitForKeyQueues();
  EXPECT_EQ(platform::dataFromString(readFile(keyDirectory / "k1-Key")), storedKey("k1"));

  // A file-size limit makes the next write fail (as a full disk would).
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  manager->contentKeySession->updatePersistableContentKeyForTesting(storedKey("k1-renewed"),
                                                                    "skd://k1");
  manager->contentKeyDelegateQueue->sync([] {});
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(platform::dataFromString(readFile(keyDirectory / "k1-Key")), storedKey("k1"));
  EXPECT_EQ(filesUnder(keyDirectory), std::vector<std::string>{"k1-Key"});  // no temporary left
  ASSERT_TRUE(pumpMainUntil([&] { return !delegate->reported().empty(); }));
  EXPECT_EQ(delegate->reported().size(), 1u);
}

TEST_F(PersistableKeysTest, ExpiredRentalRemovesTheKeyFilesOfTheVideoOnly) {
  asset->setKeyIds({"skd://k1", "skd://k2"});
  for (const char* keyId : {"k1", "k2", "k3"})
    keys->writePersistableContentKey(storedKey(keyId), keyId);
  auto defaults = platform::UserDefaults::standard();
  defaults->set("k1-Key", platform::PropertyValue(std::string("entry")));
  // An offline item whose stream never loads, so that its failure is handled.
  asset->setIsStreaming(false);
  auto loader = std::make_shared<HoldingLoader>();
  auto local =
      platform::AVURLAsset::make(*platform::URL::string("lumenoMain://host/v/master.m3u8"));
  local->resourceLoader()->setDelegate(loader, platform::DispatchQueue::make("test.loader"));
  auto playback = orvu::AssetPlaybackManager::shared();
  playback->handOver(asset, local);
  ASSERT_TRUE(playback->playerItem());
  playback->playerItem()->failForTesting(
      platform::makeAVError(platform::AVErrorRentalDurationExpiredOffline, "rental expired"));
  ASSERT_TRUE(pumpMainUntil([&] { return !delegate->reported().empty(); }));
  EXPECT_EQ(delegate->reported(), std::vector<std::int64_t>{3510});
  EXPECT_EQ(filesUnder(keyDirectory), std::vector<std::string>{"k3-Key"});
  EXPECT_FALSE(defaults->string("k1-Key"));
  EXPECT_EQ(orvu::TallyoTrackingManager::shared()->apiUsage()["OrvuAsset.deleteDownload()"], 1);

  // Deleting every key of an asset stops at the first key URI without a host.
  keys->writePersistableContentKey(storedKey("k1"), "k1");
  asset->setKeyIds({"skd://k3", "no host", "skd://k1"});
  keys->deleteAllPeristableContentKeys(asset);
  EXPECT_EQ(filesUnder(keyDirectory), std::vector<std::string>{"k1-Key"});
}

}  // namespace
