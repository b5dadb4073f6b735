/*
 * Plays and downloads HLS streams from a loopback HTTPS server, and compares what the client
 * reports with what the server was asked for. The fixture starts one server per test and gives it
 * the fps catalogue; a test adds further routes before it makes an asset. Work then runs in the
 * background while the test pumps the main queue until the item has a status or the download
 * delegate has a result, and only then are results read. Keys take two paths: a content key
 * session serves the fps stream, a resource-loader delegate the cbcsi one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "MediaFixtures.hpp"
#include "Platform/AVFoundation/AVAssetDownloadURLSession.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/Foundation/URLErrors.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/TempHome.hpp"

using namespace platform;
using testsupport::LoopbackAnswer;
using testsupport::LoopbackServer;
using testsupport::pumpMainUntil;
namespace fs = std::filesystem;

namespace {

LoopbackAnswer ok(std::string body, int status = 200) {
  LoopbackAnswer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

// An fps stream with two keys; its video is one file read by byte ranges.
void serveFpsCatalogue(LoopbackServer& server) {
  // The caption URI is relative to /v/fps/, so its two parent steps lead to the root and it
  // resolves to /captions/en.m3u8, the route answered below.
  server.answer("/v/fps/master.m3u8",
                ok("#EXTM3U\n"
                   "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"English\",LANGUAGE=\"en\","
                   "AUTOSELECT=YES,URI=\"../../captions/en.m3u8\"\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=800000,SUBTITLES=\"s\"\nvideo/360p.m3u8\n"));
  // The map is 4 bytes at 0 (bytes 0-3) and the first segment 6 bytes at 4 (bytes 4-9). The second
  // gives a length and no offset, so it starts where the last range ended: 5 bytes at 10, bytes
  // 10-14. The second key tag comes between the segments, so each segment has its own key.
  server.answer("/v/fps/video/360p.m3u8",
                ok("#EXTM3U\n#EXT-X-TARGETDURATION:4\n"
                   "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1\",KEYFORMAT=\"com.apple."
                   "streamingkeydelivery\"\n"
                   "#EXT-X-MAP:URI=\"main.mp4\",BYTERANGE=\"4@0\"\n"
                   "#EXTINF:6.0,\n#EXT-X-BYTERANGE:6@4\nmain.mp4\n"
                   "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k2\",KEYFORMAT=\"com.apple."
                   "streamingkeydelivery\"\n"
                   "#EXTINF:4.0,\n#EXT-X-BYTERANGE:5\nmain.mp4\n#EXT-X-ENDLIST\n"));
  // 15 bytes that must match the ranges in the playlist: MAPP, then SEG0AA, then SEG1B. Changing a
  // length here means changing the playlist and the ranges the download test expects.
  server.answer("/v/fps/video/main.mp4", ok("MAPPSEG0AASEG1B"));
  server.answer("/captions/en.m3u8", ok("#EXTM3U\n#EXTINF:10,\nen.vtt\n#EXT-X-ENDLIST\n"));
  server.answer("/captions/en.vtt", ok("WEBVTT"));
}

// A cbcsi stream: AES-128 segments over https, its key behind a custom scheme
// on the marker host, answered by the app's resource loader.
constexpr const char* kCbcsiKeyURL = "lumenokey://keys.marker.test/cbcsi/k1";
const std::array<std::uint8_t, 16> kCbcsiKey{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const Data kCbcsiPlain = dataFromString("cbcsi first segment, in the clear");

void serveCbcsiCatalogue(LoopbackServer& server) {
  server.answer("/v/cbcsi/master.m3u8",
                ok("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nvideo/360p.m3u8\n"));
  // Media sequence 7 makes seg0 number 7 and seg1 number 8, which fixes their IVs below. The
  // durations add up to the 8 s that the test expects.
  server.answer(
      "/v/cbcsi/video/360p.m3u8",
      ok(std::string("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:7\n\n"
                     "#EXT-X-KEY:METHOD=AES-128,URI=\"") +
         kCbcsiKeyURL + "\"\n#EXTINF:6.0,\nseg0.ts\n#EXTINF:2.0,\nseg1.ts\n#EXT-X-ENDLIST\n"));
  // The implicit IV is the sequence number as a 16-byte big-endian integer, so a small number sits
  // in the last byte and the rest stays zero.
  std::array<std::uint8_t, 16> iv{};
  iv[15] = 7;  // the sequence number, as no IV is given
  Data seg0 = mediatest::encryptSegment(kCbcsiPlain, kCbcsiKey, iv);
  // Built from a range and not from a C string, because ciphertext may hold zero bytes that would
  // cut it short.
  server.answer("/v/cbcsi/video/seg0.ts", ok(std::string(seg0.begin(), seg0.end())));
  // The next segment has the next number. In CBC a wrong IV garbles the first 16 bytes of the
  // plain text, so the IV has to move with the segment.
  iv[15] = 8;
  Data seg1 = mediatest::encryptSegment(dataFromString("the second one"), kCbcsiKey, iv);
  server.answer("/v/cbcsi/video/seg1.ts", ok(std::string(seg1.begin(), seg1.end())));
}

// The app's side of a cbcsi key: a resource-loader delegate that answers the
// key URL of the marker host and refuses everything else.
class CbcsiKeyLoader : public AVAssetResourceLoaderDelegate {
 public:
  enum class Mode { answer, refuse, fail };
  Mode mode = Mode::answer;

  // Returning true means the delegate takes the request over and finishes it itself; false turns
  // it down, and the load fails without an error from the app.
  bool shouldWaitForLoadingOfRequestedResource(
      AVAssetResourceLoader&, std::shared_ptr<AVAssetResourceLoadingRequest> request) override {
    const URL& url = request->request().url;
    if (url.scheme() != "lumenokey" || url.host() != "keys.marker.test") return false;
    switch (mode) {
      case Mode::refuse:
        return false;
      case Mode::fail:
        // Unlike a refusal, the request is accepted first and then finished with an error, so the
        // caller still returns true.
        request->finishLoading(Error("Lib.Error", 3104, "Key request failed"));
        return true;
      case Mode::answer:
        // The data has to be handed over before finishLoading, which ends the request. The key is
        // sent as its 16 raw bytes.
        request->dataRequest()->respond(Data(kCbcsiKey.begin(), kCbcsiKey.end()));
        request->finishLoading();
        return true;
    }
    // The three cases all return, so this is reached only if mode holds a value outside the enum.
    return false;
  }
};

// A file that is missing or cannot be opened reads as an empty string, so it shows up as a text
// mismatch in the caller's EXPECT_EQ.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LoopbackMedia : public testsupport::TempHomeTest {
 protected:
  LoopbackServer server;
  // The test CA is trusted before any client connects. A fatal failure here makes gtest skip the
  // test body, so tests may assume a running server.
  void SetUp() override {
    LoopbackServer::trustTestCA();
    ASSERT_TRUE(server.start());
    serveFpsCatalogue(server);
  }

  // An item of `url` on a player, with its keys from a test key delegate;
  // false when it did not settle.
  struct Played {
    // Played holds the key delegate, the session, the item and the player together, so that they
    // all live as long as the test looks at the item.
    std::shared_ptr<mediatest::KeyDelegate> keys = std::make_shared<mediatest::KeyDelegate>();
    std::shared_ptr<AVContentKeySession> session =
        AVContentKeySession::make(AVContentKeySystem::fairPlayStreaming);
    std::shared_ptr<AVPlayerItem> item;
    std::shared_ptr<AVPlayer> player;
  };
  // The key delegate and the recipient are set before the item and player exist, so that a key
  // request raised by loading already has someone to answer it. The returned pointer is never
  // null: an item that did not settle records a test failure and still has the status unknown.
  std::unique_ptr<Played> play(const URL& url) {
    auto p = std::make_unique<Played>();
    auto asset = AVURLAsset::make(url);
    p->session->setDelegate(p->keys, DispatchQueue::make("test.keys"));
    p->session->addContentKeyRecipient(asset);
    p->item = AVPlayerItem::make(asset);
    p->player = AVPlayer::make(p->item);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return void and this function returns a
    // value. Callers therefore check the status themselves.
    EXPECT_TRUE(pumpMainUntil([&] { return p->item->status() != AVPlayerItem::Status::unknown; }));
    return p;
  }
};

class Completion : public AVAssetDownloadDelegate {
 public:
  // Two levels: the outer optional is empty until the task completes, the inner one is empty when
  // it completed without an error. Waiting tests has_value() on the outer; success is tested by
  // dereferencing once.
  std::optional<std::optional<Error>> result;
  std::optional<URL> location;
  void willDownloadTo(AVAssetDownloadURLSession&, std::shared_ptr<AVAggregateAssetDownloadTask>,
                      const URL& url) override {
    location = url;
  }
  void didCompleteWithError(AVAssetDownloadURLSession&,
                            std::shared_ptr<AVAggregateAssetDownloadTask>,
                            const std::optional<Error>& error) override {
    result = error;
  }
};

}  // namespace

TEST_F(LoopbackMedia, FpsStreamPlaysOverHttpsWithItsKeys) {
  auto p = play(server.url("/v/fps/master.m3u8"));
  ASSERT_EQ(p->item->status(), AVPlayerItem::Status::readyToPlay);
  // The two segments last 6 and 4 s. The time is built with a timescale of a billion, so the
  // comparison is with a CMTime and not a rounded double.
  EXPECT_EQ(p->item->duration(), CMTimeMakeWithSeconds(10, 1'000'000'000));
  // Both keys are expected by the time the item is ready, in playlist order, though nothing has
  // been played yet.
  EXPECT_EQ(p->keys->provided, (std::vector<std::string>{"skd://k1", "skd://k2"}));
  EXPECT_EQ(server.requestCount("/v/fps/master.m3u8"), 1u);
  EXPECT_EQ(server.requestCount("/v/fps/video/360p.m3u8"), 1u);
  auto legible = p->item->asset()->mediaSelectionGroup(AVMediaCharacteristic::legible);
  ASSERT_TRUE(legible);
  // The playlist offers one subtitle rendition, marked AUTOSELECT, and it is expected to be
  // selected without the test choosing it.
  EXPECT_EQ(p->item->currentMediaSelection().selectedMediaOption(legible), legible->options()[0]);
}

TEST_F(LoopbackMedia, DownloadFetchesPlaylistsAndByteRangesOverHttps) {
  auto delegate = std::make_shared<Completion>();
  auto session =
      AVAssetDownloadURLSession::make("AAPL-Identifier", delegate, OperationQueue::main());
  // No key session is attached here: the download is expected to store the protected bytes as they
  // are, without asking for a key.
  auto asset = AVURLAsset::make(server.url("/v/fps/master.m3u8"));
  // The preferred selection is what brings the captions into the download; they end up in folder
  // 1, next to the video in folder 0.
  auto task =
      session->aggregateAssetDownloadTask(asset, {asset->preferredMediaSelection()}, "vid-fps");
  task->resume();
  // The delegate is called on the main operation queue, so it runs only while the test pumps it.
  // Nothing else touches result at the same time, and no lock is needed.
  ASSERT_TRUE(pumpMainUntil([&] { return delegate->result.has_value(); }));
  ASSERT_FALSE(*delegate->result) << (*delegate->result)->localizedDescription;

  // The location is dereferenced without a check, so willDownloadTo must have been called before
  // completion. Joining an empty component makes the path end in a separator.
  fs::path package = fs::path(delegate->location->path()) / "";
  // Each byte range becomes a file of its own: the map has a fixed name and the segments are
  // numbered from 0.
  EXPECT_EQ(read(package / "0/map.mp4"), "MAPP");
  EXPECT_EQ(read(package / "0/0.mp4"), "SEG0AA");
  EXPECT_EQ(read(package / "0/1.mp4"), "SEG1B");
  EXPECT_EQ(read(package / "1/0.vtt"), "WEBVTT");
  // The map and both segments are on their way together, in any order.
  std::vector<std::string> ranges;
  for (const auto& request : server.requests("/v/fps/video/main.mp4"))
    ranges.push_back(request.header("Range").value_or(""));
  // The order is that of text, not of numbers: "bytes=10-14" sorts before "bytes=4-9" because '1'
  // is less than '4'.
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-3", "bytes=10-14", "bytes=4-9"}));
  EXPECT_EQ(server.journal().size(), 7u);  // master, 2 playlists, 3 ranges, 1 caption
}

TEST_F(LoopbackMedia, HttpFailuresFailTheItemAndTheDownload) {
  LoopbackServer untrusted(LoopbackServer::Trust::otherCA);
  ASSERT_TRUE(untrusted.start());
  // The same working catalogue as the main server's, so the certificate is the only thing that can
  // make this case fail.
  serveFpsCatalogue(untrusted);
  server.answer("/v/gone/master.m3u8", ok("not here", 404));
  LoopbackAnswer cut = ok(std::string(4096, '#'));
  cut.closeConnection = true;
  server.answer("/v/cut/master.m3u8", cut);
  struct Case {
    const char* name;
    URL url;
    const char* domain;
    long code;
  };
  // An HTTP status is reported as a playback error in the AVFoundation domain, while failures of
  // the connection or of TLS keep their NSURLError domain and code.
  const Case cases[] = {
      {"status 404", server.url("/v/gone/master.m3u8"), AVFoundationErrorDomain, AVErrorUnknown},
      {"connection lost", server.url("/v/cut/master.m3u8"), NSURLErrorDomain,
       NSURLErrorNetworkConnectionLost},
      {"untrusted certificate", untrusted.url("/v/fps/master.m3u8"), NSURLErrorDomain,
       NSURLErrorServerCertificateUntrusted},
  };
  // Each case goes through the player and then through a download, which must end with the same
  // code. The asset is made anew for the download, so no failed state carries over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = play(c.url);
    ASSERT_EQ(p->item->status(), AVPlayerItem::Status::failed);
    EXPECT_EQ(p->item->error()->domain, c.domain);
    EXPECT_EQ(p->item->error()->code, c.code);

    auto delegate = std::make_shared<Completion>();
    auto session = AVAssetDownloadURLSession::make(c.name, delegate, OperationQueue::main());
    auto task =
        session->aggregateAssetDownloadTask(AVURLAsset::make(c.url), {AVMediaSelection()}, "vid");
    task->resume();
    ASSERT_TRUE(pumpMainUntil([&] { return delegate->result.has_value(); }));
    // The inner optional must hold an error here, the reverse of the check in the successful
    // download.
    ASSERT_TRUE(*delegate->result);
    EXPECT_EQ((*delegate->result)->code, c.code);
  }
}

TEST_F(LoopbackMedia, CbcsiStreamDecryptsWithTheKeyFromTheResourceLoader) {
  serveCbcsiCatalogue(server);
  struct Case {
    const char* name;
    CbcsiKeyLoader::Mode mode;
    AVPlayerItem::Status status;
    long code;
  };
  const Case cases[] = {
      {"answered", CbcsiKeyLoader::Mode::answer, AVPlayerItem::Status::readyToPlay, 0},
      {"refused", CbcsiKeyLoader::Mode::refuse, AVPlayerItem::Status::failed, AVErrorUnknown},
      // The library's error comes back as a new one with code 1.
      {"finished with an error", CbcsiKeyLoader::Mode::fail, AVPlayerItem::Status::failed, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto loader = std::make_shared<CbcsiKeyLoader>();
    loader->mode = c.mode;
    auto asset = AVURLAsset::make(server.url("/v/cbcsi/master.m3u8"));
    // The delegate must be in place before the item and player are made, since loading asks it for
    // the key.
    asset->resourceLoader()->setDelegate(loader, DispatchQueue::make("test.loader"));
    auto item = AVPlayerItem::make(asset);
    auto player = AVPlayer::make(item);
    ASSERT_TRUE(pumpMainUntil([&] { return item->status() != AVPlayerItem::Status::unknown; }));
    ASSERT_EQ(item->status(), c.status)
        << (item->error() ? item->error()->localizedDescription : "");

    // Only the key goes to the delegate; playlists and segments come over https.
    auto asked = asset->resourceLoader()->loadingRequests();
    // Both segments share one key tag, so a single request is expected, even when it is refused or
    // fails.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->request().url.absoluteString(), kCbcsiKeyURL);
    if (c.status == AVPlayerItem::Status::readyToPlay) {
      EXPECT_EQ(item->decryptedSegmentForTesting(), kCbcsiPlain);
      EXPECT_DOUBLE_EQ(item->duration().seconds(), 8.0);
      // The 10 s forward buffer holds both segments before the item is ready.
      EXPECT_EQ(server.requestCount("/v/cbcsi/video/seg0.ts"), 1u);
      // The cases share one server and its counts add up over the loop. One request per segment
      // holds because a single case plays, and it runs first.
      EXPECT_EQ(server.requestCount("/v/cbcsi/video/seg1.ts"), 1u);
    } else {
      EXPECT_EQ(item->error()->code, c.code);
    }
  }
}
