#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <regex>
#include <thread>

#include "MediaFixtures.hpp"
#include "Platform/AVFoundation/AVAssetDownloadURLSession.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/TempHome.hpp"

using namespace platform;
using testsupport::pumpMainUntil;
using Task = AVAggregateAssetDownloadTask;
namespace fs = std::filesystem;

namespace {

const char* kBase = "lumenoMain://host/v/";

// One variant (the second is never loaded), audio, two subtitles; the video
// is a single file read by byte ranges: map "MAPP", then "SEG0AA", "SEG1B".
const char* kMaster =
    "#EXTM3U\n#EXT-X-INDEPENDENT-SEGMENTS\n"
    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES,URI="
    "\"a/en.m3u8\"\n"
    "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"English\",LANGUAGE=\"en\",AUTOSELECT=YES,"
    "URI=\"s/en.m3u8\"\n"
    "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"Fran\xC3\xA7"
    "ais\",LANGUAGE=\"fr\",URI=\"s/fr.m3u8\"\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=800000,AUDIO=\"a\",SUBTITLES=\"s\"\n"
    "video/360p.m3u8\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=1600000,AUDIO=\"a\",SUBTITLES=\"s\"\n"
    "video/720p.m3u8\n"
    "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=90000,URI=\"iframe.m3u8\"\n";

const char* kVideo =
    "#EXTM3U\n#EXT-X-TARGETDURATION:4\n"
    "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
    "#EXT-X-MAP:URI=\"main.mp4\",BYTERANGE=\"4@0\"\n"
    "#EXTINF:6.0,\n#EXT-X-BYTERANGE:6@4\nmain.mp4\n\n"
    "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k2\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
    "#EXTINF:4.0,\n#EXT-X-BYTERANGE:5\nmain.mp4\n#EXT-X-ENDLIST\n";

std::string url(const std::string& path) {
  return kBase + path;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Serves the catalogue from memory. While `gate` is set, segment requests are
// held until the test answers them.
class CatalogueLoader : public mediatest::MemoryLoader {
 public:
  bool gate = false;

  CatalogueLoader() {
    serve(url("master.m3u8"), kMaster);
    serve(url("video/360p.m3u8"), kVideo);
    serve(url("video/main.mp4"), "MAPPSEG0AASEG1B");
    serve(url("a/en.m3u8"), "#EXTM3U\n#EXTINF:6,\na0.aac\n#EXTINF:4,\na1.aac\n#EXT-X-ENDLIST\n");
    serve(url("a/a0.aac"), "A0");
    serve(url("a/a1.aac"), "A1");
    serve(url("s/en.m3u8"), "#EXTM3U\n#EXTINF:10,\nen.vtt\n#EXT-X-ENDLIST\n");
    serve(url("s/en.vtt"), "WEBVTT en");
    serve(url("s/fr.m3u8"), "#EXTM3U\n#EXTINF:10,\nfr.vtt\n#EXT-X-ENDLIST\n");
    serve(url("s/fr.vtt"), "WEBVTT fr");
  }

  bool shouldWaitForLoadingOfRequestedResource(
      AVAssetResourceLoader& loader,
      std::shared_ptr<AVAssetResourceLoadingRequest> request) override {
    std::string u = request->request().url.absoluteString();
    {
      std::lock_guard lock(mutex_);
      if (gate && u.find(".m3u8") == std::string::npos) {
        held_.push_back(request);
        return true;
      }
    }
    return MemoryLoader::shouldWaitForLoadingOfRequestedResource(loader, request);
  }

  std::size_t held() {
    std::lock_guard lock(mutex_);
    return held_.size();
  }
  // Answers the held requests from memory; `open` lets later ones through.
  void answerHeld(bool open = false) {
    std::vector<std::shared_ptr<AVAssetResourceLoadingRequest>> held;
    {
      std::lock_guard lock(mutex_);
      held.swap(held_);
      if (open) gate = false;
    }
    for (auto& r : held) answer(*r);
  }
  // Answers the held request that arrived `position`-th (from 0) of those
  // still held.
  void answerHeldAt(std::size_t position) {
    std::shared_ptr<AVAssetResourceLoadingRequest> r;
    {
      std::lock_guard lock(mutex_);
      r = held_.at(position);
      held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(position));
    }
    answer(*r);
  }

 private:
  void answer(AVAssetResourceLoadingRequest& r) {
    r.dataRequest()->respond(resources.at(r.request().url.absoluteString()));
    r.finishLoading();
  }

  std::mutex mutex_;
  std::vector<std::shared_ptr<AVAssetResourceLoadingRequest>> held_;
};

// Records every callback, checking that they come on the main thread and
// never overlap.
class Recorder : public AVAssetDownloadDelegate {
 public:
  struct Event {
    std::string kind;
    std::shared_ptr<Task> task;
    std::optional<URL> location;
    CMTimeRange range, expected;
    std::vector<CMTimeRange> total;
    AVMediaSelection selection;
    std::optional<Error> error;
  };

  void willDownloadTo(AVAssetDownloadURLSession&, std::shared_ptr<Task> task,
                      const URL& location) override {
    Event e = event("location", task);
    e.location = location;
    add(std::move(e));
  }
  void didLoadTimeRange(AVAssetDownloadURLSession&, std::shared_ptr<Task> task,
                        const CMTimeRange& range, const std::vector<CMTimeRange>& total,
                        const CMTimeRange& expected, const AVMediaSelection& selection) override {
    Event e = event("progress", task);
    e.range = range;
    e.total = total;
    e.expected = expected;
    e.selection = selection;
    add(std::move(e));
  }
  void didCompleteForMediaSelection(AVAssetDownloadURLSession&, std::shared_ptr<Task> task,
                                    const AVMediaSelection& selection) override {
    Event e = event("selection", task);
    e.selection = selection;
    add(std::move(e));
  }
  void didCompleteWithError(AVAssetDownloadURLSession&, std::shared_ptr<Task> task,
                            const std::optional<Error>& error) override {
    Event e = event("completion", task);
    e.error = error;
    add(std::move(e));
  }

  static Event event(std::string kind, std::shared_ptr<Task> task) {
    Event e;
    e.kind = std::move(kind);
    e.task = std::move(task);
    return e;
  }
  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> kinds() {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.kind);
    return out;
  }
  std::optional<Event> completion(const std::shared_ptr<Task>& task) {
    for (const auto& e : events())
      if (e.kind == "completion" && e.task == task) return e;
    return std::nullopt;
  }
  bool misbehaved() {
    std::lock_guard lock(mutex_);
    return offMain_ || overlapped_;
  }

 private:
  void add(Event e) {
    {
      std::lock_guard lock(mutex_);
      offMain_ = offMain_ || !DispatchQueue::isMainThread();
      overlapped_ = overlapped_ || inCall_;
      inCall_ = true;
      events_.push_back(std::move(e));
    }
    DispatchQueue::main()->drain();  // a second callback must not run inside this one
    std::lock_guard lock(mutex_);
    inCall_ = false;
  }

  std::mutex mutex_;
  std::vector<Event> events_;
  bool inCall_ = false, offMain_ = false, overlapped_ = false;
};

// Removes the package as its task completes, as a host that cancelled does.
// `writeOver`, when set, tells whether a write into the package that the
// test holds has ended; its answer at the completion is kept.
class PackageRemover : public Recorder {
 public:
  std::function<bool()> writeOver;
  std::optional<bool> writeOverAtCompletion;

  void didCompleteWithError(AVAssetDownloadURLSession& session, std::shared_ptr<Task> task,
                            const std::optional<Error>& error) override {
    if (writeOver) writeOverAtCompletion = writeOver();
    for (const auto& e : events())
      if (e.kind == "location" && e.task == task) fs::remove_all(e.location->path());
    Recorder::didCompleteWithError(session, task, error);
  }
};

// A pipe in place of a file of a package: the task's write into it waits
// once the pipe is full, until the test empties it.
class HeldWrite {
 public:
  explicit HeldWrite(const fs::path& file) {
    std::error_code ignored;
    fs::create_directories(file.parent_path(), ignored);
    if (::mkfifo(file.c_str(), 0600) != 0) return;
    fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0) capacity_ = ::fcntl(fd_, F_SETPIPE_SZ, 4096);
  }
  ~HeldWrite() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldWrite(const HeldWrite&) = delete;
  HeldWrite& operator=(const HeldWrite&) = delete;

  bool opened() const { return fd_ >= 0 && capacity_ > 0; }
  int capacity() const { return capacity_; }
  // The pipe is full: the write is under way and waits.
  bool waiting() const {
    int queued = 0;
    return ::ioctl(fd_, FIONREAD, &queued) == 0 && queued >= capacity_;
  }
  // The writer has closed its end, read or not.
  bool over() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) >= 0 && (p.revents & POLLHUP) != 0;
  }
  // Empties the pipe until the writer closes its end, waiting for it at
  // most `bound`; whether it closed it.
  bool drainedWithin(std::chrono::milliseconds bound) {
    const auto limit = std::chrono::steady_clock::now() + bound;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < limit) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n == 0) return true;
      if (n < 0 && errno != EAGAIN) return false;
      if (n < 0) {
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, 100);
      }
    }
    return false;
  }

 private:
  int fd_ = -1;
  int capacity_ = 0;
};

struct Download {
  std::shared_ptr<CatalogueLoader> loader = std::make_shared<CatalogueLoader>();
  std::shared_ptr<AVURLAsset> asset = AVURLAsset::make(*URL::string(url("master.m3u8")));
  std::shared_ptr<Recorder> recorder;
  std::shared_ptr<AVAssetDownloadURLSession> session;
  std::vector<AVMediaSelection> selections;

  explicit Download(const std::string& identifier = "AAPL-Identifier",
                    const std::string& master = kMaster,
                    std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>())
      : recorder(std::move(delegate)) {
    loader->serve(url("master.m3u8"), master);
    asset->resourceLoader()->setDelegate(loader, DispatchQueue::make("test.download.loader"));
    session = AVAssetDownloadURLSession::make(identifier, recorder, OperationQueue::main());
    // As the library asks: the preferred selection, then the French subtitles.
    AVMediaSelection preferred = asset->preferredMediaSelection();
    auto legible = asset->mediaSelectionGroup(AVMediaCharacteristic::legible);
    auto french = preferred.mutableCopy();
    french.select(legible->options()[1], legible);
    selections = {preferred, french};
  }
  std::shared_ptr<Task> task(const std::string& title = "vid-1") {
    auto t = session->aggregateAssetDownloadTask(asset, selections, title);
    t->setTaskDescription(title);
    return t;
  }
  bool completes(const std::shared_ptr<Task>& t) {
    return pumpMainUntil([&] { return recorder->completion(t).has_value(); });
  }
  fs::path location() {
    for (const auto& e : recorder->events())
      if (e.kind == "location") return fs::path(e.location->path()) / "";
    return {};
  }
};

std::vector<std::shared_ptr<Task>> allTasks(AVAssetDownloadURLSession& session) {
  // The answer may come on a thread of the session's own queue.
  auto answer =
      std::make_shared<std::pair<std::mutex, std::optional<std::vector<std::shared_ptr<Task>>>>>();
  session.getAllTasks([answer](auto tasks) {
    std::lock_guard lock(answer->first);
    answer->second = std::move(tasks);
  });
  auto arrived = [&] {
    std::lock_guard lock(answer->first);
    return answer->second.has_value();
  };
  EXPECT_TRUE(pumpMainUntil(arrived));
  std::lock_guard lock(answer->first);
  return answer->second.value_or(std::vector<std::shared_ptr<Task>>{});
}

// A package played from disk, its keys through a key session.
struct OfflinePlay {
  explicit OfflinePlay(const fs::path& package)
      : asset(AVURLAsset::make(URL::fileURLWithPath(package.string(), true))),
        session(AVContentKeySession::make(AVContentKeySystem::fairPlayStreaming)) {
    session->setDelegate(keys, DispatchQueue::make("test.keys"));
    session->addContentKeyRecipient(asset);
    item = AVPlayerItem::make(asset);
    player = AVPlayer::make(item);
  }
  // The item is ready or failed (bounded).
  bool settled() const {
    return pumpMainUntil([&] { return item->status() != AVPlayerItem::Status::unknown; });
  }

  std::shared_ptr<AVURLAsset> asset;
  std::shared_ptr<mediatest::KeyDelegate> keys = std::make_shared<mediatest::KeyDelegate>();
  std::shared_ptr<AVContentKeySession> session;
  std::shared_ptr<AVPlayerItem> item;
  std::shared_ptr<AVPlayer> player;
};

}  // namespace

class AssetDownloadSession : public testsupport::TempHomeTest {};

TEST_F(AssetDownloadSession, DownloadWritesAPlayablePackageAndReportsEachSelection) {
  Download d;
  auto task = d.task();
  EXPECT_EQ(task->state(), Task::State::suspended);
  task->resume();
  ASSERT_TRUE(d.completes(task));

  auto events = d.recorder->events();
  EXPECT_FALSE(d.recorder->misbehaved());
  // Video 2 segments + audio 2 + English 1, then French 1.
  EXPECT_EQ(
      d.recorder->kinds(),
      (std::vector<std::string>{"location", "progress", "progress", "progress", "progress",
                                "progress", "selection", "progress", "selection", "completion"}));
  EXPECT_FALSE(events.back().error);
  EXPECT_EQ(task->state(), Task::State::completed);

  // Ranges: cumulative per selection, ending at the asset's whole range.
  CMTime ten = CMTimeMakeWithSeconds(10, 1'000'000'000);
  EXPECT_EQ(d.asset->duration(), ten);
  CMTime last = CMTime::zero();
  for (const auto& e : events) {
    if (e.kind == "selection") last = CMTime::zero();
    if (e.kind != "progress") continue;
    EXPECT_EQ(e.expected, CMTimeRange(CMTime::zero(), ten));
    ASSERT_EQ(e.total.size(), 1u);
    EXPECT_EQ(e.total[0].start, CMTime::zero());
    EXPECT_GE(e.total[0].end(), last);
    EXPECT_EQ(e.range.start, last);
    EXPECT_EQ(e.range.end(), e.total[0].end());
    last = e.total[0].end();
  }
  EXPECT_EQ(events[5].total[0].end(), ten);
  EXPECT_EQ(events[7].total[0].end(), ten);
  EXPECT_EQ(events[5].selection, d.selections[0]);
  EXPECT_EQ(events[6].selection, d.selections[0]);
  EXPECT_EQ(events[8].selection, d.selections[1]);

  // The package: one folder per media playlist, byte ranges as whole files.
  fs::path package = d.location().parent_path();
  EXPECT_TRUE(d.recorder->events()[0].location->hasDirectoryPath());
  EXPECT_EQ(package.parent_path(), home.path() / "Library" / "Downloads");
  EXPECT_TRUE(
      std::regex_match(package.filename().string(), std::regex("vid-1_[0-9a-f]{8}\\.movpkg")));
  EXPECT_EQ(read(package / "0/map.mp4"), "MAPP");
  EXPECT_EQ(read(package / "0/0.mp4"), "SEG0AA");
  EXPECT_EQ(read(package / "0/1.mp4"), "SEG1B");
  EXPECT_EQ(read(package / "1/1.aac"), "A1");
  EXPECT_EQ(read(package / "3/0.vtt"), "WEBVTT fr");
  std::string video = read(package / "0/index.m3u8");
  EXPECT_NE(video.find("#EXT-X-MAP:URI=\"map.mp4\"\n"), std::string::npos);
  EXPECT_NE(video.find("#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k2\""), std::string::npos);
  EXPECT_EQ(video.find("BYTERANGE"), std::string::npos);
  std::string master = read(package / "master.m3u8");
  EXPECT_NE(master.find("URI=\"1/index.m3u8\""), std::string::npos);
  EXPECT_NE(master.find("URI=\"3/index.m3u8\""), std::string::npos);
  EXPECT_NE(master.find("\n0/index.m3u8\n"), std::string::npos);
  EXPECT_EQ(master.find("720p"), std::string::npos);
  EXPECT_EQ(master.find("I-FRAME"), std::string::npos);

  // The package plays offline, its keys through a key session.
  const OfflinePlay offline(package);
  ASSERT_TRUE(offline.settled());
  EXPECT_EQ(offline.item->status(), AVPlayerItem::Status::readyToPlay);
  EXPECT_EQ(offline.item->duration(), ten);
  EXPECT_EQ(offline.asset->mediaSelectionGroup(AVMediaCharacteristic::legible)->options().size(),
            2u);

  EXPECT_TRUE(allTasks(*d.session).empty());
}

TEST_F(AssetDownloadSession, SuspendedTaskKeepsWhatIsOnItsWayAndResumeContinues) {
  Download d;
  d.loader->gate = true;
  auto task = d.task();
  task->resume();
  // The video's map and both segments are on their way together.
  ASSERT_TRUE(pumpMainUntil([&] { return d.loader->held() == 3; }));
  task->suspend();
  EXPECT_EQ(task->state(), Task::State::suspended);
  std::size_t requests = d.asset->resourceLoader()->loadingRequests().size();
  d.loader->answerHeld();
  ASSERT_TRUE(pumpMainUntil([&] { return d.recorder->kinds().size() == 3; }));
  // What was on its way landed and was reported; nothing more was asked for.
  EXPECT_EQ(d.recorder->kinds(), (std::vector<std::string>{"location", "progress", "progress"}));
  EXPECT_EQ(read(d.location() / "0/1.mp4"), "SEG1B");
  testsupport::pumpMain();
  EXPECT_EQ(d.loader->held(), 0u);
  EXPECT_EQ(d.asset->resourceLoader()->loadingRequests().size(), requests);

  task->resume();
  EXPECT_EQ(task->state(), Task::State::running);
  ASSERT_TRUE(pumpMainUntil([&] { return d.loader->held() == 2; }));  // the audio segments
  d.loader->answerHeld(true);
  ASSERT_TRUE(d.completes(task));
  EXPECT_FALSE(d.recorder->completion(task)->error);
  EXPECT_EQ(read(d.location() / "1/1.aac"), "A1");
  EXPECT_EQ(read(d.location() / "3/0.vtt"), "WEBVTT fr");
}

TEST_F(AssetDownloadSession, ASegmentThatArrivesEarlyIsReportedAfterThoseBeforeIt) {
  Download d;
  d.loader->gate = true;
  auto task = d.task();
  task->resume();
  ASSERT_TRUE(pumpMainUntil([&] { return d.loader->held() == 3; }));  // map, segment 0, 1
  // Segment 1, then the map: written, but segment 0 is still missing.
  d.loader->answerHeldAt(2);
  ASSERT_TRUE(pumpMainUntil([&] { return fs::exists(d.location() / "0/1.mp4"); }));
  d.loader->answerHeldAt(0);
  ASSERT_TRUE(pumpMainUntil([&] { return fs::exists(d.location() / "0/map.mp4"); }));
  testsupport::pumpMain();
  EXPECT_EQ(d.recorder->kinds(), std::vector<std::string>{"location"});

  d.loader->answerHeldAt(0);
  ASSERT_TRUE(pumpMainUntil([&] { return d.recorder->kinds().size() == 3; }));
  auto events = d.recorder->events();
  // Segment 0 (6 s of the video's 10, a third of the selection's three
  // playlists), then segment 1 (the rest of the video), each range following
  // the last.
  EXPECT_EQ(events[1].range.start, CMTime::zero());
  EXPECT_NEAR(events[1].range.end().seconds(), 2.0, 1e-6);
  EXPECT_EQ(events[2].range.start, events[1].range.end());
  EXPECT_NEAR(events[2].range.end().seconds(), 10.0 / 3, 1e-6);
  d.loader->answerHeld(true);
  ASSERT_TRUE(d.completes(task));
  EXPECT_FALSE(d.recorder->completion(task)->error);
  EXPECT_EQ(read(d.location() / "0/0.mp4"), "SEG0AA");
}

TEST_F(AssetDownloadSession, TheSessionsBoundLimitsTheLoadsOnTheirWay) {
  // The video has three pieces (its map and two segments), the audio two.
  struct Case {
    const char* name;
    std::size_t bound;
    std::size_t video, audio;  // loads on their way at once
  };
  const Case cases[] = {
      {"none counts as one", 0, 1, 1},
      {"one", 1, 1, 1},
      {"two", 2, 2, 2},
      {"the default", AVAssetDownloadURLSession::kDefaultMaximumRequestsInFlight, 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Download d(c.name);
    d.session->setMaximumRequestsInFlight(c.bound);
    d.loader->gate = true;
    auto task = d.task();
    task->resume();
    auto settled = [&](std::size_t held) {
      if (!pumpMainUntil([&] { return d.loader->held() >= held; })) return false;
      // Loads asked for together reach the loader's queue before this.
      d.asset->resourceLoader()->delegateQueue()->sync([] {});
      return d.loader->held() == held;
    };
    EXPECT_TRUE(settled(c.video));
    // One answer at a time: each lets the next piece come, never more.
    for (std::size_t left = 3; left > 0; --left) {
      ASSERT_TRUE(settled(std::min(c.video, left)));
      d.loader->answerHeldAt(0);
    }
    EXPECT_TRUE(settled(c.audio));
    d.loader->answerHeld(true);
    ASSERT_TRUE(d.completes(task));
    EXPECT_FALSE(d.recorder->completion(task)->error);
    EXPECT_EQ(read(d.location() / "0/map.mp4"), "MAPP");
    EXPECT_EQ(read(d.location() / "0/0.mp4"), "SEG0AA");
    EXPECT_EQ(read(d.location() / "0/1.mp4"), "SEG1B");
    EXPECT_EQ(read(d.location() / "1/0.aac"), "A0");
  }
}

TEST_F(AssetDownloadSession, CancelEndsWithMinus999AndLeavesThePartialFolder) {
  Download d;
  d.loader->gate = true;
  auto running = d.task("running");
  running->resume();
  ASSERT_TRUE(pumpMainUntil([&] { return d.loader->held() == 3; }));
  running->cancel();
  running->cancel();
  EXPECT_EQ(running->state(), Task::State::canceling);
  ASSERT_TRUE(d.completes(running));
  auto error = d.recorder->completion(running)->error;
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, NSURLErrorDomain);
  EXPECT_EQ(error->code, NSURLErrorCancelled);
  EXPECT_EQ(running->state(), Task::State::completed);
  EXPECT_EQ(running->error()->code, NSURLErrorCancelled);
  EXPECT_TRUE(fs::is_directory(d.location()));
  EXPECT_FALSE(fs::exists(d.location() / "master.m3u8"));

  // A task never started ends the same way, and only once.
  auto idle = d.task("idle");
  idle->cancel();
  ASSERT_TRUE(d.completes(idle));
  EXPECT_EQ(d.recorder->completion(idle)->error->code, NSURLErrorCancelled);
  idle->resume();
  EXPECT_EQ(idle->state(), Task::State::completed);
  int completions = 0;
  for (const auto& e : d.recorder->events()) completions += e.kind == "completion";
  EXPECT_EQ(completions, 2);
}

// A host that cancels removes the package as the task completes. The
// completion is the task's last event: a write into the package still going
// on when the cancel comes ends first, so the removal leaves nothing. The
// write is held by a pipe in place of the file, which a reader empties while
// the cancel waits.
TEST_F(AssetDownloadSession, ACancelledTaskCompletesOnceItsWriteInProgressIsOver) {
  struct Case {
    const char* name;
    const char* resource;
    fs::path file;  // where the package keeps it
  };
  const Case cases[] = {
      {"a segment of the first selection", "a/a0.aac", "1/0.aac"},
      {"a segment of the second selection", "s/fr.vtt", "3/0.vtt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto remover = std::make_shared<PackageRemover>();
    Download d(c.name, kMaster, remover);
    // Larger than the pipe holds.
    const std::size_t size = std::size_t{1} << 18;
    d.loader->serve(url(c.resource), std::string(size, 'x'));
    d.loader->gate = true;
    auto task = d.task();
    task->resume();
    ASSERT_TRUE(pumpMainUntil([&] { return d.loader->held() == 3 && !d.location().empty(); }));
    HeldWrite write(d.location() / c.file);
    ASSERT_TRUE(write.opened());
    ASSERT_LT(static_cast<std::size_t>(write.capacity()), size);
    remover->writeOver = [&] { return write.over(); };
    d.loader->answerHeld(true);
    ASSERT_TRUE(pumpMainUntil([&] { return write.waiting(); }));

    // A thread of the host's cancels; the cancel waits for the write under
    // way, which the pipe holds until a reader drains it.
    std::atomic<bool> cancelling{false};
    bool overWhenTheCancelReturned = false;
    std::thread host([&] {
      cancelling = true;
      task->cancel();
      overWhenTheCancelReturned = write.over();
    });
    while (!cancelling) std::this_thread::yield();
    EXPECT_TRUE(write.drainedWithin(std::chrono::seconds(20)));
    host.join();
    EXPECT_TRUE(overWhenTheCancelReturned);
    // The completion is on its way: the main queue's next turn brings it.
    testsupport::pumpMain();
    ASSERT_TRUE(d.recorder->completion(task));
    EXPECT_EQ(d.recorder->completion(task)->error->code, NSURLErrorCancelled);
    EXPECT_EQ(remover->writeOverAtCompletion, std::optional<bool>(true));
    // Nothing was written after the completion.
    EXPECT_FALSE(fs::exists(d.location()));
    EXPECT_FALSE(d.recorder->misbehaved());
  }
}

TEST_F(AssetDownloadSession, LoaderFailuresEndTheTaskWithTheirError) {
  struct Case {
    const char* name;
    std::function<void(CatalogueLoader&)> arrange;
    const char* domain;
    long code;
    bool announced;  // willDownloadTo came first
  };
  const Case cases[] = {
      {"segment finished with an error",
       [](CatalogueLoader& l) { l.failures[url("a/a1.aac")] = Error("Lib", 3202, "gone"); }, "Lib",
       1, true},
      {"segment refused", [](CatalogueLoader& l) { l.resources.erase(url("s/fr.vtt")); },
       AVFoundationErrorDomain, AVErrorUnknown, true},
      {"media playlist is no playlist",
       [](CatalogueLoader& l) { l.serve(url("s/en.m3u8"), "<html>"); }, AVFoundationErrorDomain,
       AVErrorUnknown, true},
      {"variant refused", [](CatalogueLoader& l) { l.resources.erase(url("video/360p.m3u8")); },
       AVFoundationErrorDomain, AVErrorUnknown, false},
      {"variant's sequence numbers pass their range",
       [](CatalogueLoader& l) {
         l.serve(url("video/360p.m3u8"),
                 "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:9223372036854775807\n"
                 "#EXTINF:1,\nv0.ts\n#EXTINF:1,\nv1.ts\n");
       },
       AVFoundationErrorDomain, AVErrorUnknown, false},
      {"rendition's byte range ends past its range",
       [](CatalogueLoader& l) {
         l.serve(url("s/en.m3u8"),
                 "#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:9223372036854775807@9223372036854775807\n"
                 "en.vtt\n#EXTINF:1,\nen2.vtt\n");
       },
       AVFoundationErrorDomain, AVErrorUnknown, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Download d(c.name);
    c.arrange(*d.loader);
    auto task = d.task();
    task->resume();
    ASSERT_TRUE(d.completes(task));
    auto error = d.recorder->completion(task)->error;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, c.domain);
    EXPECT_EQ(error->code, c.code);
    EXPECT_EQ(d.recorder->kinds().front() == "location", c.announced);
    EXPECT_EQ(task->state(), Task::State::completed);
  }
}

TEST_F(AssetDownloadSession, NewSessionObjectListsTheTasksOfThePreviousRun) {
  std::shared_ptr<Task> paused, running, done;
  std::string assetURL;
  {
    Download d;
    assetURL = d.asset->url().absoluteString();
    d.loader->gate = true;
    paused = d.task("vid-a");
    paused->resume();
    paused->suspend();
    running = d.task("vid-b");
    running->resume();
    ASSERT_TRUE(pumpMainUntil([&] { return d.loader->held() == 3; }));
    // A second asset whose loader answers everything.
    auto open = std::make_shared<CatalogueLoader>();
    auto asset = AVURLAsset::make(*URL::string(assetURL));
    asset->resourceLoader()->setDelegate(open, DispatchQueue::make("test.open.loader"));
    done = d.session->aggregateAssetDownloadTask(asset, {asset->preferredMediaSelection()}, "c");
    done->setTaskDescription("vid-c");
    done->resume();
    ASSERT_TRUE(d.completes(done));
    EXPECT_FALSE(d.recorder->completion(done)->error);
  }  // the app ends

  EXPECT_TRUE(fs::exists(home.path() / "Library/AssetDownloadSessions/AAPL-Identifier.json"));
  auto recorder = std::make_shared<Recorder>();
  auto next = AVAssetDownloadURLSession::make("AAPL-Identifier", recorder, OperationQueue::main());
  auto tasks = allTasks(*next);
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0]->taskIdentifier(), paused->taskIdentifier());
  EXPECT_EQ(tasks[0]->taskDescription(), "vid-a");
  EXPECT_EQ(tasks[0]->state(), Task::State::suspended);
  EXPECT_EQ(tasks[0]->urlAsset()->url().absoluteString(), assetURL);
  EXPECT_EQ(tasks[1]->taskDescription(), "vid-b");
  EXPECT_EQ(tasks[1]->state(), Task::State::running);

  // As the library's restore step does: suspended tasks are cancelled.
  tasks[0]->cancel();
  ASSERT_TRUE(pumpMainUntil([&] { return recorder->completion(tasks[0]).has_value(); }));
  EXPECT_EQ(recorder->completion(tasks[0])->error->code, NSURLErrorCancelled);

  auto third = AVAssetDownloadURLSession::make("AAPL-Identifier", recorder, OperationQueue::main());
  tasks = allTasks(*third);
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0]->taskDescription(), "vid-b");
  auto fresh = third->aggregateAssetDownloadTask(AVURLAsset::make(*URL::string(assetURL)),
                                                 {AVMediaSelection()}, "vid-d");
  EXPECT_GT(fresh->taskIdentifier(), running->taskIdentifier());
  EXPECT_TRUE(allTasks(*AVAssetDownloadURLSession::make("other", recorder, nullptr)).empty());
}

TEST_F(AssetDownloadSession, AskingForATaskWithoutAssetOrSelectionGivesNone) {
  auto session = AVAssetDownloadURLSession::make("AAPL-Identifier", {}, OperationQueue::main());
  auto asset = AVURLAsset::make(*URL::string(url("master.m3u8")));
  EXPECT_FALSE(session->aggregateAssetDownloadTask(asset, {}, "t"));
  EXPECT_FALSE(session->aggregateAssetDownloadTask(nullptr, {AVMediaSelection()}, "t"));
}

// Comments and blank lines between a variant and its URI line belong to no
// variant: the package names the variant it downloaded, with that variant's
// own attributes, and plays offline.
TEST_F(AssetDownloadSession, APackageNamesTheVariantWhoseUriFollowsAfterComments) {
  const std::string master =
      "#EXTM3U\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES,URI="
      "\"a/en.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"English\",LANGUAGE=\"en\",URI="
      "\"s/en.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"French\",LANGUAGE=\"fr\",URI="
      "\"s/fr.m3u8\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=800000,AUDIO=\"a\",SUBTITLES=\"s\"\n"
      "# 360p, written by the packager\n"
      "\n"
      "video/360p.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=1600000,AUDIO=\"a\",SUBTITLES=\"s\"\n"
      "video/720p.m3u8\n";
  Download d("AAPL-Identifier", master);
  auto task = d.task();
  task->resume();
  ASSERT_TRUE(d.completes(task));
  ASSERT_FALSE(d.recorder->completion(task)->error);

  fs::path package = d.location().parent_path();
  EXPECT_EQ(read(package / "0/0.mp4"), "SEG0AA");
  const std::string local = read(package / "master.m3u8");
  EXPECT_NE(local.find("#EXT-X-STREAM-INF:BANDWIDTH=800000,AUDIO=\"a\",SUBTITLES=\"s\"\n"
                       "0/index.m3u8\n"),
            std::string::npos)
      << local;
  EXPECT_EQ(local.find("1600000"), std::string::npos) << local;

  const OfflinePlay offline(package);
  ASSERT_TRUE(offline.settled());
  EXPECT_EQ(offline.item->status(), AVPlayerItem::Status::readyToPlay);
  EXPECT_EQ(offline.item->duration(), CMTimeMakeWithSeconds(10, 1'000'000'000));
}
