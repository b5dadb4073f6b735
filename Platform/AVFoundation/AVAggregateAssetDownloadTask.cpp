/*
 * Keeps the state of one download task and hands the transfer to an AssetDownloadWork. resume(),
 * suspend() and cancel() change the state under mutex_ and release it before they have the session
 * save its records, because that save calls record(), which locks the same mutex. A completion
 * normally goes through the session's queue and comes back as markCompleted(). ended_ makes sure
 * that a task ends once.
 */
#include "Platform/AVFoundation/AVAggregateAssetDownloadTask.hpp"

#include "Platform/AVFoundation/AVAssetDownloadURLSession.hpp"
#include "Platform/AVFoundation/AssetDownloadWork.hpp"

namespace platform {

std::shared_ptr<AVAggregateAssetDownloadTask> AVAggregateAssetDownloadTask::make(
    std::weak_ptr<AVAssetDownloadURLSession> session, std::uint64_t identifier,
    std::shared_ptr<AVURLAsset> asset, std::vector<AVMediaSelection> selections,
    std::string title) {
  return std::shared_ptr<AVAggregateAssetDownloadTask>(new AVAggregateAssetDownloadTask(
      std::move(session), identifier, std::move(asset), std::move(selections), std::move(title)));
}

std::shared_ptr<AVAggregateAssetDownloadTask> AVAggregateAssetDownloadTask::restore(
    std::weak_ptr<AVAssetDownloadURLSession> session, const Record& record) {
  auto url = URL::string(record.url);
  // record() dereferences the asset, so it must not be null: a URL that does not parse is replaced
  // by the file URL of the root directory.
  auto asset = AVURLAsset::make(url ? *url : URL::fileURLWithPath("/"));
  auto task = make(std::move(session), record.identifier, std::move(asset), {}, record.title);
  // These fields are set without the lock because no other thread has the task yet.
  task->restored_ = true;
  task->state_ = record.state;
  task->description_ = record.description;
  if (record.location) task->location_ = URL::string(*record.location);
  return task;
}

AVAggregateAssetDownloadTask::Record AVAggregateAssetDownloadTask::record() const {
  std::lock_guard lock(mutex_);
  Record r;
  r.identifier = identifier_;
  r.description = description_;
  r.state = state_;
  r.url = asset_->url().absoluteString();
  r.title = title_;
  if (location_) r.location = location_->absoluteString();
  return r;
}

std::optional<std::string> AVAggregateAssetDownloadTask::taskDescription() const {
  std::lock_guard lock(mutex_);
  return description_;
}

void AVAggregateAssetDownloadTask::setTaskDescription(std::optional<std::string> description) {
  {
    std::lock_guard lock(mutex_);
    description_ = std::move(description);
  }
  recordsChanged();
}

AVAggregateAssetDownloadTask::State AVAggregateAssetDownloadTask::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::optional<Error> AVAggregateAssetDownloadTask::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void AVAggregateAssetDownloadTask::resume() {
  // At most one of the two is set under the lock; the call into the work follows once mutex_ is
  // free.
  std::shared_ptr<avinternal::AssetDownloadWork> start, wake;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::suspended || ended_) return;
    state_ = State::running;
    // A restored task only changes its state and never gets a work object.
    if (!restored_) {
      // The first resume() creates the work. A later one wakes it only if it has parked; after a
      // quick suspend and resume it may not have, and then there is nothing to wake.
      if (!started_) {
        started_ = true;
        work_ = std::make_shared<avinternal::AssetDownloadWork>(shared_from_this());
        start = work_;
      } else if (parked_) {
        parked_ = false;
        wake = work_;
      }
    }
  }
  recordsChanged();
  if (start) start->start();
  if (wake) wake->proceed();
}

void AVAggregateAssetDownloadTask::suspend() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::running || ended_) return;
    // The work is not called here, unlike in cancel(); only the state tells of the pause.
    state_ = State::suspended;
  }
  recordsChanged();
}

void AVAggregateAssetDownloadTask::cancel() {
  const Error cancelled(NSURLErrorDomain, NSURLErrorCancelled, "cancelled");
  std::shared_ptr<avinternal::AssetDownloadWork> work;
  {
    std::lock_guard lock(mutex_);
    // A second cancel(), or one after the task has ended, stops here, so no second completion is
    // reported.
    if (!endLocked()) return;
    state_ = State::canceling;
    work = work_;
    // A step of the work may be writing into the package now: the work
    // reports the completion once that step is over.
    if (!work) completeLocked(cancelled);
  }
  recordsChanged();
  // mutex_ is free by now, so the work can call members that lock it.
  if (work) work->stop(cancelled);
}

// The caller must hold mutex_. Only one caller gets true, and with it the duty to see that the
// completion is reported. Clearing parked_ leaves no waiting work for resume() to wake.
bool AVAggregateAssetDownloadTask::endLocked() {
  if (ended_) return false;
  ended_ = true;
  parked_ = false;
  return true;
}

// The caller must hold mutex_. With a live session the completion is only queued, so state() keeps
// its old value, such as canceling, until markCompleted() runs.
void AVAggregateAssetDownloadTask::completeLocked(const std::optional<Error>& error) {
  if (auto session = session_.lock()) {
    session->reportCompletion(shared_from_this(), error);
  } else {
    // Nobody is left to report to.
    state_ = State::completed;
    error_ = error;
  }
}

void AVAggregateAssetDownloadTask::complete(const std::optional<Error>& error) {
  std::lock_guard lock(mutex_);
  completeLocked(error);
}

void AVAggregateAssetDownloadTask::markCompleted(const std::optional<Error>& error) {
  std::lock_guard lock(mutex_);
  state_ = State::completed;
  error_ = error;
}

void AVAggregateAssetDownloadTask::recordsChanged() const {
  if (auto session = session_.lock()) session->writeRecords();
}

}  // namespace platform
