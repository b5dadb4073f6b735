#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"

#include <algorithm>
#include <cmath>

#include "OrvuFramework/Core/AnswerLimits.hpp"
#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/AttemptRegistry.hpp"
#include "OrvuFramework/Core/ErrorReporter.hpp"
#include "OrvuFramework/Core/ErrorText.hpp"
#include "OrvuFramework/Core/LoadSession.hpp"
#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Core/TraceLine.hpp"
#include "OrvuFramework/Streaming/AssetDownloadNotifications.hpp"
#include "OrvuFramework/Streaming/AssetDownloadPosts.hpp"
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "OrvuFramework/Streaming/DownloadLeftovers.hpp"
#include "Platform/AVFoundation/AVAggregateAssetDownloadTask.hpp"
#include "Platform/AVFoundation/AVAssetDownloadURLSession.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchSemaphore.hpp"
#include "Platform/Dispatch/OperationQueue.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

namespace orvu {
namespace {

using platform::AVMediaCharacteristic;
using State = OrvuAsset::DownloadState;
using TaskState = platform::AVAggregateAssetDownloadTask::State;

constexpr const char* kTypeName = "AssetPersistenceManager";
constexpr const char* kLoaderQueueLabel = "orvu.assetDownloadResourceLoaderQueue";

// A video id is used as a defaults key and a file name: only as one plain
// component. Assets are built only with such ids; plain ids come from hosts.
bool isSafeVideoId(const std::string& videoId) {
  return OrvuAssetBuilder::isAcceptableVideoId(videoId);
}

platform::UserInfo idsOf(const std::string& videoId) {
  return {{AssetIdKey, videoId}, {std::string(OrvuAsset::Keys::videoId), videoId}};
}

void deactivateQualities(const OrvuAsset& asset) {
  for (const auto& quality : asset.videoQualities()) quality->setActive(false);
}

// The options of the legible group that get a selection of their own.
bool isDownloadedCaption(const platform::AVMediaSelectionOption& option) {
  if (option.hasMediaCharacteristic(AVMediaCharacteristic::containsOnlyForcedSubtitles))
    return false;
  return option.hasMediaCharacteristic(
             AVMediaCharacteristic::transcribesSpokenDialogForAccessibility) ||
         option.hasMediaCharacteristic(AVMediaCharacteristic::describesVideoForAccessibility) ||
         option.mediaType() == platform::AVMediaType::subtitle ||
         option.mediaType() == platform::AVMediaType::closedCaption;
}

std::vector<platform::AVMediaSelection> selectionsToDownload(platform::AVURLAsset& urlAsset) {
  auto preferred = urlAsset.preferredMediaSelection();
  std::vector<platform::AVMediaSelection> selections{preferred};
  auto legible = urlAsset.mediaSelectionGroup(AVMediaCharacteristic::legible);
  if (!legible) return selections;
  for (const auto& option : legible->options()) {
    if (!isDownloadedCaption(*option)) continue;
    if (preferred.selectedMediaOption(legible) == option) continue;
    auto selection = preferred.mutableCopy();
    selection.select(option, legible);
    selections.push_back(platform::AVMediaSelection(selection));
  }
  return selections;
}

// The state last announced for the asset's video. An older object of the
// video reads it through the registered one: its own state stays where it was.
State videoDownloadState(const std::shared_ptr<OrvuAsset>& asset) {
  return AssetListManager::shared()->following(asset)->downloadState();
}

bool isCancellation(const platform::Error& error) {
  return error.domain == platform::NSURLErrorDomain && error.code == platform::NSURLErrorCancelled;
}

}  // namespace

std::shared_ptr<AssetPersistenceManager> AssetPersistenceManager::shared() {
  static auto* instance = new platform::PerLaunch<std::shared_ptr<AssetPersistenceManager>>([] {
    auto manager = std::shared_ptr<AssetPersistenceManager>(new AssetPersistenceManager());
    manager->start();
    return manager;
  });
  return instance->get();
}

void AssetPersistenceManager::start() {
  DownloadLeftovers::sweepFiles();
  auto delegateQueue = platform::OperationQueue::main();
  delegateQueue->setMaxConcurrentOperationCount(1);
  assetDownloadURLSession_ = platform::AVAssetDownloadURLSession::make(
      kSessionIdentifier, weak_from_this(), delegateQueue);
  std::weak_ptr<AssetPersistenceManager> weak = weak_from_this();
  assetDownloadURLSession_->getAllTasks([weak](std::vector<std::shared_ptr<Task>> tasks) {
    if (auto self = weak.lock()) self->restore(tasks);
  });
}

void AssetPersistenceManager::restore(const std::vector<std::shared_ptr<Task>>& tasks) {
  // Tasks of an earlier run: none is tracked again and nothing is announced.
  for (const auto& task : tasks) {
    std::string description = task->taskDescription().value_or("");
    switch (task->state()) {
      case TaskState::running:
        debugLog("running Task for videoId == " + description);
        break;
      case TaskState::suspended:
        debugLog("Suspended Task for videoId == " + description);
        task->cancel();
        break;
      case TaskState::canceling:
        debugLog("canceling Task for videoId == " + description);
        break;
      case TaskState::completed:
        debugLog("completed Task for videoId == " + description);
        break;
      default:
        debugLog("Unknown Task for videoId == " + description);
        break;
    }
  }
  // Left running or cancelling, they would never end: nothing tracks them.
  DownloadLeftovers::endUnclaimedTasks(
      tasks, [this](const std::shared_ptr<Task>& task) { return assetOf(task) != nullptr; });
}

AssetPersistenceManager::TaskMap AssetPersistenceManager::activeDownloadsMap() const {
  std::lock_guard lock(mutex_);
  return activeDownloadsMap_;
}

std::map<std::shared_ptr<AssetPersistenceManager::Task>, platform::URL>
AssetPersistenceManager::willDownloadToUrlMap() const {
  std::lock_guard lock(mutex_);
  return willDownloadToUrlMap_;
}

std::shared_ptr<OrvuAsset> AssetPersistenceManager::assetOf(
    const std::shared_ptr<Task>& task) const {
  std::lock_guard lock(mutex_);
  auto found = activeDownloadsMap_.find(task);
  return found == activeDownloadsMap_.end() ? nullptr : found->second;
}

std::shared_ptr<AssetPersistenceManager::Task> AssetPersistenceManager::taskOf(
    const std::shared_ptr<OrvuAsset>& asset) const {
  if (!asset) return nullptr;
  std::lock_guard lock(mutex_);
  return taskOfLocked(*asset);
}

std::shared_ptr<AssetPersistenceManager::Task> AssetPersistenceManager::taskOfLocked(
    const OrvuAsset& asset) const {
  for (const auto& [task, owner] : activeDownloadsMap_)
    if (*owner == asset) return task;
  return nullptr;
}

bool AssetPersistenceManager::takeHeldPauseLocked(const OrvuAsset& asset) {
  return std::erase_if(pausedBeforeTask_,
                       [&asset](const auto& paused) { return *paused == asset; }) > 0;
}

void AssetPersistenceManager::trace(std::string_view signature) const {
  log(traceLine(signature, kTypeName), Lumeno::LogLevel::info);
}

void AssetPersistenceManager::downloadStream(const std::shared_ptr<OrvuAsset>& forAsset) {
  trace("downloadStream(for:)");
  if (!forAsset) return;
  const auto& asset = forAsset;
  const std::string videoId = asset->videoId();
  // The start this stream serves: the video's latest. None runs after a
  // cancel, which forgets the stream's start too.
  const AttemptTag attempt = asset->runningAttempt(Attempt::download);
  auto& attempts = AttemptRegistry::shared();
  if (!attempts.isRunning(attempt, videoId)) {
    debugLog("No download of video Id " + videoId + " runs: its stream does not start");
    return;
  }
  // Every way of not starting tells the host, which already reads "downloading".
  auto cannotStart = [&](std::string_view why) {
    log("cannot download video Id " + videoId + ": " + std::string(why), Lumeno::LogLevel::error);
    reportError(OrvuError(OrvuErrorDefined::assetNotLoaded), asset, attempt);
  };
  if (!isSafeVideoId(videoId)) return cannotStart("the video id is not a plain file name");
  auto manifest = asset->manifestUrl();
  auto schemeEnd = manifest ? manifest->find(':') : std::string::npos;
  if (schemeEnd == std::string::npos) return cannotStart("no manifest URL with a scheme");
  auto downloadUrl = platform::URL::string(std::string(AssetResourceLoaderDelegate::mainScheme) +
                                           manifest->substr(schemeEnd));
  if (!downloadUrl) return cannotStart("the manifest URL is not a URL");

  auto urlAsset = platform::AVURLAsset::make(*downloadUrl);
  auto loaderQueue = platform::DispatchQueue::make(kLoaderQueueLabel);
  asset->setAssetResourceLoaderDelegateForDownload(nullptr);
  auto loader = std::make_shared<AssetResourceLoaderDelegate>(attempt);
  asset->setAssetResourceLoaderDelegateForDownload(loader);
  if (platform::ProcessInfo::isOperatingSystemAtLeast({18, 0, 0}))
    urlAsset->resourceLoader()->setSendsCommonMediaClientDataAsHTTPHeaders(true);
  urlAsset->resourceLoader()->setDelegate(loader, loaderQueue);
  loader->setAsset(asset);
  for (const auto& quality : asset->videoQualities()) {
    if (quality->activeForDownload()) {
      loader->setActiveVideoQuality(quality);
      break;
    }
  }

  auto selections = selectionsToDownload(*urlAsset);
  auto task = assetDownloadURLSession_->aggregateAssetDownloadTask(urlAsset, selections, videoId,
                                                                   std::nullopt, std::nullopt);
  if (!task) return cannotStart("the download session made no task");
  task->setTaskDescription(videoId);
  asset->setPercentDownload(0);
  // The host paused while the key was on its way and heard "paused" then:
  // the task stays suspended until its resume. A pause or a cancel from
  // another thread may come until the task is in the map; it is taken there.
  // A cancel ends the attempt first, so the task ends unannounced; under the
  // event gate, a cancel comes before the task is taken into the map or after
  // its "downloading" is announced.
  auto section = enterEventGate();
  bool paused = false;
  bool cancelled = false;
  {
    std::lock_guard lock(mutex_);
    cancelled = !attempts.isRunning(attempt, videoId);
    if (!cancelled) paused = takeHeldPauseLocked(*asset);
    if (paused) {
      activeDownloadsMap_[task] = asset;
      taskAttempts_[task] = attempt;
    }
  }
  if (!cancelled && !paused) {
    log("resuming the download task " + asset->title().value_or(""), Lumeno::LogLevel::info);
    task->resume();
    std::lock_guard lock(mutex_);
    activeDownloadsMap_[task] = asset;
    taskAttempts_[task] = attempt;
    // Started: its end, as a cancelled task's, takes what it wrote away.
    cancelled = !attempts.isRunning(attempt, videoId);
    if (cancelled) {
      cancelledTasks_.insert(task);
    } else {
      paused = takeHeldPauseLocked(*asset);
    }
  }
  if (cancelled) {
    task->cancel();
    debugLog("the download of video Id " + videoId + " was cancelled before its task ran");
    return;
  }
  if (paused) {
    task->suspend();
    log("the download task of " + videoId + " stays paused", Lumeno::LogLevel::info);
    return;
  }
  postDownloadStateChanged(videoId, State::downloading, displayNames(selections.front(), urlAsset));
}

bool AssetPersistenceManager::pauseDownloadIfRunning(const std::shared_ptr<OrvuAsset>& asset) {
  if (!asset) return false;
  auto section = enterEventGate();
  // Judged in one step with the download's events: a pause never follows
  // its first "downloaded".
  if (videoDownloadState(asset) != State::downloading) return false;
  trace("pauseDownloadIfRunning(_:)");
  std::shared_ptr<Task> task;
  {
    std::lock_guard lock(mutex_);
    task = taskOfLocked(*asset);
    if (!task) {
      // Begun, but its key is still on its way: the pause holds for the task.
      if (std::any_of(pausedBeforeTask_.begin(), pausedBeforeTask_.end(),
                      [&asset](const auto& paused) { return *paused == *asset; }))
        return true;
      pausedBeforeTask_.push_back(asset);
    }
  }
  if (task) {
    if (task->state() != TaskState::running) return true;
    task->suspend();
  }
  postDownloadStateChanged(asset->videoId(), State::paused);
  return true;
}

bool AssetPersistenceManager::resumeDownloadIfSuspended(const std::shared_ptr<OrvuAsset>& asset) {
  if (!asset) return false;
  auto section = enterEventGate();
  if (videoDownloadState(asset) != State::paused) return false;
  trace("resumeDownloadIfSuspended(_:)");
  std::shared_ptr<Task> task;
  bool pausedBeforeTask = false;
  {
    std::lock_guard lock(mutex_);
    task = taskOfLocked(*asset);
    if (!task) pausedBeforeTask = takeHeldPauseLocked(*asset);
  }
  if (!pausedBeforeTask) {
    if (!task || task->state() != TaskState::suspended) return true;
    task->resume();
  }
  postDownloadStateChanged(asset->videoId(), State::downloading);
  return true;
}

void AssetPersistenceManager::announceStart(const std::string& videoId) {
  auto section = enterEventGate();
  postDownloadStateChanged(videoId, State::downloading);
}

bool AssetPersistenceManager::settleMissingCopy(const std::shared_ptr<OrvuAsset>& asset) {
  if (!asset) return false;
  // In one step with a start's "downloading" and the download's events: a
  // download begun meanwhile is not announced "not downloaded".
  auto section = enterEventGate();
  const auto state = videoDownloadState(asset);
  if (state == State::downloading || state == State::paused) return false;
  // Its first "downloaded" came after the caller looked: the copy is there.
  if (localAsset(asset->videoId())) return false;
  asset->setDownloadState(State::notDownloaded);
  asset->setPercentDownload(0);
  postDownloadStateChanged(asset->videoId(), State::notDownloaded);
  return true;
}

void AssetPersistenceManager::cancelDownload(const std::shared_ptr<OrvuAsset>& forAsset) {
  trace("cancelDownload(for:)");
  if (!forAsset) return;
  // Whole with respect to the download's events: each comes before the
  // cancel or finds it, whatever thread the host calls from.
  auto section = enterEventGate();
  std::shared_ptr<Task> task;
  {
    std::lock_guard lock(mutex_);
    // Nothing of this download is heard from now on: not its failures, and
    // not a task that its start is still making.
    AttemptRegistry::shared().endDownload(forAsset->videoId());
    takeHeldPauseLocked(*forAsset);
    task = taskOfLocked(*forAsset);
    // Its end may already be on its way: whatever it reports, it ends as
    // cancelled.
    if (task) cancelledTasks_.insert(task);
  }
  if (task) {
    task->cancel();
  } else if (removeStoredCopy(forAsset->videoId()) == CopyRemoval::failed) {
    // The copy stays whole, and so does its state, as after a failed delete.
    return;
  }
  forAsset->setDownloadState(State::notDownloaded);
  forAsset->setPercentDownload(0);
  postDownloadStateChanged(forAsset->videoId(), State::notDownloaded);
}

void AssetPersistenceManager::deleteAsset(const std::shared_ptr<OrvuAsset>& asset) {
  trace("deleteAsset(_:)");
  if (!asset) return;
  auto section = enterEventGate();
  const auto removal = removeStoredCopy(asset->videoId());
  // Said, not dropped: before the first "downloaded" there is nothing to
  // delete, and a running download goes on (a cancel ends it).
  if (removal == CopyRemoval::noCopy)
    log("this asset has no downloaded copy to delete", Lumeno::LogLevel::warning);
  if (removal != CopyRemoval::removed) return;
  asset->setPercentDownload(0);
  postDownloadStateChanged(asset->videoId(), State::notDownloaded);
}

AssetPersistenceManager::CopyRemoval AssetPersistenceManager::removeStoredCopy(
    const std::string& videoId) {
  auto local = localAsset(videoId);
  if (!local) return CopyRemoval::noCopy;
  // A task still fetching other selections into this copy would write it
  // again, or fail, and one whose end is still on its way would announce it
  // again: the removal forgets and ends them, so their events find no asset.
  for (const auto& [task, owner] : forgetTasksWritingTo(local->url())) {
    task->cancel();
    deactivateQualities(*owner);
  }
  platform::FileError error;
  if (!DownloadLeftovers::removeBookmarkedItem(videoId, local->url().path(), &error)) {
    log("An error occurred deleting the file: " + debugForm(error), Lumeno::LogLevel::error);
    return CopyRemoval::failed;
  }
  return CopyRemoval::removed;
}

OrvuAsset::DownloadState AssetPersistenceManager::downloadState(
    const std::shared_ptr<OrvuAsset>& forAsset) {
  trace("downloadState(for:)");
  if (!forAsset) return State::notDownloaded;
  if (auto local = localAsset(forAsset->videoId());
      local && platform::FileManager::defaultManager().fileExists(local->url().path()))
    return State::downloaded;
  for (const auto& [task, asset] : activeDownloadsMap()) {
    if (asset->videoId() != forAsset->videoId()) continue;
    auto state = task->state();
    if (state == TaskState::suspended) return State::paused;
    if (state == TaskState::running) return State::downloading;
  }
  return State::notDownloaded;
}

void AssetPersistenceManager::suspendRunningDownloads() {
  terminating_ = true;
  for (const auto& [task, asset] : activeDownloadsMap()) {
    if (task->state() != TaskState::running) continue;
    LogOutput::writeLine("Suspending Task for videoId == " + task->taskDescription().value_or(""));
    task->suspend();
  }
}

std::shared_ptr<platform::AVURLAsset> AssetPersistenceManager::localAsset(
    const std::string& forVideoId) {
  if (!isSafeVideoId(forVideoId)) return nullptr;
  auto bookmark = platform::UserDefaults::standard()->data(forVideoId);
  if (!bookmark) return nullptr;
  bool isStale = false;
  platform::Error error;
  auto url = platform::URL::resolvingBookmarkData(*bookmark, isStale, &error);
  if (!url) {
    log("Failed to create URL from bookmark with error: " + debugForm(error),
        Lumeno::LogLevel::error);
    return nullptr;
  }
  if (isStale) {
    log("Bookmark data is stale!", Lumeno::LogLevel::error);
    return nullptr;
  }
  return platform::AVURLAsset::make(*url);
}

std::filesystem::path AssetPersistenceManager::postersDirectory() {
  return platform::Home::documents() / kPostersDirectory;
}

std::string AssetPersistenceManager::displayNames(
    const platform::AVMediaSelection& selection,
    const std::shared_ptr<platform::AVURLAsset>& asset) {
  std::string names;
  if (!asset) return names;
  for (auto characteristic : asset->availableMediaCharacteristicsWithMediaSelectionOptions()) {
    auto group = asset->mediaSelectionGroup(characteristic);
    if (!group) continue;
    auto option = selection.selectedMediaOption(group);
    if (!option) continue;
    names += names.empty() ? " " : ", ";
    names += option->displayName();
  }
  return names;
}

double AssetPersistenceManager::downloadedFraction(const std::vector<platform::CMTimeRange>& loaded,
                                                   const platform::CMTimeRange& expected,
                                                   std::optional<double> assetDuration) {
  double expectedSeconds = expected.duration.seconds();
  if ((expectedSeconds == 0 || std::isnan(expectedSeconds)) && assetDuration)
    expectedSeconds = *assetDuration;
  double fraction = 0;
  for (const auto& range : loaded) fraction += range.duration.seconds() / expectedSeconds;
  return std::isfinite(fraction) ? fraction : 0;
}

void AssetPersistenceManager::willDownloadTo(platform::AVAssetDownloadURLSession&,
                                             std::shared_ptr<Task> task,
                                             const platform::URL& location) {
  std::lock_guard lock(mutex_);
  willDownloadToUrlMap_.insert_or_assign(task, location);
}

void AssetPersistenceManager::didLoadTimeRange(
    platform::AVAssetDownloadURLSession&, std::shared_ptr<Task> task, const platform::CMTimeRange&,
    const std::vector<platform::CMTimeRange>& totalTimeRangesLoaded,
    const platform::CMTimeRange& timeRangeExpectedToLoad, const platform::AVMediaSelection&) {
  auto asset = assetOf(task);
  if (!asset) return;
  auto section = enterEventGate();
  {
    std::lock_guard lock(mutex_);
    if (cancelledTasks_.count(task)) return;
  }
  auto info = idsOf(asset->videoId());
  info[std::string(OrvuAsset::Keys::percentDownloaded)] =
      downloadedFraction(totalTimeRangesLoaded, timeRangeExpectedToLoad, asset->duration());
  sdkNotificationCenter()->post(AssetDownloadProgressNotification, nullptr, std::move(info));
}

void AssetPersistenceManager::didCompleteForMediaSelection(
    platform::AVAssetDownloadURLSession&, std::shared_ptr<Task> task,
    const platform::AVMediaSelection& mediaSelection) {
  LogOutput::writeLine(std::string(kTypeName) + "." +
                       "urlSession(_:aggregateAssetDownloadTask:didCompleteFor:)");
  auto asset = assetOf(task);
  if (!asset) return;
  const std::string videoId = asset->videoId();
  task->setTaskDescription(videoId);
  deactivateQualities(*asset);
  auto section = enterEventGate();
  // Cancelled while this selection's end was on its way: the host already
  // reads "not downloaded", and the task's end takes the package away.
  {
    std::lock_guard lock(mutex_);
    if (cancelledTasks_.count(task)) return;
  }
  // A host may play the copy as soon as it reads "downloaded", and the
  // package can be played from this selection on: its bookmark comes first.
  // Without one nothing is announced; the task's end reports the failure.
  auto location = locationOf(task);
  if (!location || !storeBookmark(videoId, *location)) return;
  // A pause that met this selection's end is overtaken by its "downloaded",
  // after which the host can neither pause nor resume: left suspended, the
  // task would never end. The suspend at termination stays.
  if (!terminating_) task->resume();
  postDownloadStateChanged(videoId, State::downloaded,
                           displayNames(mediaSelection, task->urlAsset()));
}

AssetPersistenceManager::TaskMap AssetPersistenceManager::forgetTasksWritingTo(
    const platform::URL& copy) {
  TaskMap forgotten;
  std::lock_guard lock(mutex_);
  for (auto it = willDownloadToUrlMap_.begin(); it != willDownloadToUrlMap_.end();) {
    auto owner = activeDownloadsMap_.find(it->first);
    if (it->second.path() != copy.path() || owner == activeDownloadsMap_.end()) {
      ++it;
      continue;
    }
    cancelledTasks_.erase(it->first);
    taskAttempts_.erase(it->first);
    forgotten.insert(activeDownloadsMap_.extract(owner));
    it = willDownloadToUrlMap_.erase(it);
  }
  return forgotten;
}

std::optional<platform::URL> AssetPersistenceManager::locationOf(
    const std::shared_ptr<Task>& task) const {
  std::lock_guard lock(mutex_);
  auto found = willDownloadToUrlMap_.find(task);
  if (found == willDownloadToUrlMap_.end()) return std::nullopt;
  return found->second;
}

bool AssetPersistenceManager::storeBookmark(const std::string& videoId,
                                            const platform::URL& location) {
  auto bookmark = location.bookmarkData();
  if (!bookmark) return false;
  return platform::UserDefaults::standard()->set(videoId, platform::PropertyValue(*bookmark));
}

void AssetPersistenceManager::removeTaskPackage(const std::string& videoId,
                                                const platform::URL& location) {
  if (auto stored = localAsset(videoId); stored && stored->url().path() == location.path())
    platform::UserDefaults::standard()->removeObject(videoId);
  if (platform::FileManager::defaultManager().fileExists(location.path()))
    DownloadLeftovers::removeDownloadedItem(location.path());
}

void AssetPersistenceManager::didCompleteWithError(platform::AVAssetDownloadURLSession&,
                                                   std::shared_ptr<Task> task,
                                                   const std::optional<platform::Error>& error) {
  auto section = enterEventGate();
  std::shared_ptr<OrvuAsset> asset;
  AttemptTag attempt{Attempt::download, 0};
  std::optional<platform::URL> location;
  bool cancelled = false;
  {
    std::lock_guard lock(mutex_);
    auto found = activeDownloadsMap_.find(task);
    if (found == activeDownloadsMap_.end()) return;
    // The host's cancel holds even when the task ended otherwise first.
    cancelled = cancelledTasks_.erase(task) > 0 || (error && isCancellation(*error));
    asset = std::move(found->second);
    activeDownloadsMap_.erase(found);
    if (auto tag = taskAttempts_.extract(task)) attempt = tag.mapped();
    auto place = willDownloadToUrlMap_.find(task);
    if (place != willDownloadToUrlMap_.end()) {
      location = std::move(place->second);
      willDownloadToUrlMap_.erase(place);
    }
  }
  const std::string videoId = asset->videoId();
  if (!location) {
    // Ended before it wrote anything: a failure still reaches the host; the
    // host's own cancel was announced when it was asked for.
    if (error && !cancelled) reportError(OrvuError(*error), asset, attempt);
    return;
  }

  std::optional<State> state;
  if (cancelled) {
    removeTaskPackage(videoId, *location);
    auto stored = localAsset(videoId);
    if (!stored) return;
    platform::FileError removal;
    if (!DownloadLeftovers::removeBookmarkedItem(videoId, stored->url().path(), &removal)) {
      log("An error occured trying to delete the contents on disk for " + videoId + ": " +
              debugForm(removal),
          Lumeno::LogLevel::error);
      reportError(OrvuError(platform::Error(platform::NSCocoaErrorDomain,
                                            platform::NSFileWriteUnknownError, removal.message)),
                  asset, attempt);
    }
    state = State::notDownloaded;
  } else if (!error) {
    if (!storeBookmark(videoId, *location)) {
      log("Failed to create bookmarkData for download URL.", Lumeno::LogLevel::error);
      // A package nobody can find again is only lost space; the host learns
      // the download failed instead of reading "downloaded".
      removeTaskPackage(videoId, *location);
      reportError(OrvuError(OrvuErrorDefined::fileNotFound), asset, attempt);
    } else {
      fetchPoster(asset);
      state = State::downloaded;
    }
  } else {
    log("Function: urlSession(_:task:didCompleteWithError:), file: " + std::string(kTypeName) +
            ", error: " + error->localizedDescription,
        Lumeno::LogLevel::error);
    removeTaskPackage(videoId, *location);
    reportError(OrvuError(*error), asset, attempt);
  }
  deactivateQualities(*asset);
  if (state) {
    postDownloadStateChanged(
        videoId, *state,
        state == State::downloaded ? std::optional<std::string>("") : std::nullopt);
  } else {
    // No state: it changes no asset and reaches no host.
    sdkNotificationCenter()->post(AssetDownloadStateChangedNotification, nullptr, idsOf(videoId));
  }
}

void AssetPersistenceManager::fetchPoster(const std::shared_ptr<OrvuAsset>& asset) {
  auto posters = asset->posters();
  if (!posters || posters->empty()) return;
  auto url = platform::URL::string(posters->front());
  if (!url || url->scheme().empty()) return;
  std::string videoId = asset->videoId();
  platform::DispatchQueue::global()->async([url = *url, videoId] {
    auto done = std::make_shared<platform::DispatchSemaphore>(0);
    auto bytes = std::make_shared<std::optional<platform::Data>>();
    auto session = LoadSession::shared();
    platform::URLRequest request(url, platform::URLRequest::CachePolicy::useProtocolCachePolicy,
                                 session->configuration().timeoutIntervalForRequest);
    request.maximumBodyLength = AnswerLimits::poster;
    auto load = session->dataTask(
        std::move(request), [done, bytes](std::optional<platform::Data> data,
                                          std::optional<platform::HTTPURLResponse> response,
                                          std::optional<platform::Error> error) {
          bool ok = data && !error && (!response || response->statusCode < 400);
          if (ok) *bytes = std::move(data);
          done->signal();
        });
    load->resume();
    done->wait();
    if (!*bytes) return;
    platform::DispatchQueue::main()->async([bytes, videoId] {
      auto& files = platform::FileManager::defaultManager();
      auto directory = postersDirectory();
      files.createDirectory(directory, true);
      files.writeAtomically(directory / (videoId + ".jpeg"), **bytes);
    });
  });
}

}  // namespace orvu
