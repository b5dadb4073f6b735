/*
 * Connects the library's callbacks, its log lines and the service's request journal into one
 * ordered trace, and keeps what was seen for later checks. Output goes through print() or the
 * library sink, which first print outstanding requests and then the new line under traceMutex.
 * Delegate and notification callbacks record their results under the separate mutex_, from which
 * the getters return copies. waitFor() is the pump the other waits are built on; play() uses it
 * between steps of the media clock. attach() must run before requests and library lines can be
 * tied to a host.
 */
#include "examples/host/Host.hpp"

#include <chrono>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <sstream>
#include <utility>

#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Core/MetadataStorageManager.hpp"
#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace host {

namespace {

// The trace's lines and the service's requests print under one lock.
std::mutex traceMutex;
// The attached host, whose service's requests join the trace.
Host* traced = nullptr;

}  // namespace

// Only a reference is stored, so the service must outlive the host.
Host::Host(testsupport::VideoService& service) : service_(service) {}

Host::~Host() {
  {
    std::lock_guard lock(traceMutex);
    // Clears the pointer so that later trace lines do not reach a destroyed host. The comparison
    // leaves a host that was attached afterwards in place.
    if (traced == this) traced = nullptr;
  }
  auto center = platform::NotificationCenter::defaultCenter();
  for (const auto& token : observers_) center->removeObserver(token);
}

// The host must already be owned by a shared_ptr, or shared_from_this() throws. Call it once per
// host: a second call would add another set of observers and record each notification twice.
void Host::attach() {
  {
    // The lock is released before the library is called, because a line the library prints takes
    // the same non-recursive mutex through the sink.
    std::lock_guard lock(traceMutex);
    traced = this;
  }
  orvu::Lumeno::setPlaybackDelegate(shared_from_this());
  orvu::Lumeno::setUIPlayerDelegate(shared_from_this());
  // Playback analytics go to the video service too.
  orvu::NetworkManager::setAnalyticsBaseAddress(service_.server().origin());
  auto center = platform::NotificationCenter::defaultCenter();
  for (const char* name :
       {"AssetDownloadStateChangedNotification", "AssetDownloadProgressNotification",
        "AssetDownloadFailedNotification"}) {
    // The centre keeps the closure, and the observers are removed in the destructor. A strong
    // pointer here would keep the host alive and the destructor from running.
    std::weak_ptr<Host> weak = weak_from_this();
    observers_.push_back(center->addObserver(
        name, nullptr, nullptr,
        [weak, name = std::string(name)](const platform::Notification& notification) {
          auto self = weak.lock();
          if (!self) return;
          const auto& info = notification.userInfo;
          // The name comes first because sawNotification() matches on the start of the line.
          std::string line = name;
          using Keys = orvu::OrvuAsset::Keys;
          if (auto id = platform::userInfoValue<std::string>(info, std::string(Keys::videoId)))
            line += " " + *id;
          if (auto state =
                  platform::userInfoValue<std::string>(info, std::string(Keys::downloadState)))
            line += " state=\"" + *state + "\"";
          // The value is a fraction; adding 0.5 before the cast rounds to the nearest percent, so
          // 0.426 becomes 43.1 and prints as 43%.
          if (auto percent =
                  platform::userInfoValue<double>(info, std::string(Keys::percentDownloaded)))
            line += " progress=" + std::to_string(static_cast<int>(*percent * 100 + 0.5)) + "%";
          if (auto code = platform::userInfoValue<std::int64_t>(info, std::string(Keys::code)))
            line += " code=" + std::to_string(*code);
          // Printing comes before mutex_ is taken, so the two locks are not nested here.
          say("host: " + line);
          std::lock_guard lock(self->mutex_);
          self->notifications_.push_back(line);
        }));
  }
}

void Host::setChildRunner(ChildRunner runner) {
  childRunner_ = std::move(runner);
}

testsupport::ChildEnd Host::runChild(const std::string& argument) const {
  // Both optionals stay empty, so a caller comparing the signal with an expected one sees a
  // mismatch rather than an exception.
  if (!childRunner_) return {std::nullopt, std::nullopt, "this host starts no other process"};
  return childRunner_(argument);
}

bool check(bool condition, const std::string& what) {
  Host::say(std::string(condition ? "ok: " : "FAILED: ") + what);
  return condition;
}

// The fixed format always has a decimal point, which stops the zero stripping: 100.00 becomes
// "100." and then "100", not "1". A tiny negative such as -0.001 ends as "-0" and is turned into
// "0".
std::string figure(double value) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(2) << value;
  auto out = text.str();
  out.erase(out.find_last_not_of('0') + 1);
  if (out.back() == '.') out.pop_back();
  return out == "-0" ? "0" : out;
}

std::string secondsText(double seconds) {
  return figure(seconds) + " s";
}

void Host::say(const std::string& line) {
  print("    " + line);
}

void Host::print(std::string_view line) {
  // One lock spans the pending requests and the line, so no other trace line gets between them.
  // Calling this with traceMutex already held would deadlock.
  std::lock_guard lock(traceMutex);
  if (traced) traced->printRequestsSoFar();
  std::cout << line << std::endl;
}

void Host::traceLibraryLines() {
  // Writes to the stream itself instead of calling print(), since the lock is already held here.
  // Without an attached host the line is printed but not kept.
  orvu::LogOutput::setSink([](std::string_view line) {
    std::lock_guard lock(traceMutex);
    if (traced) {
      traced->printRequestsSoFar();
      traced->libraryLines_.emplace_back(line);
    }
    std::cout << line << std::endl;
  });
}

std::vector<std::string> Host::libraryLines() const {
  // These lines are guarded by the trace's lock, not by mutex_, because the sink appends them
  // under it.
  std::lock_guard lock(traceMutex);
  return libraryLines_;
}

// Must not be called with traceMutex held, as the drained work may print. The condition is tested
// before the deadline, so it gets at least one test even with a limit of 0 seconds.
bool Host::waitFor(const std::function<bool()>& condition, double seconds) {
  auto main = platform::DispatchQueue::main();
  auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    main->drain();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= limit) return false;
    // The wait is kept short because a condition can turn true without main queue work, for
    // instance when a request reaches the service.
    main->waitForWork(std::chrono::milliseconds(5));
  }
}

void Host::play(double seconds, double step) {
  auto player = orvu::AssetPlaybackManager::shared()->player;
  // A segment still on its way holds media time; the host waits for it
  // before moving the clock on, as a viewer would.
  auto waitsForSegment = [&] {
    auto item = player->currentItem();
    return item && item->status() == platform::AVPlayerItem::Status::readyToPlay &&
           player->timeControlStatus() ==
               platform::AVPlayer::TimeControlStatus::waitingToPlayAtSpecifiedRate;
  };
  Host* host = nullptr;
  {
    // The pointer is copied and the lock released, because awaitSessionDocument() may print. The
    // host must stay alive until play() returns.
    std::lock_guard lock(traceMutex);
    host = traced;
  }
  // The step must be positive. The small margin absorbs rounding: ten steps of 0.1 add up to just
  // under 1, which would otherwise cause an eleventh, minute step. The last step is shortened, so
  // 1.2 seconds in steps of 0.5 advance by 0.5, 0.5 and 0.2.
  for (double done = 0; done + 1e-9 < seconds; done += step) {
    if (host) host->awaitSessionDocument();
    platform::Clock::advance(std::min(step, seconds - done));
    platform::DispatchQueue::main()->drain();
    // The result is ignored: after the time limit the clock moves on regardless.
    waitFor([&] { return !waitsForSegment(); });
  }
}

void Host::awaitSessionDocument() {
  const auto session = orvu::TallyoTrackingManager::shared()->fields().sessionId;
  if (!session || *session == awaitedSession_) return;
  // Once per session: a document the service refused is a violation of its own.
  awaitedSession_ = *session;
  if (!waitFor([&] { return service_.sessionDocument(*session).has_value(); }))
    say("host: the service has not received the analytics session's document");
}

// Returns null for a video without stored metadata, so the store has to be filled beforehand.
std::shared_ptr<orvu::OrvuAsset> Host::makeAsset(const std::string& videoId) {
  auto stored = orvu::MetadataStorageManager::shared()->getAllStoredMetadata();
  auto found = stored.find(videoId);
  if (found == stored.end()) return nullptr;
  // The renditions would come with the metadata request; the service lists them.
  std::vector<std::shared_ptr<orvu::OrvuAsset::VideoQuality>> qualities;
  for (const auto& r : service_.renditions(videoId))
    qualities.push_back(std::make_shared<orvu::OrvuAsset::VideoQuality>(
        r.resolution, r.bitrate, false, false, r.url, std::nullopt,
        orvu::OrvuAsset::VideoQuality::Resolution{r.width, r.height}));
  auto asset = orvu::OrvuAssetBuilder::build(videoId, found->second, std::move(qualities));
  if (asset) assets_.push_back(asset);
  return asset;
}

void Host::printNewRequests() {
  std::lock_guard lock(traceMutex);
  printRequestsSoFar();
}

void Host::waitUntilServiceQuiet() {
  constexpr auto quiet = std::chrono::milliseconds(250);
  const auto& server = service_.server();
  // Tracks arrivals and answers together, so a request that has arrived but is still unanswered
  // counts as activity again when its answer goes out.
  auto seen = std::pair{server.journal().size(), server.answeredCount()};
  auto lastChange = std::chrono::steady_clock::now();
  waitFor(
      [&] {
        const auto now = std::chrono::steady_clock::now();
        // Fetches just the entries after those already counted: 12 seen plus 2 new gives 14.
        const auto current =
            std::pair{seen.first + server.journal(seen.first).size(), server.answeredCount()};
        if (current != seen) {
          seen = current;
          lastChange = now;
        }
        return now - lastChange >= quiet;
      },
      3);
}

// The caller must hold traceMutex, which guards requestsPrinted_. That counter is also the journal
// position to resume from, so a request prints once.
void Host::printRequestsSoFar() {
  for (const auto& request : service_.server().journal(requestsPrinted_)) {
    std::cout << "    service: " << request.method << " " << request.path << std::endl;
    ++requestsPrinted_;
  }
}

bool Host::sawNotification(const std::string& name) const {
  std::lock_guard lock(mutex_);
  // This is a prefix match, so a name plus its video id narrows the search to that video.
  for (const auto& line : notifications_)
    if (line.rfind(name, 0) == 0) return true;
  return false;
}

int Host::currentItemChanges() const {
  std::lock_guard lock(mutex_);
  return currentItemChanges_;
}

int Host::qualityChanges() const {
  std::lock_guard lock(mutex_);
  return qualityChanges_;
}

int Host::readyCount() const {
  std::lock_guard lock(mutex_);
  return ready_;
}

std::vector<orvu::OrvuError> Host::errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

// Null until the first ready callback has stored a player.
std::shared_ptr<platform::AVPlayer> Host::player() const {
  std::lock_guard lock(mutex_);
  return player_;
}

std::vector<std::string> Host::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

void Host::streamPlaybackManagerWithPlayerReadyToPlay(
    const std::shared_ptr<platform::AVPlayer>& player) {
  say("host: player ready to play");
  std::lock_guard lock(mutex_);
  ++ready_;
  player_ = player;
}

void Host::streamPlaybackManagerWithPlayerCurrentItemDidChange(
    const std::shared_ptr<platform::AVPlayer>&) {
  say("host: current item changed");
  std::lock_guard lock(mutex_);
  ++currentItemChanges_;
}

void Host::streamLoadErrorWithError(const orvu::OrvuError& error) {
  say("host: load error " + std::to_string(error.code) + " \"" + error.message + "\"");
  std::lock_guard lock(mutex_);
  errors_.push_back(error);
}

bool Host::streamPlaybackManagerWithQualityChangedTo(
    const std::shared_ptr<orvu::OrvuAsset::VideoQuality>& quality) {
  // A null quality stands for automatic selection and prints as "auto".
  say("host: quality changed to " + (quality ? quality->resolution() : std::string("auto")));
  std::lock_guard lock(mutex_);
  ++qualityChanges_;
  return true;
}

}  // namespace host
