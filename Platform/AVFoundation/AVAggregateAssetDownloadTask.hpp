#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AVFoundation/AVMediaSelection.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Foundation/Error.hpp"

namespace platform {

class AVAssetDownloadURLSession;
namespace avinternal {
class AssetDownloadWork;
}

// The download of one asset over several media selections into a package
// folder. A task starts suspended; resume() starts or continues it, suspend()
// pauses it (the loads on their way still land and are reported; no new one
// starts), cancel() ends it with URL error -999, stops its loads and leaves
// the partial folder. The session reports its events to its delegate; the
// completion is a task's last event, after which nothing more is written into
// its package. cancel() returns once a write under way is over, with the
// completion on its way to the delegate queue.
//
// A task restored from an earlier session object (a previous run of the app)
// keeps its identifier, description and state, and can be resumed, suspended
// and cancelled, but transfers nothing: background transfers do not outlive
// the process in the stand-in.
//
// Threading: every member may be called from any thread.
class AVAggregateAssetDownloadTask
    : public std::enable_shared_from_this<AVAggregateAssetDownloadTask> {
 public:
  enum class State { running = 0, suspended = 1, canceling = 2, completed = 3 };

  std::uint64_t taskIdentifier() const { return identifier_; }
  std::optional<std::string> taskDescription() const;
  void setTaskDescription(std::optional<std::string> description);
  State state() const;
  // The error the task completed with; none while it runs and after success.
  std::optional<Error> error() const;
  const std::shared_ptr<AVURLAsset>& urlAsset() const { return asset_; }
  const std::vector<AVMediaSelection>& mediaSelections() const { return selections_; }

  void resume();
  void suspend();
  void cancel();

  // Stand-in internals, used by the session.
  struct Record {
    std::uint64_t identifier = 0;
    std::optional<std::string> description;
    State state = State::suspended;
    std::string url;
    std::string title;
    std::optional<std::string> location;
  };
  static std::shared_ptr<AVAggregateAssetDownloadTask> make(
      std::weak_ptr<AVAssetDownloadURLSession> session, std::uint64_t identifier,
      std::shared_ptr<AVURLAsset> asset, std::vector<AVMediaSelection> selections,
      std::string title);
  static std::shared_ptr<AVAggregateAssetDownloadTask> restore(
      std::weak_ptr<AVAssetDownloadURLSession> session, const Record& record);
  Record record() const;
  // Called on the delegate queue just before the completion is reported.
  void markCompleted(const std::optional<Error>& error);

 private:
  friend class avinternal::AssetDownloadWork;
  AVAggregateAssetDownloadTask(std::weak_ptr<AVAssetDownloadURLSession> session,
                               std::uint64_t identifier, std::shared_ptr<AVURLAsset> asset,
                               std::vector<AVMediaSelection> selections, std::string title)
      : session_(std::move(session)),
        identifier_(identifier),
        asset_(std::move(asset)),
        selections_(std::move(selections)),
        title_(std::move(title)) {}
  void recordsChanged() const;
  // Ends the task: no more work and no event but its completion. False when
  // it had already ended.
  bool endLocked();
  // Reports the completion of an ended task, after everything reported
  // before.
  void completeLocked(const std::optional<Error>& error);
  void complete(const std::optional<Error>& error);

  const std::weak_ptr<AVAssetDownloadURLSession> session_;
  const std::uint64_t identifier_;
  const std::shared_ptr<AVURLAsset> asset_;
  const std::vector<AVMediaSelection> selections_;
  const std::string title_;

  mutable std::mutex mutex_;  // guards everything below
  State state_ = State::suspended;
  std::optional<std::string> description_;
  std::optional<Error> error_;
  std::optional<URL> location_;
  bool restored_ = false;
  bool started_ = false;
  bool parked_ = false;  // the work waits for resume()
  bool ended_ = false;   // no more work and no more events
  std::shared_ptr<avinternal::AssetDownloadWork> work_;
};

}  // namespace platform
