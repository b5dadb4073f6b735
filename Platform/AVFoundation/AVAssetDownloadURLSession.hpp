#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AVFoundation/AVAggregateAssetDownloadTask.hpp"
#include "Platform/AVFoundation/AVAssetDownloadDelegate.hpp"
#include "Platform/Dispatch/OperationQueue.hpp"

namespace platform {

// A background session of asset downloads. Its tasks load an asset the way
// the player does (custom schemes through the asset's resource loader, http(s)
// through the URL session, file URLs from disk; no key requests) and write a
// package folder under <home>/Library/Downloads.
//
// The session keeps a record of its unfinished tasks in
// <home>/Library/AssetDownloadSessions/<identifier>.json, so that a new
// session object with the same identifier (the next run of the app) lists
// them. One live session object per identifier is expected; a second one
// stands for a later run and takes over the record file.
//
// The delegate is held weakly: a delegate that is gone receives nothing.
// Delegate callbacks and getAllTasks answers are added to the delegate queue
// as operations, in order (a queue limited to one operation runs them one at
// a time); without a queue the session makes a serial one.
//
// Threading: every member may be called from any thread.
class AVAssetDownloadURLSession : public std::enable_shared_from_this<AVAssetDownloadURLSession> {
 public:
  using Task = AVAggregateAssetDownloadTask;
  using TasksHandler = std::function<void(std::vector<std::shared_ptr<Task>>)>;

  // `configurationIdentifier` is the identifier of the background
  // configuration; it names the record file.
  static std::shared_ptr<AVAssetDownloadURLSession> make(
      std::string configurationIdentifier, std::weak_ptr<AVAssetDownloadDelegate> delegate,
      std::shared_ptr<OperationQueue> delegateQueue);

  const std::string& identifier() const { return identifier_; }
  std::shared_ptr<AVAssetDownloadDelegate> delegate() const { return delegate_.lock(); }
  const std::shared_ptr<OperationQueue>& delegateQueue() const { return queue_; }

  // The tasks that have not completed, restored ones included, in the order
  // they were made; answered on the delegate queue.
  void getAllTasks(TasksHandler completionHandler);

  // A suspended task over `mediaSelections`, in order; none without an asset
  // or without a selection. The artwork and options are accepted and unused.
  std::shared_ptr<Task> aggregateAssetDownloadTask(
      std::shared_ptr<AVURLAsset> urlAsset, std::vector<AVMediaSelection> mediaSelections,
      std::string assetTitle, std::optional<Data> assetArtworkData = std::nullopt,
      std::optional<std::map<std::string, std::string>> options = std::nullopt);

  // How many loads (segments and maps) each task keeps in flight at most, as
  // a platform session keeps a few connections per host; 0 counts as 1. A
  // change applies to the loads that follow.
  static constexpr std::size_t kDefaultMaximumRequestsInFlight = 6;
  std::size_t maximumRequestsInFlight() const { return maximumRequestsInFlight_; }
  void setMaximumRequestsInFlight(std::size_t count) { maximumRequestsInFlight_ = count; }

  // Where the task records of a session identifier live.
  static std::filesystem::path recordsPath(const std::string& identifier);

  // Stand-in internals, used by the tasks.
  using Call = std::function<void(AVAssetDownloadDelegate&, AVAssetDownloadURLSession&)>;
  void report(Call call);
  void reportCompletion(const std::shared_ptr<Task>& task, const std::optional<Error>& error);
  void writeRecords();

 private:
  AVAssetDownloadURLSession(std::string identifier, std::weak_ptr<AVAssetDownloadDelegate> delegate,
                            std::shared_ptr<OperationQueue> queue)
      : identifier_(std::move(identifier)),
        delegate_(std::move(delegate)),
        queue_(std::move(queue)) {}
  void restoreTasks();
  void forget(const std::shared_ptr<Task>& task);

  const std::string identifier_;
  const std::weak_ptr<AVAssetDownloadDelegate> delegate_;
  const std::shared_ptr<OperationQueue> queue_;
  std::atomic<std::size_t> maximumRequestsInFlight_{kDefaultMaximumRequestsInFlight};

  std::mutex recordsMutex_;   // serialises record writes; taken before mutex_
  mutable std::mutex mutex_;  // guards everything below
  std::vector<std::shared_ptr<Task>> tasks_;
  std::uint64_t nextIdentifier_ = 1;
};

}  // namespace platform
