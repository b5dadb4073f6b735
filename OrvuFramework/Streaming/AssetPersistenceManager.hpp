#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OrvuFramework/Core/HostDelivery.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "Platform/AVFoundation/AVAssetDownloadDelegate.hpp"
#include "Platform/Foundation/URL.hpp"

namespace platform {
class AVAggregateAssetDownloadTask;
class AVAssetDownloadURLSession;
class AVURLAsset;
}  // namespace platform

namespace orvu {

class OrvuError;

// The download manager: downloads HLS streams for offline viewing with the
// platform's background download session ("AAPL-Identifier"), one aggregate
// task per asset, each through a resource loader of its own. It pauses,
// resumes, cancels and deletes downloads, answers a video's download state,
// and turns a video's bookmark (in the standard defaults, under the video id)
// back into a URL asset for offline playback. Completed downloads leave the
// bookmark and a poster in Documents/Posters/<videoId>.jpeg.
//
// Tasks of an earlier run are not tracked: at creation each one is cancelled
// (its events find no asset) and its package removed; packages no bookmark
// refers to and temporary files of interrupted writes go too. Files are only
// removed inside the downloads folder (DownloadLeftovers).
//
// A download that cannot start or that ends in an error (not the host's own
// cancel) is announced as failed: "AssetDownloadFailedNotification" and the
// state "not downloaded". "downloaded" (for each completed media selection
// and at the end) is only announced once the package's bookmark is stored,
// so a host can play the copy on that notice while the task still fetches
// the other selections. That notice also resumes the task: a pause that met
// the selection's end is overtaken by it (a host's pause and resume are
// refused from "downloaded" on), so the task still ends; only the suspend at
// termination stays. The package of a download that is cancelled or
// fails, or whose bookmark cannot be stored, is removed, with a bookmark
// that leads to it (the bookmark first). A stored copy that a delete or a
// cancelled download takes away loses its bookmark first, then its place in
// one rename, then its files (DownloadLeftovers::removeBookmarkedItem): a
// process killed at any moment leaves the copy whole and downloaded, or not
// downloaded, with leftovers that the next start removes. A delete first
// forgets and ends the task that still downloads into the copy, or whose end
// has not been reported yet.
//
// A pause that comes before the download's task exists (while its key is
// on its way) holds: "paused" is announced at once and the task, once made,
// stays suspended; a resume before then lifts it. A cancel at any moment
// leaves the video not downloaded with nothing of its copy: a task that runs,
// or whose end is still on its way, ends as cancelled whatever it ended with;
// after the end the copy goes as with a delete.
//
// A video id becomes a file name or defaults key only as one plain file-name
// component; other ids are refused (no download, no local asset).
//
// Each download runs for one attempt of its video (AttemptRegistry): a
// cancel ends the attempt, and a task that a start is still making for an
// ended attempt is cancelled unannounced; a task's failures are its attempt's.
//
// Threading: the session's callbacks run on the main operation queue (limited
// to one operation); the host's calls come from any thread (a pause or a
// cancel that finds no task in the map is held, and the task's start takes it
// when it puts the task there). A host's call, the task's start and events
// and a failure's report each run whole under the event gate, so none meets
// another half done; the host hears what each announced after the gate is
// let go, on the same thread, so a host's call never waits for a host's
// observer. An announcement made before a cancel may therefore still reach
// the host after the cancel returned; none made after it does. One mutex
// guards the maps and the lists beside them; it is never held while tasks are
// driven or notifications posted. Posts go to the private notification
// centre on the caller's thread.
class AssetPersistenceManager : public platform::AVAssetDownloadDelegate,
                                public std::enable_shared_from_this<AssetPersistenceManager> {
 public:
  using Task = platform::AVAggregateAssetDownloadTask;
  using TaskMap = std::map<std::shared_ptr<Task>, std::shared_ptr<OrvuAsset>>;

  static constexpr const char* kSessionIdentifier = "AAPL-Identifier";
  static constexpr const char* kPostersDirectory = "Posters";

  // Created on first use, never destroyed.
  static std::shared_ptr<AssetPersistenceManager> shared();

  std::shared_ptr<platform::AVAssetDownloadURLSession> assetDownloadURLSession() const {
    return assetDownloadURLSession_;
  }
  // Copies: the tasks this process started, with their assets, and the
  // download location announced for each.
  TaskMap activeDownloadsMap() const;
  std::map<std::shared_ptr<Task>, platform::URL> willDownloadToUrlMap() const;

  // Makes the download of the video's running start; nothing when none runs.
  void downloadStream(const std::shared_ptr<OrvuAsset>& forAsset);
  // Entered while a host's download call, the task's start or one of its
  // events, or a failure's report changes a download and decides what to
  // announce: each is whole with respect to the others, whatever thread it
  // runs on. Recursive: a failure's report cancels. What is announced inside
  // reaches the host's observers once the section is left, with no lock held
  // (HostDelivery), so an observer may wait for a host thread's call.
  class EventSection {
   public:
    explicit EventSection(std::recursive_mutex& gate) : lock_(gate) {}

   private:
    HostDelivery::Hold hold_;  // ends after the lock
    std::lock_guard<std::recursive_mutex> lock_;
  };
  [[nodiscard]] EventSection enterEventGate() { return EventSection(eventGate_); }
  // A host's pause and resume, through any object of the video: each acts
  // only when the state last announced for the video is "downloading" (for
  // a pause) or "paused" (for a resume), and answers whether it did.
  bool pauseDownloadIfRunning(const std::shared_ptr<OrvuAsset>& asset);
  bool resumeDownloadIfSuspended(const std::shared_ptr<OrvuAsset>& asset);
  // A start's "downloading".
  void announceStart(const std::string& videoId);
  // An offline play found no copy of the asset's video: unless the video's
  // download runs or is paused, or its copy has come since, the asset
  // becomes not downloaded and "not downloaded" is announced. Whether it was.
  bool settleMissingCopy(const std::shared_ptr<OrvuAsset>& asset);
  void cancelDownload(const std::shared_ptr<OrvuAsset>& forAsset);
  void deleteAsset(const std::shared_ptr<OrvuAsset>& asset);
  OrvuAsset::DownloadState downloadState(const std::shared_ptr<OrvuAsset>& forAsset);
  void suspendRunningDownloads();
  // The downloaded package of a video as a URL asset (opening at its master
  // playlist), for offline playback; none without a bookmark, when it does
  // not resolve or is stale, or for an unsafe video id.
  std::shared_ptr<platform::AVURLAsset> localAsset(const std::string& forVideoId);

  // Where posters of finished downloads go: <documents>/Posters.
  static std::filesystem::path postersDirectory();
  // " name1, name2": the selected option of each group of `asset`, in the
  // order of its characteristics; empty without asset.
  static std::string displayNames(const platform::AVMediaSelection& selection,
                                  const std::shared_ptr<platform::AVURLAsset>& asset);
  // The loaded share of the expected duration (the asset's duration when the
  // expected range is empty); 0 when not finite; not limited to 1.
  static double downloadedFraction(const std::vector<platform::CMTimeRange>& loaded,
                                   const platform::CMTimeRange& expected,
                                   std::optional<double> assetDuration);

  // The session's callbacks.
  void willDownloadTo(platform::AVAssetDownloadURLSession& session, std::shared_ptr<Task> task,
                      const platform::URL& location) override;
  void didLoadTimeRange(platform::AVAssetDownloadURLSession& session, std::shared_ptr<Task> task,
                        const platform::CMTimeRange& timeRange,
                        const std::vector<platform::CMTimeRange>& totalTimeRangesLoaded,
                        const platform::CMTimeRange& timeRangeExpectedToLoad,
                        const platform::AVMediaSelection& mediaSelection) override;
  void didCompleteForMediaSelection(platform::AVAssetDownloadURLSession& session,
                                    std::shared_ptr<Task> task,
                                    const platform::AVMediaSelection& mediaSelection) override;
  void didCompleteWithError(platform::AVAssetDownloadURLSession& session,
                            std::shared_ptr<Task> task,
                            const std::optional<platform::Error>& error) override;

  AssetPersistenceManager(const AssetPersistenceManager&) = delete;
  AssetPersistenceManager& operator=(const AssetPersistenceManager&) = delete;

 private:
  AssetPersistenceManager() = default;
  void start();
  void restore(const std::vector<std::shared_ptr<Task>>& tasks);
  std::shared_ptr<OrvuAsset> assetOf(const std::shared_ptr<Task>& task) const;
  std::shared_ptr<Task> taskOf(const std::shared_ptr<OrvuAsset>& asset) const;
  std::shared_ptr<Task> taskOfLocked(const OrvuAsset& asset) const;
  // With mutex_ held: forgets a pause held for the asset's task-to-be;
  // whether there was one.
  bool takeHeldPauseLocked(const OrvuAsset& asset);
  enum class CopyRemoval { noCopy, removed, failed };
  // Takes the video's stored copy away, bookmark first, with the tasks still
  // writing into it; a failure is logged and leaves the copy as it was.
  CopyRemoval removeStoredCopy(const std::string& videoId);
  void trace(std::string_view signature) const;
  // The bookmark of `location` stored under the video id; false when either
  // step failed.
  bool storeBookmark(const std::string& videoId, const platform::URL& location);
  // The download location announced for `task`, if any.
  std::optional<platform::URL> locationOf(const std::shared_ptr<Task>& task) const;
  // Takes the tasks downloading into `copy` out of both maps, with their assets.
  TaskMap forgetTasksWritingTo(const platform::URL& copy);
  // Removes the package of a task that did not complete, with the bookmark
  // when it leads there (stored when a selection completed), bookmark first:
  // a kill leaves a package that the next start removes. The copy of an
  // earlier download stays.
  void removeTaskPackage(const std::string& videoId, const platform::URL& location);
  void fetchPoster(const std::shared_ptr<OrvuAsset>& asset);

  std::shared_ptr<platform::AVAssetDownloadURLSession> assetDownloadURLSession_;
  // Set by suspendRunningDownloads(): no completed selection resumes its task.
  std::atomic<bool> terminating_{false};
  // See enterEventGate(); taken before mutex_.
  std::recursive_mutex eventGate_;
  mutable std::mutex mutex_;  // guards the two maps and the two lists below
  TaskMap activeDownloadsMap_;
  std::map<std::shared_ptr<Task>, platform::URL> willDownloadToUrlMap_;
  // Assets paused before their task was made: the task starts suspended.
  std::vector<std::shared_ptr<OrvuAsset>> pausedBeforeTask_;
  // The attempt each task of activeDownloadsMap_ downloads for: its failures
  // are that attempt's.
  std::map<std::shared_ptr<Task>, AttemptTag> taskAttempts_;
  // Tasks the host cancelled, until their end is reported.
  std::set<std::shared_ptr<Task>> cancelledTasks_;
};

}  // namespace orvu
