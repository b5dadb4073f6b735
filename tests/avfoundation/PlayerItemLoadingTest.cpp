/*
 * Loads player items from HLS playlists held in memory and checks how they settle. Stream builds
 * the whole chain: a MemoryLoader answers the asset's resource requests on one queue, a
 * KeyDelegate answers key requests on another, and the item enters the player only with play().
 * Tests script the loader and the delegate before play(), then pump the main queue until the
 * item's status leaves unknown or the awaited request appears. Work runs on several queues, so
 * results are awaited through pumpMainUntil, and delegate state that may still be changing is read
 * under keys->mutex.
 */
#include <gtest/gtest.h>

#include "MediaFixtures.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "tests/support/MainQueuePump.hpp"

using namespace platform;
using mediatest::KeyDelegate;
using mediatest::MemoryLoader;
using testsupport::pumpMainUntil;

namespace {

// The order of the subtitle lines matters: tests find English at index 1 and the forced track at
// index 2. No line has DEFAULT=YES, which leaves the choice to AUTOSELECT. Stream serves a media
// playlist only for the first variant, video/360p.m3u8.
const char* kMaster =
    "#EXTM3U\n"
    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"English\",LANGUAGE=\"en\",URI=\"a/en.m3u8\"\n"
    "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"Deutsch\",AUTOSELECT=NO,LANGUAGE=\"de\",URI="
    "\"s/de.m3u8\"\n"
    "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"English\",AUTOSELECT=YES,LANGUAGE=\"en\","
    "CHARACTERISTICS=\"public.accessibility.transcribes-spoken-dialog\",URI=\"s/en.m3u8\"\n"
    "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"Forced\",FORCED=YES,URI=\"s/f.m3u8\"\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=800000,AUDIO=\"a\",SUBTITLES=\"s\"\n"
    "video/360p.m3u8\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=1600000\n"
    "video/720p.m3u8\n";

// Two key lines split the segments: k1 covers seg0, k2 covers seg1 and seg2. The durations 6.0 +
// 6.0 + 3.5 give the 15.5 seconds that the ready test expects.
const char* kFpsMedia =
    "#EXTM3U\n#EXT-X-TARGETDURATION:4\n"
    "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
    "#EXTINF:6.0,\nseg0.mp4\n\n"
    "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k2\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
    "#EXTINF:6.0,\nseg1.mp4\n#EXTINF:3.5,\nseg2.mp4\n#EXT-X-ENDLIST\n";

// Owns everything one playback needs, so each test or loop pass starts with no earlier requests,
// keys or errors. The destructor waits for key work before the members go away.
struct Stream {
  std::shared_ptr<MemoryLoader> loader = std::make_shared<MemoryLoader>();
  std::shared_ptr<KeyDelegate> keys = std::make_shared<KeyDelegate>();
  std::shared_ptr<DispatchQueue> loaderQueue = DispatchQueue::make("test.loader");
  std::shared_ptr<DispatchQueue> keyQueue = DispatchQueue::make("test.keys");
  std::shared_ptr<AVContentKeySession> session =
      AVContentKeySession::make(AVContentKeySystem::fairPlayStreaming);
  std::shared_ptr<AVURLAsset> asset;
  std::shared_ptr<AVPlayerItem> item;
  std::shared_ptr<AVPlayer> player = AVPlayer::make();

  // The media argument replaces only the 360p playlist; the master stays the same. Each .mp4
  // segment is served with its own name as its content, so playlists that name other files must
  // add them to the loader. Adding the asset to the session is what lets SAMPLE-AES keys be asked
  // for through the key delegate.
  explicit Stream(const char* media = kFpsMedia) {
    loader->serve("lumenoMain://host/v/master.m3u8", kMaster);
    loader->serve("lumenoMain://host/v/video/360p.m3u8", media);
    for (const char* segment : {"seg0.mp4", "seg1.mp4", "seg2.mp4"})
      loader->serve(std::string("lumenoMain://host/v/video/") + segment, segment);
    asset = AVURLAsset::make(*URL::string("lumenoMain://host/v/master.m3u8"));
    asset->resourceLoader()->setDelegate(loader, loaderQueue);
    session->setDelegate(keys, keyQueue);
    session->addContentKeyRecipient(asset);
    item = AVPlayerItem::make(asset);
  }
  // Key work the test started ends with the test: a key answer still running
  // on a platform queue when the process exits would be reported as a leak.
  ~Stream() {
    // The empty sync lets blocks already on the key queue finish before idle() is read. If work
    // remains, the main queue is pumped, since an answer may need it, and the loop syncs again
    // because the block that made the delegate idle may still be returning. When pumping gives up,
    // the destructor returns rather than hang the test run.
    for (;;) {
      keyQueue->sync([] {});
      if (keys->idle()) return;
      if (!pumpMainUntil([&] { return keys->idle(); })) return;
    }
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Making the item current is enough to start loading; the player's rate is not touched.
  void play() { player->replaceCurrentItem(item); }
  // True means ready or failed, not success, so callers still have to check the status. It watches
  // this Stream's own item only.
  bool settles() {
    return pumpMainUntil([&] { return item->status() != AVPlayerItem::Status::unknown; });
  }
};

}  // namespace

TEST(AVURLAsset, MediaSelectionGroupsComeFromTheMasterThroughTheLoader) {
  Stream s;
  std::vector<bool> playable;
  // The initial option delivers the current value, true, during registration, and the setter
  // delivers false before it returns. That is why the list can be compared without pumping.
  auto token =
      s.asset->observeIsPlayable({.initial = true, .newValue = true},
                                 [&](const auto& change) { playable.push_back(*change.newValue); });
  s.asset->setPlayableForTesting(false);
  EXPECT_EQ(playable, (std::vector<bool>{true, false}));

  // The group is there as soon as the call returns, although play() was never called.
  auto legible = s.asset->mediaSelectionGroup(AVMediaCharacteristic::legible);
  ASSERT_TRUE(legible);
  ASSERT_EQ(legible->options().size(), 3u);
  const auto& en = legible->options()[1];
  EXPECT_EQ(en->displayName(), "English");
  EXPECT_EQ(en->extendedLanguageTag(), "en");
  EXPECT_EQ(en->title(), "English");
  EXPECT_EQ(en->mediaType(), AVMediaType::subtitle);
  EXPECT_TRUE(
      en->hasMediaCharacteristic(AVMediaCharacteristic::transcribesSpokenDialogForAccessibility));
  EXPECT_TRUE(legible->options()[2]->hasMediaCharacteristic(
      AVMediaCharacteristic::containsOnlyForcedSubtitles));
  // Automatic choice: no DEFAULT=YES, so the first AUTOSELECT=YES.
  EXPECT_EQ(s.asset->preferredMediaSelection().selectedMediaOption(legible), en);
  // The two characteristics come from the audio group and the subtitles group in kMaster.
  EXPECT_EQ(s.asset->availableMediaCharacteristicsWithMediaSelectionOptions().size(), 2u);
  // Loaded once, through the delegate.
  EXPECT_EQ(s.asset->resourceLoader()->loadingRequests().size(), 1u);
}

// The loader holds no resources, so it refuses the master. The caller gets an empty group, and the
// reason can be seen only in the request's outcome.
TEST(AVURLAsset, RefusedMasterGivesNoGroups) {
  auto asset = AVURLAsset::make(*URL::string("lumenoMain://host/missing.m3u8"));
  auto loader = std::make_shared<MemoryLoader>();
  asset->resourceLoader()->setDelegate(loader, DispatchQueue::make("q"));
  EXPECT_FALSE(asset->mediaSelectionGroup(AVMediaCharacteristic::legible));
  EXPECT_EQ(asset->resourceLoader()->loadingRequests().at(0)->outcome(),
            AVAssetResourceLoadingRequest::Outcome::refused);
}

TEST(AVPlayerItem, FpsItemBecomesReadyWhenEveryKeyIsAnswered) {
  Stream s;
  std::vector<AVPlayerItem::Status> statuses;
  // The status can change on a thread other than the one pumping, so the observer and the checks
  // share this mutex.
  std::mutex m;
  auto token = s.item->observeStatus({.initial = true, .newValue = true}, [&](const auto& c) {
    std::lock_guard lock(m);
    statuses.push_back(*c.newValue);
  });
  int selectionChanges = 0;
  auto selectionToken = s.item->observeCurrentMediaSelection(
      {.newValue = true}, [&](const auto&) { ++selectionChanges; });
  s.play();
  ASSERT_TRUE(s.settles());
  ASSERT_EQ(s.item->status(), AVPlayerItem::Status::readyToPlay)
      << s.item->error()->localizedDescription;
  // Both keys are provided, in the order of their lines in the playlist.
  EXPECT_EQ(s.keys->provided, (std::vector<std::string>{"skd://k1", "skd://k2"}));
  EXPECT_DOUBLE_EQ(s.item->duration().seconds(), 15.5);
  EXPECT_DOUBLE_EQ(s.asset->duration().seconds(), 15.5);
  // Subtitles are selected automatically, and that selection is announced as a single change.
  EXPECT_EQ(selectionChanges, 1);
  auto legible = s.asset->mediaSelectionGroup(AVMediaCharacteristic::legible);
  EXPECT_EQ(s.item->currentMediaSelection().selectedMediaOption(legible)->displayName(), "English");
  for (const auto& r : s.session->contentKeyRequests())
    EXPECT_EQ(r->outcome(), AVContentKeyRequest::Outcome::responded);
  // Observers run on the thread that changed the status, after the change is visible.
  ASSERT_TRUE(pumpMainUntil([&] {
    std::lock_guard lock(m);
    return statuses.size() >= 2;
  }));
  // Taken only after the pumping ends: held any earlier, it would block both the observer and the
  // predicate above, which lock the same mutex.
  std::lock_guard lock(m);
  EXPECT_EQ(statuses, (std::vector<AVPlayerItem::Status>{AVPlayerItem::Status::unknown,
                                                         AVPlayerItem::Status::readyToPlay}));
}

// Runs two bad answers: a licence that does not match its request, and an error from the delegate
// itself. The item and the delegate's failure report must show the same code, while the request's
// outcome tells the two apart.
TEST(AVPlayerItem, KeyAnswersThatDoNotFitFailTheItem) {
  struct Case {
    KeyDelegate::Mode mode;
    long code;
    const char* message;
    AVContentKeyRequest::Outcome outcome;
  } cases[] = {
      {KeyDelegate::Mode::staleLicence, AVErrorUnknown,
       "The licence does not answer this key request", AVContentKeyRequest::Outcome::rejected},
      // An error the library gives comes back as a new error with code 1.
      {KeyDelegate::Mode::error, 1, "Token expired", AVContentKeyRequest::Outcome::failed},
  };
  for (const auto& c : cases) {
    Stream s;
    s.keys->mode = c.mode;
    s.play();
    ASSERT_TRUE(s.settles());
    ASSERT_EQ(s.item->status(), AVPlayerItem::Status::failed);
    EXPECT_EQ(s.item->error()->code, c.code);
    EXPECT_EQ(s.item->error()->localizedDescription, c.message);
    // The item fails on the first bad answer; the other key may still be in flight.
    auto first = s.session->contentKeyRequests().at(0);
    // The item may turn failed before the request's outcome can be seen, so the outcome is awaited
    // separately.
    ASSERT_TRUE(pumpMainUntil(
        [&] { return first->outcome() != AVContentKeyRequest::Outcome::unanswered; }));
    EXPECT_EQ(first->outcome(), c.outcome);
    // The failure report to the delegate is a further step that may come later still, hence
    // another wait under the delegate's mutex.
    ASSERT_TRUE(pumpMainUntil([&] {
      std::lock_guard lock(s.keys->mutex);
      return !s.keys->failures.empty();
    }));
    // Declared after s, so it is released before ~Stream waits for key work that may need the same
    // mutex.
    std::lock_guard lock(s.keys->mutex);
    EXPECT_EQ(s.keys->failures[0].code, c.code);
    // The request keeps the error object the delegate gave, code 3102, while the item and the
    // failure report carry code 1.
    if (c.mode == KeyDelegate::Mode::error) {
      EXPECT_EQ(first->errorGiven()->code, 3102);
    }
  }
}

// Covers two ways to stall: keys that are never answered, and a media playlist that never arrives.
// Neither may be taken for success or failure.
TEST(AVPlayerItem, UnansweredQuestionsLeaveTheItemWaiting) {
  {
    Stream s;
    s.keys->mode = KeyDelegate::Mode::ignore;
    s.play();
    // Both key requests must exist first; otherwise the quiet period below could pass simply
    // because nothing had been asked yet.
    ASSERT_TRUE(pumpMainUntil([&] { return s.session->contentKeyRequests().size() == 2; }));
    // Here false is the wanted result: the status stayed unknown for the whole 200 ms.
    EXPECT_FALSE(pumpMainUntil([&] { return s.item->status() != AVPlayerItem::Status::unknown; },
                               std::chrono::milliseconds(200)));
    EXPECT_EQ(s.session->contentKeyRequests()[0]->outcome(),
              AVContentKeyRequest::Outcome::unanswered);
  }
  {
    Stream s;
    s.loader->hang.push_back("lumenoMain://host/v/video/360p.m3u8");
    s.play();
    // Request 0 is the master, which is answered; request 1 is the media playlist that hangs.
    ASSERT_TRUE(
        pumpMainUntil([&] { return s.asset->resourceLoader()->loadingRequests().size() == 2; }));
    EXPECT_FALSE(pumpMainUntil([&] { return s.item->status() != AVPlayerItem::Status::unknown; },
                               std::chrono::milliseconds(200)));
    EXPECT_EQ(s.asset->resourceLoader()->loadingRequests()[1]->outcome(),
              AVAssetResourceLoadingRequest::Outcome::waiting);
  }
}

// As a platform player does, the first segments load while the keys are
// asked for; the item stays unready until every key is answered.
TEST(AVPlayerItem, SegmentsLoadWhileTheKeysAreAsked) {
  Stream s;
  s.keys->mode = KeyDelegate::Mode::ignore;
  s.play();
  // Looks through the requests made so far for an exact URL, answered or not.
  auto asked = [&](const std::string& url) {
    for (const auto& r : s.asset->resourceLoader()->loadingRequests())
      if (r->request().url.absoluteString() == url) return true;
    return false;
  };
  // Both conditions sit in one predicate because keys and segments may be asked for in either
  // order.
  ASSERT_TRUE(pumpMainUntil([&] {
    return s.session->contentKeyRequests().size() == 2 &&
           asked("lumenoMain://host/v/video/seg0.mp4");
  }));
  EXPECT_FALSE(pumpMainUntil([&] { return s.item->status() != AVPlayerItem::Status::unknown; },
                             std::chrono::milliseconds(200)));
  for (const auto& r : s.session->contentKeyRequests())
    EXPECT_EQ(r->outcome(), AVContentKeyRequest::Outcome::unanswered);
}

// An error passed to a loading request reaches the item as a new one: domain and message survive,
// but code 3218 becomes 1. The original code can still be read from the request, at index 1 after
// the master.
TEST(AVPlayerItem, LoadingRequestFinishedWithAnErrorComesBackWithCodeOne) {
  Stream s;
  s.loader->failures.emplace(
      "lumenoMain://host/v/video/360p.m3u8",
      Error("OrvuFramework.OrvuError", 3218, "Media Playlist Request Failed"));
  s.play();
  ASSERT_TRUE(s.settles());
  EXPECT_EQ(s.item->error()->code, 1);
  EXPECT_EQ(s.item->error()->domain, "OrvuFramework.OrvuError");
  EXPECT_EQ(s.item->error()->localizedDescription, "Media Playlist Request Failed");
  EXPECT_EQ(s.asset->resourceLoader()->loadingRequests()[1]->errorGiven()->code, 3218);
}

TEST(AVPlayerItem, PersistableKeysWrapTheLicence) {
  Stream s;
  s.keys->mode = KeyDelegate::Mode::persistable;
  // The licence itself must permit persistence; the next test leaves this flag out and gets an
  // error.
  s.keys->licenceFlags = fakekeysystem::kPersistenceAllowed;
  s.play();
  ASSERT_TRUE(s.settles());
  ASSERT_EQ(s.item->status(), AVPlayerItem::Status::readyToPlay);
  std::lock_guard lock(s.keys->mutex);
  // One persistable key for each of the two key lines in kFpsMedia.
  ASSERT_EQ(s.keys->persistableKeys.size(), 2u);
  EXPECT_TRUE(fakekeysystem::unwrapPersistableKey(s.keys->persistableKeys[0]));
}

// Persistence can fail at two points: the licence does not allow it, or the session refuses the
// persistable request. The first fails the item; the second leaves the key request unanswered.
TEST(AVPlayerItem, PersistenceNotAllowedOrRefusedIsAnError) {
  {
    Stream s;
    s.keys->mode = KeyDelegate::Mode::persistable;  // licence without the persistence flag
    s.play();
    ASSERT_TRUE(s.settles());
    std::lock_guard lock(s.keys->mutex);
    EXPECT_EQ(s.keys->persistableError->code, AVErrorContentIsNotAuthorized);
    EXPECT_EQ(s.item->error()->code, 1);  // handed back by the library
  }
  {
    Stream s;
    s.keys->mode = KeyDelegate::Mode::persistable;
    s.session->setRefusesPersistableContentKeyRequestsForTesting(true);
    s.play();
    // Waits for the delegate's error instead of settles(), because an item with an unanswered key
    // request stays unknown.
    ASSERT_TRUE(pumpMainUntil([&] {
      std::lock_guard lock(s.keys->mutex);
      return s.keys->persistableError.has_value();
    }));
    EXPECT_EQ(s.session->contentKeyRequests()[0]->outcome(),
              AVContentKeyRequest::Outcome::unanswered);
  }
}

TEST(AVPlayerItem, ExpiredLeaseAsksTheDelegateToRetry) {
  for (bool retry : {true, false}) {
    // A single key line keeps the count clear: two entries in provided can only mean that k1 was
    // given twice.
    Stream s(
        "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://"
        "k1\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
        "#EXTINF:6.0,\nseg0.mp4\n");
    s.keys->licenceFlags = fakekeysystem::kLeaseExpired;
    s.keys->retry = retry;
    s.play();
    ASSERT_TRUE(s.settles());
    EXPECT_EQ(s.item->status(),
              retry ? AVPlayerItem::Status::readyToPlay : AVPlayerItem::Status::failed);
    std::lock_guard lock(s.keys->mutex);
    EXPECT_GE(s.keys->retriesAsked, 1);
    if (retry) {
      EXPECT_EQ(s.keys->provided.size(), 2u);  // k1 provided again
    }
  }
}

// The key comes through the resource loader, not the key session. In the second pass the key is
// one byte short, 15 instead of 16, and the item must fail with a decode error.
TEST(AVPlayerItem, Aes128KeyFromTheLoaderDecryptsTheFirstSegment) {
  for (bool rightKey : {true, false}) {
    fakekeysystem::ContentKey key{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    // The key line has no IV, so HLS uses the media sequence number as a 16-byte big-endian value:
    // 3 goes in the last byte, the rest stay zero.
    std::array<std::uint8_t, 16> iv{};
    iv[15] = 3;  // sequence number 3
    Data marker = dataFromString("PLAINTEXT-MARKER segment zero");
    Stream s(
        "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:3\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"lumenokey://marker.test/keys/k9\"\n"
        "#EXTINF:4,\nseg0.ts\n#EXT-X-ENDLIST\n");
    s.loader->resources["lumenokey://marker.test/keys/k9"] =
        Data(key.begin(), key.end() - (rightKey ? 0 : 1));
    // Stream serves only .mp4 names, so the .ts segment is added here, encrypted with the full key
    // in both passes.
    s.loader->resources["lumenoMain://host/v/video/seg0.ts"] =
        mediatest::encryptSegment(marker, key, iv);
    s.play();
    ASSERT_TRUE(s.settles());
    if (rightKey) {
      ASSERT_EQ(s.item->status(), AVPlayerItem::Status::readyToPlay)
          << s.item->error()->localizedDescription;
      EXPECT_EQ(s.item->decryptedSegmentForTesting(), marker);
    } else {
      EXPECT_EQ(s.item->error()->code, AVErrorDecodeFailed);
    }
  }
}

TEST(AVPlayerItem, EachAes128SegmentDecryptsWithTheIvOfItsKeyLine) {
  // One key, written again with another IV: each segment has its own.
  fakekeysystem::ContentKey key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  Stream s(
      "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"lumenokey://m/"
      "k\",IV=0x00000000000000000000000000000001\n"
      "#EXTINF:4,\nseg0.ts\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"lumenokey://m/k\",IV=0x00000000000000000000000000000002\n"
      "#EXTINF:4,\nseg1.ts\n#EXT-X-ENDLIST\n");
  s.loader->resources["lumenokey://m/k"] = Data(key.begin(), key.end());
  // Matches the playlist's IVs: i = 0 gives a last byte of 1 for seg0, i = 1 gives 2 for seg1.
  for (std::uint8_t i : {0, 1}) {
    std::array<std::uint8_t, 16> iv{};
    iv[15] = i + 1;
    s.loader->resources["lumenoMain://host/v/video/seg" + std::to_string(i) + ".ts"] =
        mediatest::encryptSegment(dataFromString("segment " + std::to_string(i)), key, iv);
  }
  s.play();  // the forward buffer holds both segments
  ASSERT_TRUE(s.settles());
  EXPECT_EQ(s.item->status(), AVPlayerItem::Status::readyToPlay)
      << s.item->error()->localizedDescription;
  // Master, media playlist, key and two segments make 5. Fetching the key again for its second
  // line would make 6.
  EXPECT_EQ(s.asset->resourceLoader()->loadingRequests().size(), 5u);  // one key request
}

// The second asset shares the URL and the loader but is never added to a key session, so its
// SAMPLE-AES keys have nobody to answer them.
TEST(AVPlayerItem, SampleAesWithoutAKeySessionFails) {
  Stream s;
  auto asset = AVURLAsset::make(s.asset->url());
  asset->resourceLoader()->setDelegate(s.loader, s.loaderQueue);
  auto item = AVPlayerItem::make(asset);
  s.player->replaceCurrentItem(item);
  // Checks the new item directly, since settles() watches s.item, which was never played.
  ASSERT_TRUE(pumpMainUntil([&] { return item->status() == AVPlayerItem::Status::failed; }));
}

// Each playlist holds numbers that fit in 64 bits but whose sums do not. In the first, seg0 takes
// sequence number 9223372036854775807 and seg1 would need one more; in the second, offset plus
// length passes the limit. The item must fail rather than go on with a wrapped number.
TEST(AVPlayerItem, MediaPlaylistWithNumbersPastTheirRangeFailsTheItem) {
  for (const char* media : {
           "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:9223372036854775807\n"
           "#EXTINF:1,\nseg0.mp4\n#EXTINF:1,\nseg1.mp4\n",
           "#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:9223372036854775807@9223372036854775807\n"
           "seg0.mp4\n#EXTINF:1,\nseg1.mp4\n",
       }) {
    SCOPED_TRACE(media);
    Stream s(media);
    s.play();
    ASSERT_TRUE(s.settles());
    EXPECT_EQ(s.item->status(), AVPlayerItem::Status::failed);
  }
}
