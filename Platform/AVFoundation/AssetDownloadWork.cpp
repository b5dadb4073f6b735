/*
 * Downloads an HLS asset, for a list of media selections, into a package folder and reports
 * progress to the session's delegate. next() drives it as a resumable sequence: load the content,
 * plan the playlists, then for each selection fetch its playlists and their pieces, write local
 * playlists and report. It returns whenever it has to wait, and load answers hop back to the
 * work's queue and call it again, so the work's own state needs no lock. The task's state is read
 * under the task's mutex: a suspended task parks the work, an ended one stops it.
 */
#include "Platform/AVFoundation/AssetDownloadWork.hpp"

#include <algorithm>
#include <cerrno>

#include "Platform/AVFoundation/DownloadPackage.hpp"
#include "Platform/AVFoundation/MediaResourceLoading.hpp"
#include "Platform/Foundation/ExitGate.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Home.hpp"

namespace platform::avinternal {
namespace {

// Times count billionths of a second, so 6.006 s is stored as 6006000000 over this scale.
constexpr std::int32_t kTimescale = 1'000'000'000;
constexpr const char* kMaster = "master.m3u8";
constexpr const char* kIndex = "index.m3u8";

Error unreadable(const std::string& what) {
  return makeAVError(AVErrorUnknown, what);
}

// The end of a download that would write after exit began.
Error exitBegan() {
  return Error(NSCocoaErrorDomain, NSFileWriteUnknownError,
               "The process is exiting: the download writes nothing more");
}

}  // namespace

// The task is held weakly, so every step has to lock it again and gives up when it is gone. What
// the download needs throughout is taken here.
AssetDownloadWork::AssetDownloadWork(const std::shared_ptr<AVAggregateAssetDownloadTask>& task)
    : task_(task),
      asset_(task->urlAsset()),
      selections_(task->mediaSelections()),
      title_(task->title_),
      queue_(DispatchQueue::make("AVAggregateAssetDownloadTask " +
                                 std::to_string(task->taskIdentifier()))) {}

void AssetDownloadWork::start() {
  proceed();
}

void AssetDownloadWork::proceed() {
  std::weak_ptr<AssetDownloadWork> weak = weak_from_this();
  // Posted rather than called, so that next() runs only on the work's queue. A call too many is
  // harmless: next() does nothing while waiting_ is set, and with pieces in flight it only fills
  // free slots.
  queue_->async([weak] {
    if (auto self = weak.lock()) self->next();
  });
}

void AssetDownloadWork::stop(const Error& error) {
  // Behind the step in progress, which may be writing into the package; the
  // steps after it find the task ended and write nothing. Waited for: a step
  // only writes files and queues reports, so it never waits for the caller,
  // and the completion is on the delegate queue when the cancel returns.
  std::weak_ptr<AssetDownloadWork> weak = weak_from_this();
  // Must not be called from the work's own queue, which would then wait for itself.
  queue_->sync([weak, task = task_.lock(), error] {
    if (auto self = weak.lock()) self->cancelInFlight();
    if (task) task->complete(error);
  });
}

void AssetDownloadWork::cancelInFlight() {
  auto loads = std::move(inFlight_);
  // A moved-from vector is valid but its content is unspecified. loadPieces() counts the entries,
  // so the list has to be surely empty.
  inFlight_.clear();
  for (auto& load : loads)
    if (load.cancel) load.cancel();
}

// A task that is gone counts as ended. Unlike mayContinue() this never parks the work, so an
// answer that arrives during a suspension is still stored.
bool AssetDownloadWork::hasEnded() const {
  auto task = task_.lock();
  if (!task) return true;
  std::lock_guard lock(task->mutex_);
  return task->ended_;
}

bool AssetDownloadWork::mayContinue() {
  auto task = task_.lock();
  if (!task) return false;
  std::lock_guard lock(task->mutex_);
  if (task->ended_) return false;
  if (task->state_ == AVAggregateAssetDownloadTask::State::running) return true;
  // Set under the same lock as the state was read, so that no change of state made under that lock
  // can fall between the two.
  task->parked_ = true;
  return false;
}

// Runs `first`, if given, and queues the report, both with the task's mutex held. False can mean
// that the task is gone, has ended, is suspended, or that `first` refused, so a caller that cares
// must find out which. Without a session the call is dropped, but the work may go on.
bool AssetDownloadWork::report(AVAssetDownloadURLSession::Call call,
                               const std::function<bool()>& first) {
  auto task = task_.lock();
  if (!task) return false;
  auto session = task->session_.lock();
  std::lock_guard lock(task->mutex_);
  if (task->ended_) return false;
  if (first && !first()) return false;
  if (session) session->report(std::move(call));
  // Decided together with the report, so that whoever sees the report sees
  // the work already parked.
  if (task->state_ == AVAggregateAssetDownloadTask::State::running) return true;
  task->parked_ = true;
  return false;
}

// No error means that every selection is complete. The loads are cancelled after the task's mutex
// is released.
void AssetDownloadWork::finish(const std::optional<Error>& error) {
  if (auto task = task_.lock()) {
    std::lock_guard lock(task->mutex_);
    // On the work's queue: nothing more is written after this step.
    if (task->endLocked()) task->completeLocked(error);
  }
  // Only the first error is reported; the other loads are not needed.
  cancelInFlight();
}

// `index` means whatever `then` takes it for: a playlist for onPlaylist(), a piece for onPiece(),
// nothing for onVariant().
LoadCancel AssetDownloadWork::load(const URL& url, std::optional<hls::ByteRange> range, Then then,
                                   std::size_t index) {
  // Held weakly: a request that is never answered must not keep the work.
  std::weak_ptr<AssetDownloadWork> weak = weak_from_this();
  // The queue is captured by itself, so an answer can still be posted after the work is gone; it
  // then finds the weak pointer empty.
  auto queue = queue_;
  return avinternal::loadResource(
      asset_, url, range,
      [weak, queue, then, index](std::optional<Data> data, std::optional<Error> error) {
        queue->async(
            [weak, then, index, data = std::move(data), error = std::move(error)]() mutable {
              if (auto self = weak.lock())
                ((*self).*then)(index, std::move(data), std::move(error));
            });
      });
}

// Each stage tests the member that its own result fills, so the function can return at any point
// and continue there on the next call.
void AssetDownloadWork::next() {
  // A load on its way comes back here when it ends.
  while (!waiting_ && mayContinue()) {
    if (!content_) {
      waiting_ = true;
      std::weak_ptr<AssetDownloadWork> weak = weak_from_this();
      auto queue = queue_;
      asset_->loadContent(
          [weak, queue](std::optional<AVURLAsset::Content> content, std::optional<Error> error) {
            queue->async([weak, content = std::move(content), error = std::move(error)] {
              if (auto self = weak.lock()) self->onContent(content, error);
            });
          });
      return;
    }
    if (!variantText_) {
      if (content_->mediaText) {
        variantText_ = content_->mediaText;
        continue;
      }
      waiting_ = true;
      load(*content_->variantURL, std::nullopt, &AssetDownloadWork::onVariant, 0);
      return;
    }
    // An empty package_ marks the planning as not done. preparePackage() appends to jobs_ and
    // playlists_, so it must not run twice; the steps below leave package_ empty only with an
    // error or with a task that is gone or ended, and none of these leads back here.
    if (package_.empty()) {
      std::filesystem::path package;
      if (auto error = preparePackage(package)) return finish(error);
      auto task = task_.lock();
      if (!task) return;
      URL location = URL::fileURLWithPath(package.string(), true);
      std::optional<Error> error;
      // The folder is made in one step with its announcement, with respect
      // to the task's end: a task that ends first gets no folder, and one
      // that ends after has told its delegate where its files are.
      bool goOn = report(
          [task, location](AVAssetDownloadDelegate& d, AVAssetDownloadURLSession& s) {
            d.willDownloadTo(s, task, location);
          },
          [&] {
            error = createFolder(package);
            if (error) return false;
            package_ = package;
            task->location_ = location;
            return true;
          });
      // The error comes first, because report() returns false for it too. The records are then
      // updated even if the task was suspended meanwhile, since the folder exists by now.
      if (error) return finish(error);
      if (!package_.empty()) task->recordsChanged();
      if (!goOn) return;
      continue;
    }
    if (selection_ == jobs_.size()) return finish(std::nullopt);
    const auto& job = jobs_[selection_];
    // Also true at once for a job left empty because earlier selections planned all its playlists.
    // Such a selection still gets its master playlist and its completion report.
    if (step_ == job.size()) {
      // Written before the report, so that a delegate told of the completion finds the selection's
      // playlists listed.
      if (auto error = writeMaster()) return finish(error);
      auto task = task_.lock();
      if (!task) return;
      AVMediaSelection selection = selections_[selection_];
      // Advanced before the report, which returns false on a suspension: the work then resumes
      // with the next selection and does not report this one twice.
      ++selection_;
      step_ = 0;
      selectionLoaded_ = CMTime::zero();
      if (!report([task, selection](AVAssetDownloadDelegate& d, AVAssetDownloadURLSession& s) {
            d.didCompleteForMediaSelection(s, task, selection);
          }))
        return;
      continue;
    }
    std::size_t index = job[step_];
    Playlist& p = playlists_[index];
    if (!p.text) {
      waiting_ = true;
      load(p.url, std::nullopt, &AssetDownloadWork::onPlaylist, index);
      return;
    }
    if (!p.parsed) {
      if (auto error = parse(p)) return finish(error);
      continue;
    }
    // False while pieces are missing; onPiece() calls next() again after each one.
    if (!loadPieces(p)) return;
    std::string local = localMediaPlaylist(*p.text, p.url, p.segmentNames, p.mapName);
    if (auto error = write(std::filesystem::path(p.folder) / kIndex, dataFromString(local), true))
      return finish(error);
    // Set only once all pieces and the index are on disk, because writeMaster() lists just the
    // playlists marked done.
    p.done = true;
    ++step_;
  }
}

void AssetDownloadWork::onContent(std::optional<AVURLAsset::Content> content,
                                  std::optional<Error> error) {
  waiting_ = false;
  if (hasEnded()) return;
  if (!content || !content->variantURL || !content->masterURL)
    return finish(error.value_or(unreadable("The playlist could not be loaded")));
  content_ = std::move(content);
  next();
}

void AssetDownloadWork::onVariant(std::size_t, std::optional<Data> data,
                                  std::optional<Error> error) {
  waiting_ = false;
  if (hasEnded()) return;
  if (!data) return finish(error.value_or(unreadable("The media playlist could not be loaded")));
  variantText_ = stringFromData(*data);
  next();
}

// Plans the jobs and chooses the package path without creating the folder, which next() does
// together with the announcement. The variant's total duration becomes the asset's duration.
std::optional<Error> AssetDownloadWork::preparePackage(std::filesystem::path& package) {
  auto variant = hls::parseMedia(*variantText_);
  if (!variant) return unreadable("The media playlist could not be read");
  duration_ = CMTimeMakeWithSeconds(variant->totalDuration, kTimescale);
  asset_->setDuration(duration_);

  // The playlists each selection adds, in order: the variant, then its audio
  // and legible renditions; a playlist already planned is not loaded again.
  auto plan = [&](const URL& url, std::optional<std::string> writtenURI) {
    // None means that the URL is already planned. For two selections that share a variant but
    // differ in audio, the jobs become {0, 1} and {2}: variant and first audio, then only the
    // second audio.
    for (std::size_t i = 0; i < playlists_.size(); ++i)
      if (playlists_[i].url == url) return std::optional<std::size_t>();
    Playlist p(url);
    // The URI exactly as the master playlist writes it, by which writeMaster() maps it to the
    // local copy. None marks the variant.
    p.writtenURI = std::move(writtenURI);
    p.folder = std::to_string(playlists_.size());
    playlists_.push_back(std::move(p));
    return std::optional<std::size_t>(playlists_.size() - 1);
  };
  for (const auto& selection : selections_) {
    std::vector<std::size_t> job;
    if (auto i = plan(*content_->variantURL, std::nullopt)) {
      // The variant's text was loaded earlier, so next() goes straight to parsing it.
      playlists_[*i].text = variantText_;
      job.push_back(*i);
    }
    for (const auto& group : {content_->audible, content_->legible}) {
      auto option = group ? selection.selectedMediaOption(group) : nullptr;
      // In HLS a rendition without a URI has no playlist of its own, so there is nothing more to
      // load for it.
      if (!option || !option->uri()) continue;
      auto url = URL::string(*option->uri(), *content_->masterURL);
      if (!url) return unreadable("A rendition URI is not a URL: " + *option->uri());
      if (auto i = plan(*url, option->uri())) job.push_back(*i);
    }
    jobs_.push_back(std::move(job));
  }

  auto home = Home::directory();
  if (home.empty())
    return Error(NSCocoaErrorDomain, NSFileWriteUnknownError, "No home directory for downloads");
  package = newPackagePath(home / "Library" / "Downloads", title_);
  return std::nullopt;
}

std::optional<Error> AssetDownloadWork::parse(Playlist& p) {
  auto media = hls::parseMedia(*p.text);
  if (!media) return unreadable("The media playlist could not be read: " + p.url.absoluteString());
  p.media = std::move(*media);
  // Fills segmentNames and segmentURLs in step with media.segments; the code after this uses one
  // index for all three.
  for (std::size_t i = 0; i < p.media.segments.size(); ++i) {
    auto url = URL::string(p.media.segments[i].uri, p.url);
    if (!url) return unreadable("A segment URI is not a URL: " + p.media.segments[i].uri);
    p.segmentNames.push_back(localFileName(*url, std::to_string(i)));
    p.segmentURLs.push_back(std::move(*url));
  }
  if (p.media.map) {
    auto url = URL::string(p.media.map->uri, p.url);
    if (!url) return unreadable("The map URI is not a URL: " + p.media.map->uri);
    p.mapName = localFileName(*url, "map");
    p.mapURL = std::move(url);
  }
  // One flag per piece, the map first if there is one. A map and three segments give four flags: 0
  // for the map, 1 to 3 for the segments.
  p.written.assign(p.firstSegmentPiece() + p.segmentURLs.size(), false);
  p.parsed = true;
  return createFolder(package_ / p.folder);
}

std::optional<Error> AssetDownloadWork::createFolder(const std::filesystem::path& folder) {
  ExitGate::Pass pass(ExitGate::fileWrites());
  if (!pass) return exitBegan();
  FileError e;
  if (!FileManager::defaultManager().createDirectory(folder, true, &e)) return fileWriteError(e);
  return std::nullopt;
}

void AssetDownloadWork::onPlaylist(std::size_t index, std::optional<Data> data,
                                   std::optional<Error> error) {
  waiting_ = false;
  if (hasEnded()) return;
  if (!data) return finish(error.value_or(unreadable("The media playlist could not be loaded")));
  playlists_[index].text = stringFromData(*data);
  next();
}

AssetDownloadWork::Playlist& AssetDownloadWork::current() {
  // Valid while pieces are in flight, because next() moves step_ and selection_ only after
  // loadPieces() has found none left.
  return playlists_[jobs_[selection_][step_]];
}

// Starts loads up to the session's limit, at least one, and returns true when the whole playlist
// is written and its segments are counted. With a limit of 3 and five pieces, 0 to 2 start at
// once, and piece 3 starts when any of them has been handled.
bool AssetDownloadWork::loadPieces(Playlist& p) {
  auto task = task_.lock();
  auto session = task ? task->session_.lock() : nullptr;
  std::size_t bound = session ? std::max<std::size_t>(1, session->maximumRequestsInFlight()) : 1;
  while (p.nextPiece < p.written.size() && inFlight_.size() < bound) {
    std::size_t piece = p.nextPiece++;
    std::size_t first = p.firstSegmentPiece();
    LoadCancel cancel =
        piece < first
            ? load(*p.mapURL, p.media.map->byteRange, &AssetDownloadWork::onPiece, piece)
            : load(p.segmentURLs[piece - first], p.media.segments[piece - first].byteRange,
                   &AssetDownloadWork::onPiece, piece);
    // The answer comes through this queue, so after the entry is made.
    inFlight_.push_back({piece, std::move(cancel)});
  }
  // The map has a condition of its own because nextSegment says nothing about it in a playlist
  // without segments.
  return inFlight_.empty() && p.nextSegment == p.segmentURLs.size() && (!p.mapURL || p.written[0]);
}

void AssetDownloadWork::onPiece(std::size_t piece, std::optional<Data> data,
                                std::optional<Error> error) {
  if (hasEnded()) return;
  // Frees the slot that loadPieces() fills again through next().
  std::erase_if(inFlight_, [piece](const InFlight& f) { return f.piece == piece; });
  Playlist& p = current();
  std::size_t first = p.firstSegmentPiece();
  if (!data)
    return finish(error.value_or(unreadable(piece < first ? "The map could not be loaded"
                                                          : "A segment could not be loaded")));
  const std::string& name = piece < first ? *p.mapName : p.segmentNames[piece - first];
  // A plain write is enough here: the index that names this file is written only after every piece
  // has succeeded.
  if (auto e = write(std::filesystem::path(p.folder) / name, *data)) return finish(e);
  p.written[piece] = true;
  if (!reportWritten(p)) return;
  next();
}

// Pieces may arrive in any order, but segments are reported in playlist order. If segments 1 and 2
// land before 0, nothing is reported until 0 is written, and then three reports follow.
bool AssetDownloadWork::reportWritten(Playlist& p) {
  std::size_t first = p.firstSegmentPiece();
  // Segments wait for the map as well; those already written are reported when it lands.
  if (first && !p.written[0]) return true;
  while (p.nextSegment < p.segmentURLs.size() && p.written[first + p.nextSegment]) {
    // A suspension parks the work but what is written is still reported.
    if (!reportSegment(p) && hasEnded()) return false;
  }
  return true;
}

bool AssetDownloadWork::reportSegment(Playlist& p) {
  // Counted before the fractions are computed, so that the last segment already makes its playlist
  // complete.
  p.loadedSeconds += p.media.segments[p.nextSegment].duration;
  ++p.nextSegment;

  // The selection's share: the mean of its playlists' loaded fractions, as
  // one range from the start; exactly the asset's range once all is loaded.
  const auto& job = jobs_[selection_];
  // Playlists not yet parsed add nothing to the sum but still count in the divisor. With a 60 s
  // variant half loaded and its audio not yet parsed, the sum is 0.5, and 0.5 / 2 * 60 gives 15 s.
  double sum = 0;
  bool all = true;
  for (std::size_t i : job) {
    const Playlist& q = playlists_[i];
    bool complete = q.parsed && q.nextSegment == q.segmentURLs.size();
    all = all && complete;
    if (!q.parsed) continue;
    // Summed durations can overshoot the total by rounding, hence the cap. A playlist of zero
    // duration counts as nothing until it is complete.
    sum += q.media.totalDuration > 0 ? std::min(q.loadedSeconds / q.media.totalDuration, 1.0)
                                     : (complete ? 1.0 : 0.0);
  }
  CMTime loaded =
      all ? duration_
          : CMTimeMakeWithSeconds(sum / static_cast<double>(job.size()) * duration_.seconds(),
                                  kTimescale);
  CMTimeRange range = CMTimeRange::fromStartToEnd(selectionLoaded_, loaded);
  // The total never shrinks, and the next report's range starts here: after 15 s, a report that
  // reaches 20 s carries the range from 15 to 20.
  selectionLoaded_ = max(selectionLoaded_, loaded);
  std::vector<CMTimeRange> total{CMTimeRange(CMTime::zero(), selectionLoaded_)};
  CMTimeRange expected(CMTime::zero(), duration_);
  AVMediaSelection selection = selections_[selection_];
  auto task = task_.lock();
  if (!task) return false;
  return report([task, range, total, expected, selection](AVAssetDownloadDelegate& d,
                                                          AVAssetDownloadURLSession& s) {
    d.didLoadTimeRange(s, task, range, total, expected, selection);
  });
}

std::optional<Error> AssetDownloadWork::write(const std::filesystem::path& relative,
                                              const Data& bytes, bool atomically) {
  // The pass is held until the write is over. A refused one becomes an error that the callers hand
  // to finish(), which ends the download.
  ExitGate::Pass pass(ExitGate::fileWrites());
  if (!pass) return exitBegan();
  auto& files = FileManager::defaultManager();
  FileError e;
  bool ok = atomically ? files.writeAtomically(package_ / relative, bytes, &e)
                       : files.write(package_ / relative, bytes, &e);
  if (!ok) return fileWriteError(e);
  return std::nullopt;
}

// Written anew after each selection from all playlists done so far, so it grows with the package.
// After the first selection it may map the variant to 0/index.m3u8 and one audio to 1/index.m3u8;
// the second then adds 2/index.m3u8. The paths are relative to the package folder.
std::optional<Error> AssetDownloadWork::writeMaster() {
  std::map<std::string, std::string> renditions;
  std::string variantPath;
  for (const auto& p : playlists_) {
    if (!p.done) continue;
    std::string local = p.folder + "/" + kIndex;
    if (p.writtenURI)
      renditions[*p.writtenURI] = local;
    else
      variantPath = local;
  }
  std::string text = localMasterPlaylist(content_->masterText, renditions, variantPath);
  // Replaced atomically, since an earlier selection may already be in use through the previous
  // version.
  return write(kMaster, dataFromString(text), true);
}

}  // namespace platform::avinternal
