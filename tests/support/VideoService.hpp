#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/AVFoundation/FakeKeySystem.hpp"
#include "tests/support/AnalyticsSession.hpp"
#include "tests/support/LicenceProtocolCheck.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/RealWorldVideo.hpp"

namespace testsupport {

// The loopback video service of the end-to-end tests and the example host: a
// small catalogue of protected videos (playlists, segments, posters, caption
// files; the fps video also has chapters and a player configuration, see
// FpsVideoExtras), the application certificate, a primary and two fallback licence
// servers, and the metadata a host would have fetched for each video. Every
// licence request is checked against the licence protocol; what breaks it is
// kept in violations() and never answered with a licence.
//
// Threading: every member may be called from any thread; routes run on the
// server's threads.
// AES-128-CBC with PKCS#7 padding, as the service encrypts cbcsi segments.
platform::Data encryptAes128Cbc(const platform::Data& plain,
                                const std::array<std::uint8_t, 16>& key,
                                const std::array<std::uint8_t, 16>& iv);

class VideoService {
 public:
  // The catalogue.
  static constexpr const char* kFpsVideo = "fps-demo";
  // Another video id whose metadata leads to the fps video's stream, so to
  // its content key; only its title and poster are its own.
  static constexpr const char* kFpsTwinVideo = "fps-twin";
  static constexpr const char* kCbcsiVideo = "cbcsi-demo";
  // Playlists in the shapes other servers write (see RealWorldVideo).
  static constexpr const char* kRealWorldVideo = RealWorldVideo::kId;
  // The size of every poster ("/posters/<id>.jpeg").
  static constexpr unsigned kPosterWidth = 320;
  static constexpr unsigned kPosterHeight = 180;
  // The poster of `videoId`: a JPEG that a decoder can size (the start
  // marker, a comment naming the video, a baseline frame header, the end
  // marker).
  static std::string posterJpeg(const std::string& videoId);
  // Key URLs of cbcsi streams carry this host; the library answers them.
  static constexpr const char* kKeyUrlMarkerHost = "keys.marker.test";
  // Licence routes: the primary first, then the fallbacks in order.
  static constexpr std::array<const char*, 3> kLicencePaths{"/licence", "/licence-fallback-1",
                                                            "/licence-fallback-2"};

  // The watermark definitions every licence answer carries ("annotationCode",
  // base64 of this JSON list): one mark that moves, shown 3 s and hidden 2 s
  // by turns, and one that stays, without a colour.
  static constexpr const char* kWatermarkDefinitions =
      R"([{"type":"rtext","text":"viewer 42\ndemo","color":"#FFFFFF80","alpha":0.6,)"
      R"("size":14,"interval":3000,"skip":2000},)"
      R"({"type":"text","text":"Orvu demo","color":"","x":24,"y":16,"size":10}])";

  struct Credentials {
    LicenceProtocolExpectation::CredentialForm form =
        LicenceProtocolExpectation::CredentialForm::token;
    std::string token;
    std::optional<std::string> playbackInfo;
  };

  VideoService();
  // Lets held segment requests go, then stops the server (its routes use
  // the members destroyed after this).
  ~VideoService();
  VideoService(const VideoService&) = delete;
  VideoService& operator=(const VideoService&) = delete;

  // Starts the server and installs the catalogue; false when it cannot listen.
  bool start();
  // Lets held requests go and stops the server: no route runs after it. The
  // destructor does the same. A service that lives until exit is stopped
  // before exit begins: the HTTP library frees what it reads requests with in
  // exit handlers of its own, registered at the first request, which run
  // before the handlers registered ahead of that request.
  void stop();
  LoopbackServer& server() { return server_; }
  const LoopbackServer& server() const { return server_; }

  // The metadata of a catalogue video as the wire bytes of a metadata table
  // (none for an unknown id).
  std::optional<std::vector<std::uint8_t>> metadata(const std::string& videoId) const;
  // Every catalogue video, for a metadata store.
  std::vector<std::string> videoIds() const;
  // The catalogue video whose stream `videoId` plays (itself but for the twin).
  static std::string streamOf(const std::string& videoId);
  // Writes "metadata-store.plist" into `documents` with every catalogue
  // video, as the metadata request of a full build would; false on failure.
  bool writeMetadataStore(const std::string& documents) const;

  // A rendition of a video's master playlist.
  struct Rendition {
    std::string resolution;  // "640x360"
    std::uint64_t bitrate = 0;
    std::string url;  // absolute
    std::int64_t width = 0;
    std::int64_t height = 0;
  };
  std::vector<Rendition> renditions(const std::string& videoId) const;

  // While held, segment requests wait (at most 30 s) until released.
  void holdSegments();
  void releaseSegments();
  // Segment requests that arrived, held or not.
  std::size_t segmentRequests() const;

  // From now on the fps video's caption files are answered `seconds` late (at
  // most 30), as by a slow server; 0 answers them at once.
  void delayCaptions(double seconds);

  // Ways a segment can be broken, each one a player can notice: missing
  // (status 404), cut (the connection drops in the middle of the body),
  // truncated (a shorter body) and corrupted (changed bytes). The last two
  // show where segments are decrypted: the AES-128 segments of the cbcsi video.
  enum class SegmentFault { missing, cut, truncated, corrupted };
  // From now on segment `index` of `videoId` (the fps or the cbcsi video) is
  // served broken, in every variant.
  void breakSegment(const std::string& videoId, int index, SegmentFault fault);
  // The path of segment `index` of the fps or the cbcsi video (the same in
  // every variant).
  static std::string segmentPath(const std::string& videoId, int index);
  // The next licence answer, once made, waits (at most 30 s) until
  // releaseLicence(); the answers after it go at once.
  void holdNextLicence();
  void releaseLicence();
  // Whether a held licence answer is waiting.
  bool licenceHeld() const;

  // The next certificate answer, once made, waits (at most 30 s) until
  // releaseCertificate(); the answers after it go at once.
  void holdNextCertificate();
  void releaseCertificate();
  // Whether a held certificate answer is waiting.
  bool certificateHeld() const;
  // The next `times` certificate requests fail with `status` and no body.
  void failCertificates(int times, int status);

  // The next master playlist answer, of any video, once made, waits (at most
  // 30 s) until releaseMaster(); the answers after it go at once.
  void holdNextMaster();
  void releaseMaster();
  // Whether a held master playlist answer is waiting.
  bool masterHeld() const;
  // From now on the master playlist of `videoId` (the fps or the cbcsi
  // video) has one variant tag and no URI line after it: no variant to play.
  void breakMaster(const std::string& videoId);

  // The watermark definitions the licence answers carry from now on, in
  // place of kWatermarkDefinitions.
  void setWatermarkDefinitions(std::string definitions);
  // Whether the fps licences given from now on allow the key to be kept (as
  // they do at first); one that does not serves playback only.
  void allowPersistence(bool allowed);

  // What licence requests must carry from now on.
  void expectCredentials(Credentials credentials);
  // The next `times` requests to the licence route `path` fail with `status`
  // and a server error body carrying `code` (none: no body).
  void failLicences(const std::string& path, int times, int status,
                    std::optional<int> code = std::nullopt);
  // Drops the failures failLicences() scripted that no request has met yet.
  void clearLicenceFailures();

  // Every licence-protocol and analytics violation seen so far, one line
  // each, once the updates that wait for their documents have their answer;
  // with the updates that do not apply strictly in the order they were made.
  std::vector<std::string> violations() const;
  // How many licence requests reached `path`.
  std::size_t licenceRequests(const std::string& path) const;
  // The credential ("otp" or "jwt") of each licence request that reached
  // `path`, in the order they arrived; empty for one that carries none.
  std::vector<std::string> licenceTokens(const std::string& path) const;
  // The session documents the analytics route accepted (PUT "/api/v2/"),
  // oldest first. Updates (POST "/api/v2/update/<session>") and API-usage
  // logs (POST "/api/usage/log/") are checked and journaled; a request that
  // breaks the analytics envelope or the document's form is refused (400)
  // and kept in violations(), as is an update that breaks its form. Uploads
  // travel independently: an update that arrives before its session's
  // document waits for it (at most kDocumentWaitSeconds) and is refused
  // only when it does not come.
  std::vector<nlohmann::json> sessionDocuments() const;
  std::optional<nlohmann::json> sessionDocument(const std::string& session) const;
  static constexpr int kDocumentWaitSeconds = 10;
  // The session's document as its updates left it, applied in the order the
  // client made them (see AnalyticsSession); and how many updates arrived.
  std::optional<nlohmann::json> patchedDocument(const std::string& session) const;
  std::size_t updatesApplied(const std::string& session) const;

  // The crash logs the crash route accepted (POST "/api/crash/log"), each the
  // list of records as sent, oldest first. A crash log that breaks the
  // analytics envelope or the records' form is refused (400) and kept in
  // violations().
  std::vector<nlohmann::json> crashLogs() const;
  // The next `times` crash logs that pass the checks get `answer` instead of
  // 200 (a status, or a connection closed mid-answer) and are not accepted.
  void failCrashLogs(int times, LoopbackAnswer answer);
  // The next crash log that passes the checks is accepted, but its answer
  // waits (at most 30 s) until releaseCrashLog(); the answers after it go at
  // once.
  void holdNextCrashLog();
  void releaseCrashLog();
  // Whether a held crash-log answer is waiting.
  bool crashLogHeld() const;

  // The key of `keyId` as the licences deliver it.
  static platform::fakekeysystem::ContentKey keyFor(const std::string& keyId);

 private:
  struct Failure {
    int times = 0;
    int status = 0;
    std::optional<int> code;
  };

  void installCatalogue();
  // Answers the master playlist of `videoId` with `playlist` unless broken,
  // through the master gate.
  void serveMaster(const std::string& videoId, std::string playlist);
  // The certificate, or its failure, through the certificate gate.
  LoopbackAnswer answerCertificate();
  void installRealWorldVideo();
  void installLicenceRoute(const std::string& path);
  void installAnalyticsRoutes();
  // 200 when `found` is empty; otherwise the lines go to violations() and 400.
  LoopbackAnswer analyticsAnswer(const std::vector<std::string>& found);
  LoopbackAnswer answerLicence(const std::string& path, const LoopbackRequest& request);

  // Answers `path` with `segment` through answerSegment.
  void serveSegment(const std::string& path, LoopbackAnswer segment);
  // Counts, holds and breaks as asked the segment at `path`.
  LoopbackAnswer answerSegment(const std::string& path, LoopbackAnswer answer);
  LoopbackAnswer heldWhenAsked(LoopbackAnswer answer);

  LoopbackServer server_;
  platform::Data certificate_;
  mutable std::mutex mutex_;
  Credentials credentials_;                                   // guarded by mutex_
  std::string watermarkDefinitions_ = kWatermarkDefinitions;  // guarded by mutex_
  bool persistenceAllowed_ = true;                            // guarded by mutex_
  std::vector<std::string> violations_;                       // guarded by mutex_
  std::vector<nlohmann::json> sessionDocuments_;              // guarded by mutex_
  std::map<std::string, AnalyticsSession> sessions_;          // guarded by mutex_
  // Updates waiting for their session's document; guarded by mutex_.
  std::size_t updatesWaiting_ = 0;
  // Set by stop(): nothing waits any more; guarded by mutex_.
  bool stopping_ = false;
  // A document arrived, an update stopped waiting, or the service stops.
  mutable std::condition_variable sessionsChanged_;
  std::vector<std::pair<std::string, Failure>> failures_;  // guarded by mutex_
  std::vector<nlohmann::json> crashLogs_;                  // guarded by mutex_
  int crashLogFailures_ = 0;                               // guarded by mutex_
  LoopbackAnswer crashLogFailure_;                         // guarded by mutex_
  bool segmentsHeld_ = false;                              // guarded by mutex_
  std::size_t segmentRequests_ = 0;                        // guarded by mutex_
  std::condition_variable segmentsReleased_;
  // Broken segments by path; guarded by mutex_.
  std::vector<std::pair<std::string, SegmentFault>> brokenSegments_;
  // One kind of answer that can be held: the next one waits (at most 30 s)
  // until released. Its state is guarded by mutex_.
  struct AnswerGate {
    enum class State { open, holdNext, holding } state = State::open;
    std::condition_variable released;
  };
  void holdNext(AnswerGate& gate);
  void release(AnswerGate& gate);
  bool isHolding(const AnswerGate& gate) const;
  // Waits, with `lock` held on mutex_, while `gate` holds the next answer.
  static void waitAtGate(std::unique_lock<std::mutex>& lock, AnswerGate& gate);
  AnswerGate licenceGate_;
  AnswerGate crashLogGate_;
  AnswerGate certificateGate_;
  Failure certificateFailure_;  // guarded by mutex_
  AnswerGate masterGate_;
  std::vector<std::string> brokenMasters_;  // video ids; guarded by mutex_
};

}  // namespace testsupport
