/*
 * Plays the servers a video client talks to, on one loopback server: playlists, segments,
 * certificate, licences, metadata, posters and analytics. start() installs the routes; a test then
 * sets faults, delays or holds, lets the client run, and reads back what arrived and which
 * protocol rules were broken. Route handlers and test calls share the service's state under
 * mutex_, and a handler that has to wait gives the mutex up meanwhile. Playlists, segments,
 * metadata and licences agree because they are built from the same key ids, paths and segment
 * counts. Stopping first wakes the handlers that wait, then stops the server.
 */
#include "tests/support/VideoService.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/Base64.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "Platform/Foundation/PropertyValue.hpp"
#include "tests/support/AnalyticsCheck.hpp"
#include "tests/support/FpsVideoExtras.hpp"
#include "tests/support/WireBuilder.hpp"

namespace testsupport {

namespace fks = platform::fakekeysystem;
using Json = nlohmann::json;

namespace {

// Metadata field numbers of the wire format.
enum MetaField : std::uint32_t {
  kTitle = 1,
  kDescription = 2,
  kDuration = 3,
  kAspectRatio = 4,
  kTech = 7,
  kPosters = 10,
  kFps = 14,
  kCbcs = 16,
};
constexpr std::uint64_t kTechCbcsi = 1;
constexpr std::uint64_t kTechFps = 2;

constexpr const char* kFpsKeyId = "fps-k1";
constexpr const char* kCbcsiKeyId = "cbcsi-k1";
constexpr const char* kCbcsiContentId = "cbcsi-content-1";
// Playlists list this many segments and installCatalogue serves as many; with 6 seconds each,
// metadata gives a duration of 3 * 6 = 18 seconds. The length is also written out in
// mediaPlaylist, so change both together.
constexpr int kSegments = 3;
constexpr double kSegmentSeconds = 6.0;

LoopbackAnswer text(std::string body, std::string contentType) {
  LoopbackAnswer answer;
  answer.body = std::move(body);
  answer.contentType = std::move(contentType);
  return answer;
}

LoopbackAnswer json(int status, const Json& body) {
  auto answer = text(body.dump(), "application/json");
  answer.status = status;
  return answer;
}

std::optional<platform::Data> decodeBase64(const std::string& text) {
  auto bytes = platform::Base64::decode(text);
  if (!bytes) return std::nullopt;
  return platform::Data(bytes->begin(), bytes->end());
}

// With exceptions switched off, malformed text parses to a discarded value, which is no object
// either, so bad JSON and JSON of another type both give none.
std::optional<Json> parseObject(const std::string& text) {
  auto parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

// The innermost layer of a licence request body ({"spc"} or {"keyId",
// "contentId"}), or none.
std::optional<Json> licenceFields(const std::string& body) {
  // The body is {"token": base64 of {"licenseRequest": JSON text}}, so it takes three parses with
  // one base64 step between the first two. Indexing a missing key of these non-const objects
  // inserts null, which fails is_string, so an absent field gives none instead of throwing.
  auto outer = parseObject(body);
  if (!outer || !(*outer)["token"].is_string()) return std::nullopt;
  auto fields = decodeBase64((*outer)["token"].get<std::string>());
  if (!fields) return std::nullopt;
  auto layer2 = parseObject(platform::stringFromData(*fields));
  if (!layer2 || !(*layer2)["licenseRequest"].is_string()) return std::nullopt;
  return parseObject((*layer2)["licenseRequest"].get<std::string>());
}

// The key line stands before the first segment and so applies to all of them. Segment names are
// relative to the playlist: ".ts" gives seg0.ts to seg2.ts beside it, the paths segmentPath
// builds.
std::string mediaPlaylist(const std::string& keyLine, const std::string& extension) {
  std::string playlist =
      "#EXTM3U\n#EXT-X-VERSION:5\n#EXT-X-TARGETDURATION:6\n"
      "#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n" +
      keyLine + "\n";
  for (int i = 0; i < kSegments; ++i)
    playlist += "#EXTINF:6.0,\nseg" + std::to_string(i) + extension + "\n";
  return playlist + "#EXT-X-ENDLIST\n";
}

// The bandwidths, resolutions and variant names here are repeated in renditions(), and the two
// must stay equal.
std::string masterPlaylist(bool twoVariants) {
  std::string master = "#EXTM3U\n#EXT-X-VERSION:5\n";
  master += "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\nvideo/360p.m3u8\n";
  if (twoVariants)
    master += "#EXT-X-STREAM-INF:BANDWIDTH=2400000,RESOLUTION=1280x720\nvideo/720p.m3u8\n";
  return master;
}

constexpr const char* kPlaylistType = "application/vnd.apple.mpegurl";

// An AES-128 key line whose URL the library answers with a cbcsi licence.
std::string markedKeyLine(const std::string& keyId) {
  return std::string("#EXT-X-KEY:METHOD=AES-128,URI=\"lumenokey://") +
         VideoService::kKeyUrlMarkerHost + "/keys/" + keyId + "\"";
}

// A segment encrypted with the IV its sequence number gives.
std::string encryptSegment(const std::string& plain, const fks::ContentKey& key, int sequence) {
  // HLS uses the media sequence number as a big-endian IV when the key line names none, as
  // markedKeyLine does. Segment 2 thus gets fifteen zero bytes and then 2. Only the last byte is
  // set, so this holds for sequence numbers up to 255.
  std::array<std::uint8_t, 16> iv{};
  iv[15] = static_cast<std::uint8_t>(sequence);
  auto out = encryptAes128Cbc(platform::dataFromString(plain), key, iv);
  return std::string(out.begin(), out.end());
}

// A transport-stream segment of 2048 bytes of `fill`, encrypted with the key
// of `keyId`.
LoopbackAnswer tsSegment(char fill, const std::string& keyId, int sequence) {
  return text(encryptSegment(std::string(2048, fill), VideoService::keyFor(keyId), sequence),
              "video/mp2t");
}

}  // namespace

// Padding is on by default in OpenSSL and adds 1 to 16 bytes, hence the 16 spare bytes in the
// buffer. A plain text of 2048 bytes, already whole blocks, gains a full block of padding: n +
// tail is 2064.
platform::Data encryptAes128Cbc(const platform::Data& plain,
                                const std::array<std::uint8_t, 16>& key,
                                const std::array<std::uint8_t, 16>& iv) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  platform::Data out(plain.size() + 16);
  int n = 0, tail = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv.data());
  EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(n + tail));
  return out;
}

// The certificate is made once per service, because answerLicence compares the hash in a request
// with that of the same certificate /cert hands out.
VideoService::VideoService() : certificate_(fks::makeCertificate()) {}

VideoService::~VideoService() {
  // Routes use this service's members: no request may still run once they go.
  stop();
}

// Handlers may be waiting for a session document, for the segments or at a gate, some for up to 30
// seconds. Setting stopping_ and releasing each hold lets them finish before the server is
// stopped. A new kind of hold needs its release here too.
void VideoService::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  sessionsChanged_.notify_all();
  releaseSegments();
  releaseLicence();
  releaseCrashLog();
  releaseCertificate();
  releaseMaster();
  server_.stop();
}

bool VideoService::start() {
  if (!server_.start()) return false;
  installCatalogue();
  for (const char* path : kLicencePaths) installLicenceRoute(path);
  installAnalyticsRoutes();
  return true;
}

// Derives the key from the id alone, so segments and licences agree without a key table. For
// "fps-k1", byte 0 is 'f' + 0 = 102, byte 1 is 'p' + 1 = 113, and byte 6 starts the id again with
// 'f' + 6 = 108. The id must not be empty, since its size is the divisor.
fks::ContentKey VideoService::keyFor(const std::string& keyId) {
  fks::ContentKey key{};
  for (std::size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<std::uint8_t>(keyId[i % keyId.size()] + i);
  return key;
}

void VideoService::installCatalogue() {
  // A handler, not a fixed answer, because failures and the gate are looked at anew for each
  // request.
  server_.route("/cert", [this](const LoopbackRequest&) { return answerCertificate(); });

  const std::string fps = std::string("/v/") + kFpsVideo;
  serveMaster(kFpsVideo, masterPlaylist(true));
  const std::string fpsKey =
      std::string("#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://") + kFpsKeyId +
      "\",KEYFORMAT=\"com.apple.streamingkeydelivery\",KEYFORMATVERSIONS=\"1\"";
  for (const char* variant : {"360p", "720p"})
    server_.answer(fps + "/video/" + variant + ".m3u8",
                   text(mediaPlaylist(fpsKey, ".mp4"), kPlaylistType));
  // These segments are served as plain bytes, 'a', 'b' and 'c' in turn, although their playlist
  // names a key; the differing fill tells them apart.
  for (int i = 0; i < kSegments; ++i)
    serveSegment(segmentPath(kFpsVideo, i),
                 text(std::string(2048, static_cast<char>('a' + i)), "video/mp4"));
  // With no delay this is simply the first registration of the caption tracks; a test calls it
  // again to slow them down.
  delayCaptions(0);

  const std::string cbcsi = std::string("/v/") + kCbcsiVideo;
  serveMaster(kCbcsiVideo, masterPlaylist(false));
  server_.answer(cbcsi + "/video/360p.m3u8",
                 text(mediaPlaylist(markedKeyLine(kCbcsiKeyId), ".ts"), kPlaylistType));
  // The index serves as fill letter and as sequence number. It has to follow the playlist, whose
  // media sequence starts at 0, or the client would derive another IV and decrypt the first block
  // wrongly.
  for (int i = 0; i < kSegments; ++i)
    serveSegment(segmentPath(kCbcsiVideo, i),
                 tsSegment(static_cast<char>('a' + i), kCbcsiKeyId, i));

  installRealWorldVideo();

  // The twin needs a poster of its own: metadata builds the poster URL from the video's id, not
  // from the stream it shares.
  for (const auto& id : videoIds())
    server_.answer("/posters/" + id + ".jpeg", text(posterJpeg(id), "image/jpeg"));
}

void VideoService::serveMaster(const std::string& videoId, std::string playlist) {
  server_.route("/v/" + videoId + "/master.m3u8", [this, videoId, playlist = std::move(playlist)](
                                                      const LoopbackRequest&) {
    std::unique_lock lock(mutex_);
    auto answer = text(playlist, kPlaylistType);
    // The broken playlist ends after its stream line, with no variant address following. This is
    // decided before the wait at the gate, so breakMaster does not change an answer already held.
    if (std::find(brokenMasters_.begin(), brokenMasters_.end(), videoId) != brokenMasters_.end())
      answer.body =
          "#EXTM3U\n#EXT-X-VERSION:5\n"
          "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\n";
    waitAtGate(lock, masterGate_);
    return answer;
  });
}

LoopbackAnswer VideoService::answerCertificate() {
  std::unique_lock lock(mutex_);
  auto answer = text(platform::stringFromData(certificate_), "application/octet-stream");
  // After failCertificates(2, 503) two requests get an empty 503 and the third gets the
  // certificate. The failure is used up before the gate, so a failing answer can be held as well.
  if (certificateFailure_.times > 0) {
    --certificateFailure_.times;
    answer.status = certificateFailure_.status;
    answer.body.clear();
  }
  waitAtGate(lock, certificateGate_);
  return answer;
}

void VideoService::delayCaptions(double seconds) {
  for (const auto& track : FpsVideoExtras::kCaptionTracks) {
    auto answer = text(track.webVtt, "text/vtt");
    answer.delaySeconds = seconds;
    server_.answer(FpsVideoExtras::captionPath(kFpsVideo, track), std::move(answer));
  }
}

void VideoService::installRealWorldVideo() {
  using Video = RealWorldVideo;
  // Media playlists and the I-frame playlist carry this one key line, and the segments below are
  // encrypted with the key of the same id.
  const std::string keyLine = markedKeyLine(Video::kKeyId);
  server_.answer(Video::masterPath(), text(Video::master(), kPlaylistType));
  server_.answer(Video::iFramePath(), text(Video::iFrames(keyLine), kPlaylistType));
  server_.answer(Video::subtitlePath(), text(Video::subtitles(), kPlaylistType));
  server_.answer(Video::webVttPath(), text(Video::webVtt(), "text/vtt"));
  for (std::size_t v = 0; v < Video::kVariants.size(); ++v) {
    const std::string variant = Video::kVariants[v];
    server_.answer(Video::mediaPath(variant), text(Video::media(variant, keyLine), kPlaylistType));
    // Each variant's segments have bytes of their own.
    const char first = v == 0 ? 'a' : 'A';
    for (int i = 0; i < Video::kSegments; ++i)
      serveSegment(Video::segmentPath(variant, i),
                   tsSegment(static_cast<char>(first + i), Video::kKeyId, i));
  }
}

// The handler keeps the intact segment and hands answerSegment a copy, so a fault spoils a single
// answer and not the stored bytes.
void VideoService::serveSegment(const std::string& path, LoopbackAnswer segment) {
  server_.route(path, [this, path, segment = std::move(segment)](const LoopbackRequest&) {
    return answerSegment(path, segment);
  });
}

// The twin is a second video id over the same master playlist and segments; it differs in title
// and poster. Faults for its stream must therefore name kFpsVideo.
std::string VideoService::streamOf(const std::string& videoId) {
  return videoId == kFpsTwinVideo ? kFpsVideo : videoId;
}

std::vector<std::string> VideoService::videoIds() const {
  return {kFpsVideo, kCbcsiVideo, kRealWorldVideo, kFpsTwinVideo};
}

// Writes an XML property list with one dictionary, storedMetaDataObjects, that maps each video id
// to its encoded metadata. Returns false when an entry cannot be built, the list cannot be
// serialized or the stream reports an error; a folder that cannot be created throws instead.
bool VideoService::writeMetadataStore(const std::string& documents) const {
  platform::PropertyValue::Dictionary entries;
  for (const auto& id : videoIds()) {
    auto bytes = metadata(id);
    if (!bytes) return false;
    // The data item holds the UTF-8 bytes of the base64 text.
    entries.insert_or_assign(
        id, platform::PropertyValue(platform::dataFromString(platform::Base64::encode(*bytes))));
  }
  platform::PropertyValue root =
      platform::PropertyValue::Dictionary{{"storedMetaDataObjects", std::move(entries)}};
  auto data = platform::PropertyListSerialization::data(root, platform::PropertyListFormat::xml);
  if (!data) return false;
  std::filesystem::create_directories(documents);
  std::ofstream out(std::filesystem::path(documents) / "metadata-store.plist", std::ios::binary);
  out.write(reinterpret_cast<const char*>(data->data()),
            static_cast<std::streamsize>(data->size()));
  return static_cast<bool>(out);
}

std::vector<VideoService::Rendition> VideoService::renditions(const std::string& videoId) const {
  const std::string base = "/v/" + streamOf(videoId) + "/video/";
  std::vector<Rendition> out{{"640x360", 800000, server_.urlString(base + "360p.m3u8"), 640, 360}};
  // The cbcsi video has the 360p variant alone, matching its master playlist. An unknown id is not
  // refused and also gets just the 360p entry.
  if (videoId == kFpsVideo || videoId == kFpsTwinVideo || videoId == kRealWorldVideo)
    out.push_back({"1280x720", 2400000, server_.urlString(base + "720p.m3u8"), 1280, 720});
  return out;
}

// Holds all segment requests until releaseSegments, unlike a gate, which catches one request.
void VideoService::holdSegments() {
  std::lock_guard lock(mutex_);
  segmentsHeld_ = true;
}

void VideoService::releaseSegments() {
  {
    std::lock_guard lock(mutex_);
    segmentsHeld_ = false;
  }
  segmentsReleased_.notify_all();
}

std::size_t VideoService::segmentRequests() const {
  std::lock_guard lock(mutex_);
  return segmentRequests_;
}

std::string VideoService::posterJpeg(const std::string& videoId) {
  const std::string comment = "poster of " + videoId;
  std::string jpeg = "\xFF\xD8\xFF\xFE";
  // The length is written high byte first and counts its own two bytes: a comment of 18 characters
  // gives 0 and 20. The comment carries the video id, so posters of different videos differ in
  // their bytes.
  jpeg += static_cast<char>((comment.size() + 2) >> 8);
  jpeg += static_cast<char>((comment.size() + 2) & 0xFF);
  jpeg += comment;
  const auto width = kPosterWidth;
  const auto height = kPosterHeight;
  const unsigned char frame[] = {0xFF,
                                 0xC0,
                                 0x00,
                                 0x11,
                                 0x08,
                                 static_cast<unsigned char>(height >> 8),
                                 static_cast<unsigned char>(height & 0xFF),
                                 static_cast<unsigned char>(width >> 8),
                                 static_cast<unsigned char>(width & 0xFF),
                                 0x03,
                                 0x01,
                                 0x22,
                                 0x00,
                                 0x02,
                                 0x11,
                                 0x01,
                                 0x03,
                                 0x11,
                                 0x01,
                                 0xFF,
                                 0xD9};
  jpeg.append(reinterpret_cast<const char*>(frame), sizeof frame);
  return jpeg;
}

std::string VideoService::segmentPath(const std::string& videoId, int index) {
  const char* extension = videoId == kCbcsiVideo ? ".ts" : ".mp4";
  return "/v/" + videoId + "/video/seg" + std::to_string(index) + extension;
}

// Faults add up and stay for the life of the service; several on one segment are applied in the
// order they were set.
void VideoService::breakSegment(const std::string& videoId, int index, SegmentFault fault) {
  std::lock_guard lock(mutex_);
  brokenSegments_.emplace_back(segmentPath(videoId, index), fault);
}

LoopbackAnswer VideoService::answerSegment(const std::string& path, LoopbackAnswer answer) {
  std::unique_lock lock(mutex_);
  // Counted on arrival, before any hold, so a test can see that a request has come in while its
  // answer is still held.
  ++segmentRequests_;
  // The wait gives up the mutex, and after 30 seconds the segment is answered even if nobody
  // released it. Faults are looked up afterwards, so one set during the hold still takes effect.
  segmentsReleased_.wait_for(lock, std::chrono::seconds(30), [this] { return !segmentsHeld_; });
  for (const auto& [broken, fault] : brokenSegments_) {
    if (broken != path) continue;
    switch (fault) {
      case SegmentFault::missing:
        answer.status = 404;
        answer.body.clear();
        break;
      case SegmentFault::cut:
        answer.closeConnection = true;
        break;
      case SegmentFault::truncated:
        // Half plus one keeps an encrypted segment from ending on a block: 2064 bytes become 1033,
        // which is 64 blocks and 9 bytes.
        answer.body.resize(answer.body.size() / 2 + 1);
        break;
      // In CBC a changed cipher byte changes the same byte of the next plain block. Of 2064 bytes,
      // index 2047 is hit, which turns the final padding byte from 0x10 into 0x4A, more than a
      // block can hold.
      case SegmentFault::corrupted:
        // The last byte of the last block but one: under AES-128-CBC the
        // padding of the last block no longer checks.
        answer.body[answer.body.size() > 16 ? answer.body.size() - 17 : 0] ^= 0x5A;
        break;
    }
  }
  return answer;
}

void VideoService::holdNextLicence() {
  holdNext(licenceGate_);
}

void VideoService::releaseLicence() {
  release(licenceGate_);
}

bool VideoService::licenceHeld() const {
  return isHolding(licenceGate_);
}

// The answer is complete when it gets here: the request has been checked and any planned failure
// used up. Settings changed during the hold affect later requests only.
LoopbackAnswer VideoService::heldWhenAsked(LoopbackAnswer answer) {
  std::unique_lock lock(mutex_);
  waitAtGate(lock, licenceGate_);
  return answer;
}

void VideoService::holdNext(AnswerGate& gate) {
  std::lock_guard lock(mutex_);
  gate.state = AnswerGate::State::holdNext;
}

// Also disarms a gate that no request has reached yet, so wait until the matching held query is
// true before releasing.
void VideoService::release(AnswerGate& gate) {
  {
    std::lock_guard lock(mutex_);
    gate.state = AnswerGate::State::open;
  }
  gate.released.notify_all();
}

bool VideoService::isHolding(const AnswerGate& gate) const {
  std::lock_guard lock(mutex_);
  return gate.state == AnswerGate::State::holding;
}

// The caller must hold mutex_ through lock; the wait gives it up so that release() and other
// handlers can go on. An armed gate goes from holdNext to holding and then to open. A request that
// comes while another is held finds holding, not holdNext, and passes at once. After 30 seconds
// the held one goes on by itself.
void VideoService::waitAtGate(std::unique_lock<std::mutex>& lock, AnswerGate& gate) {
  using State = AnswerGate::State;
  if (gate.state != State::holdNext) return;
  gate.state = State::holding;
  gate.released.wait_for(lock, std::chrono::seconds(30),
                         [&] { return gate.state != State::holding; });
  gate.state = State::open;
}

void VideoService::holdNextCertificate() {
  holdNext(certificateGate_);
}

void VideoService::releaseCertificate() {
  release(certificateGate_);
}

bool VideoService::certificateHeld() const {
  return isHolding(certificateGate_);
}

// Replaces whatever was left of an earlier call, while failLicences queues its failures.
void VideoService::failCertificates(int times, int status) {
  std::lock_guard lock(mutex_);
  certificateFailure_ = Failure{times, status, std::nullopt};
}

void VideoService::holdNextMaster() {
  holdNext(masterGate_);
}

void VideoService::releaseMaster() {
  release(masterGate_);
}

bool VideoService::masterHeld() const {
  return isHolding(masterGate_);
}

void VideoService::breakMaster(const std::string& videoId) {
  std::lock_guard lock(mutex_);
  brokenMasters_.push_back(videoId);
}

void VideoService::holdNextCrashLog() {
  holdNext(crashLogGate_);
}

void VideoService::releaseCrashLog() {
  release(crashLogGate_);
}

bool VideoService::crashLogHeld() const {
  return isHolding(crashLogGate_);
}

// Builds the metadata message of a video, or gives none for an id the catalogue does not have. The
// tech value and the scheme message must name the same protection: kTechFps goes with kFps,
// kTechCbcsi with kCbcs.
std::optional<std::vector<std::uint8_t>> VideoService::metadata(const std::string& videoId) const {
  const bool twin = videoId == kFpsTwinVideo;
  const bool fps = videoId == kFpsVideo || twin;
  const bool realWorld = videoId == kRealWorldVideo;
  if (!fps && !realWorld && videoId != kCbcsiVideo) return std::nullopt;
  const std::string manifest = server_.urlString("/v/" + streamOf(videoId) + "/master.m3u8");
  const char* title = twin        ? "The protected film again (fps)"
                      : fps       ? "A protected film (fps)"
                      : realWorld ? "A protected film (real-world playlists)"
                                  : "A protected film (cbcsi)";
  const auto seconds = realWorld ? RealWorldVideo::kDurationSeconds : kSegments * kSegmentSeconds;
  const char* contentId = realWorld ? RealWorldVideo::kContentId : kCbcsiContentId;
  WireBuilder table;
  table.string(kTitle, title)
      .string(kDescription, "From the loopback video service.")
      .varint(kDuration, static_cast<std::uint64_t>(seconds))
      .float32(kAspectRatio, 16.0f / 9.0f)
      .varint(kTech, fps ? kTechFps : kTechCbcsi)
      .message(kPosters, WireBuilder()
                             .string(1, server_.urlString("/posters/" + videoId + ".jpeg"))
                             .varint(2, 360));
  WireBuilder scheme;
  if (fps) {
    FpsVideoExtras::addTo(table, server_, streamOf(videoId));
    // The two scheme messages number their fields differently: the manifest is field 1 here and
    // field 3 in the other branch. Field 5 is written twice, once for each of the two further
    // licence paths.
    scheme.string(1, manifest)
        .string(2, server_.urlString(kLicencePaths[0]))
        .string(4, server_.urlString("/cert"))
        .string(5, server_.urlString(kLicencePaths[1]))
        .string(5, server_.urlString(kLicencePaths[2]))
        .string(6, std::string("skd://") + kFpsKeyId);
    table.message(kFps, scheme);
  } else {
    scheme.string(1, contentId)
        .string(2, server_.urlString(kLicencePaths[0]))
        .string(3, manifest)
        .string(4, server_.urlString(kLicencePaths[1]))
        .string(5, contentId);
    table.message(kCbcs, scheme);
  }
  return table.bytes();
}

void VideoService::expectCredentials(Credentials credentials) {
  std::lock_guard lock(mutex_);
  credentials_ = std::move(credentials);
}

void VideoService::allowPersistence(bool allowed) {
  std::lock_guard lock(mutex_);
  persistenceAllowed_ = allowed;
}

void VideoService::setWatermarkDefinitions(std::string definitions) {
  std::lock_guard lock(mutex_);
  watermarkDefinitions_ = std::move(definitions);
}

// Failures for one path are used up in the order they were added. After failLicences(p, 2, 500,
// none) and failLicences(p, 1, 403, 7), requests one and two get 500, the third gets 403 with code
// 7, and the fourth is answered normally.
void VideoService::failLicences(const std::string& path, int times, int status,
                                std::optional<int> code) {
  std::lock_guard lock(mutex_);
  failures_.emplace_back(path, Failure{times, status, code});
}

void VideoService::clearLicenceFailures() {
  std::lock_guard lock(mutex_);
  failures_.clear();
}

std::vector<std::string> VideoService::violations() const {
  std::unique_lock lock(mutex_);
  // An update waiting for its document is settled first: its wait is
  // bounded, and it is a violation only when the document does not come.
  sessionsChanged_.wait_for(lock, std::chrono::seconds(kDocumentWaitSeconds),
                            [&] { return updatesWaiting_ == 0; });
  // Updates not yet applied are worked out on each call and not stored, so such a line disappears
  // once the session can apply the update.
  auto all = violations_;
  for (const auto& [id, session] : sessions_) {
    for (const auto& line : session.unapplied())
      all.push_back("POST /api/v2/update/" + id + ": " + line);
  }
  return all;
}

std::size_t VideoService::licenceRequests(const std::string& path) const {
  return server_.requestCount(path);
}

// Gives one entry per request, an empty string where no token can be read, so positions match the
// order of requests. If a body has both names, otp wins because it is looked at last.
std::vector<std::string> VideoService::licenceTokens(const std::string& path) const {
  std::vector<std::string> tokens;
  for (const auto& request : server_.requests(path)) {
    std::string token;
    auto outer = parseObject(request.body);
    auto fields = outer && (*outer)["token"].is_string()
                      ? decodeBase64((*outer)["token"].get<std::string>())
                      : std::nullopt;
    auto layer2 = fields ? parseObject(platform::stringFromData(*fields)) : std::nullopt;
    for (const char* name : {"jwt", "otp"})
      if (layer2 && (*layer2)[name].is_string()) token = (*layer2)[name].get<std::string>();
    tokens.push_back(std::move(token));
  }
  return tokens;
}

void VideoService::installLicenceRoute(const std::string& path) {
  server_.route("POST", path, [this, path](const LoopbackRequest& request) {
    return heldWhenAsked(answerLicence(path, request));
  });
}

// Answers in a fixed order: a request that breaks the protocol gets 400, then a planned failure
// applies, and only then is a licence made. Shared settings are copied under the mutex first, so
// the checks run without it.
LoopbackAnswer VideoService::answerLicence(const std::string& path,
                                           const LoopbackRequest& request) {
  auto fields = licenceFields(request.body);
  const bool cbcsi = fields && fields->contains("keyId");
  LicenceProtocolExpectation expected;
  expected.path = path;
  expected.tech = cbcsi ? "cbcsi" : "fps";
  std::optional<Failure> failure;
  std::string watermarks;
  bool persistenceAllowed = true;
  {
    std::lock_guard lock(mutex_);
    watermarks = watermarkDefinitions_;
    persistenceAllowed = persistenceAllowed_;
    expected.credentialForm = credentials_.form;
    expected.token = credentials_.token;
    expected.playbackInfo = credentials_.playbackInfo;
    for (auto& [failingPath, pending] : failures_) {
      if (failingPath == path && pending.times > 0) {
        // Used up before the request is checked, so a request that is then refused with 400 still
        // costs one planned failure.
        --pending.times;
        failure = pending;
        break;
      }
    }
  }
  auto found = checkLicenceProtocol(request, expected);
  std::optional<fks::RequestData> requestData;
  if (fields && !cbcsi) {
    auto spc = (*fields)["spc"].is_string() ? decodeBase64((*fields)["spc"].get<std::string>())
                                            : std::nullopt;
    if (spc) requestData = fks::parseRequestData(*spc);
    if (!requestData)
      found.push_back("no request data in the body");
    else if (requestData->certificateHash != fks::certificateHash(certificate_))
      found.push_back("request data made for another certificate");
  }
  if (!found.empty()) {
    std::lock_guard lock(mutex_);
    for (auto& line : found) violations_.push_back(path + ": " + line);
    return json(400, Json::object());
  }
  if (failure) {
    if (!failure->code) return json(failure->status, Json::object());
    return json(failure->status,
                {{"message", "refused by the licence server"}, {"code", *failure->code}});
  }
  platform::Data licence;
  if (cbcsi) {
    // For cbcsi the licence is the bare 16-byte key. For fps it is made from the request data,
    // with the key derived from the content id found there.
    auto key = keyFor((*fields)["keyId"].get<std::string>());
    licence.assign(key.begin(), key.end());
  } else {
    // Persistence allowed: the same answer serves downloads.
    licence = fks::makeLicence(*requestData, keyFor(requestData->contentId),
                               persistenceAllowed ? fks::kPersistenceAllowed : 0);
  }
  return json(200,
              {{"license", platform::Base64::encode(licence)},
               {"annotationCode", platform::Base64::encode(platform::dataFromString(watermarks))}});
}

void VideoService::installAnalyticsRoutes() {
  server_.route("/api/v2/", [this](const LoopbackRequest& request) {
    std::vector<std::string> found;
    auto document = checkAnalyticsEnvelope(request, "PUT", false, found);
    if (document) {
      for (auto& line : checkSessionDocument(*document)) found.push_back("PUT /api/v2/: " + line);
    }
    auto answer = analyticsAnswer(found);
    if (found.empty()) {
      {
        std::lock_guard lock(mutex_);
        // Two records are kept: this copy takes in later updates, while sessionDocuments_ keeps
        // the document as sent. A second document with the same id replaces the first here but is
        // added there. The copy must come before the move on the next line.
        sessions_.insert_or_assign(document->value("session", ""), AnalyticsSession(*document));
        sessionDocuments_.push_back(std::move(*document));
      }
      sessionsChanged_.notify_all();
    }
    return answer;
  });
  server_.route("/api/v2/update/*", [this](const LoopbackRequest& request) {
    std::vector<std::string> found;
    auto patch = checkAnalyticsEnvelope(request, "POST", true, found);
    const std::string session = request.path.substr(std::string("/api/v2/update/").size());
    const auto where = "POST " + request.path + ": ";
    if (patch) {
      for (auto& line : checkUpdatePatch(*patch)) found.push_back(where + line);
    }
    std::unique_lock lock(mutex_);
    // An id that is not well formed is not worth the wait, as no document is expected for it.
    if (isSessionIdText(session)) {
      // The client sends its document and updates independently: one that
      // arrives before its document waits for it.
      ++updatesWaiting_;
      sessionsChanged_.wait_for(lock, std::chrono::seconds(kDocumentWaitSeconds),
                                [&] { return stopping_ || sessions_.contains(session); });
      // The mutex stays locked from here until the outcome is recorded. violations() waits for
      // this count to reach 0 and so cannot return between the count and the violation that
      // belongs to it.
      --updatesWaiting_;
      sessionsChanged_.notify_all();
    }
    auto state = sessions_.find(session);
    if (state == sessions_.end()) {
      found.push_back(where + "not the id of an accepted session");
    } else if (patch) {
      for (auto& line : state->second.add(std::move(*patch))) found.push_back(where + line);
    }
    if (found.empty()) return json(200, Json::object());
    violations_.insert(violations_.end(), found.begin(), found.end());
    return json(400, Json::object());
  });
  server_.route("/api/usage/log/", [this](const LoopbackRequest& request) {
    std::vector<std::string> found;
    if (auto document = checkAnalyticsEnvelope(request, "POST", false, found)) {
      for (auto& line : checkUsageLog(*document)) found.push_back("POST /api/usage/log/: " + line);
    }
    return analyticsAnswer(found);
  });
  server_.route("/api/crash/log", [this](const LoopbackRequest& request) {
    std::vector<std::string> found;
    auto list = checkAnalyticsEnvelope(request, "POST", true, found);
    if (list && found.empty()) {
      for (auto& line : checkCrashLog(*list)) found.push_back("POST /api/crash/log: " + line);
    }
    // Malformed logs are refused before planned failures are looked at, so they use none up,
    // unlike licence requests.
    if (!found.empty()) return analyticsAnswer(found);
    std::unique_lock lock(mutex_);
    if (crashLogFailures_ > 0) {
      --crashLogFailures_;
      return crashLogFailure_;
    }
    // Stored before the gate, so crashLogs() already has the log while its answer is held. A log
    // met by a planned failure is not stored.
    crashLogs_.push_back(std::move(*list));
    waitAtGate(lock, crashLogGate_);
    return json(200, Json::object());
  });
}

// Takes the mutex itself, so a caller must not hold it when there are violations. The update
// route, which does hold it, records its own.
LoopbackAnswer VideoService::analyticsAnswer(const std::vector<std::string>& found) {
  if (found.empty()) return json(200, Json::object());
  std::lock_guard lock(mutex_);
  violations_.insert(violations_.end(), found.begin(), found.end());
  return json(400, Json::object());
}

std::vector<nlohmann::json> VideoService::crashLogs() const {
  std::lock_guard lock(mutex_);
  return crashLogs_;
}

void VideoService::failCrashLogs(int times, LoopbackAnswer answer) {
  std::lock_guard lock(mutex_);
  crashLogFailures_ = times;
  crashLogFailure_ = std::move(answer);
}

std::vector<nlohmann::json> VideoService::sessionDocuments() const {
  std::lock_guard lock(mutex_);
  return sessionDocuments_;
}

// Gives the first document sent for the session, without its updates; patchedDocument gives the
// state with them.
std::optional<nlohmann::json> VideoService::sessionDocument(const std::string& session) const {
  std::lock_guard lock(mutex_);
  for (const auto& document : sessionDocuments_) {
    if (document.value("session", "") == session) return document;
  }
  return std::nullopt;
}

std::optional<nlohmann::json> VideoService::patchedDocument(const std::string& session) const {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(session);
  if (found == sessions_.end()) return std::nullopt;
  return found->second.document();
}

// An unknown session also counts as 0, so 0 does not prove that its document has arrived.
std::size_t VideoService::updatesApplied(const std::string& session) const {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(session);
  return found == sessions_.end() ? 0 : found->second.updates();
}

}  // namespace testsupport
