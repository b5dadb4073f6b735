/*
 * Moves a task from suspended to completed, whichever of resume(), cancel() and the transfer's
 * callback gets there first. The mutex guards the state, but is released before calls into the
 * session, the transfer engine or the delegate queue.
 */
#include "Platform/Foundation/URLSessionTask.hpp"

#include <filesystem>

#include "Platform/Foundation/URLSession.hpp"
#include "Platform/Foundation/URLSessionDownloadTask.hpp"
#include "Platform/Foundation/URLTransfer.hpp"

namespace platform {
namespace {
// Shared by the tasks of every session; atomic, so tasks made on different threads get different
// numbers.
std::atomic<std::uint64_t> nextIdentifier{1};

void removeFile(const std::optional<URL>& file) {
  if (!file) return;
  std::error_code ec;
  std::filesystem::remove(file->path(), ec);
}
}  // namespace

URLSessionTask::URLSessionTask(std::shared_ptr<URLSession> session, URLRequest request)
    : identifier_(nextIdentifier++), request_(std::move(request)), session_(std::move(session)) {}

URLSessionTask::State URLSessionTask::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::optional<HTTPURLResponse> URLSessionTask::response() const {
  std::lock_guard lock(mutex_);
  return response_;
}

std::optional<Error> URLSessionTask::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void URLSessionTask::resume() {
  std::shared_ptr<URLSession> session;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::suspended || finished_) return;
    state_ = State::running;
    session = session_;
  }
  // Called after unlocking, because start() can call finish() or attach(), which lock the same
  // non-recursive mutex.
  session->start(shared_from_this(), isDownload());
}

void URLSessionTask::cancel() {
  std::shared_ptr<detail::TransferHandle> handle;
  {
    std::lock_guard lock(mutex_);
    if (finished_ || state_ == State::canceling) return;
    state_ = State::canceling;
    handle = handle_;
  }
  // With a handle, the transfer ends and its callback finishes the task. Without one, nothing may
  // ever call back, so the task finishes here; if start() is still under way, attach() cancels the
  // transfer it brings.
  if (handle) {
    detail::cancelTransfer(handle);
  } else {
    finish(Outcome::failure(NSURLErrorCancelled, request_.url));
  }
}

void URLSessionTask::attach(std::shared_ptr<detail::TransferHandle> handle) {
  {
    std::lock_guard lock(mutex_);
    if (!finished_ && state_ != State::canceling) {
      handle_ = std::move(handle);
      return;
    }
  }
  detail::cancelTransfer(handle);
}

void URLSessionTask::finish(Outcome outcome) {
  std::shared_ptr<URLSession> session;
  {
    std::lock_guard lock(mutex_);
    if (finished_) {
      removeFile(outcome.file);
      return;
    }
    finished_ = true;
    state_ = State::completed;
    response_ = outcome.response;
    error_ = outcome.error;
    // Moved to a local: the task lets go of the session, yet it stays alive until the delivery is
    // queued.
    session = std::move(session_);
    handle_.reset();
  }
  auto self = shared_from_this();
  session->delegateQueue()->addOperation([self, outcome = std::move(outcome)]() mutable {
    // The hooks are taken out first because deliver() consumes the outcome; the first must still
    // see the body.
    auto beforeDelivery = std::move(outcome.beforeDelivery);
    auto afterDelivery = std::move(outcome.afterDelivery);
    if (beforeDelivery) beforeDelivery(outcome);
    self->deliver(std::move(outcome));
    if (afterDelivery) afterDelivery();
  });
}

void URLSessionDownloadTask::deliver(Outcome outcome) {
  auto completion = std::move(completion_);
  completion_ = nullptr;
  // Copied because the completion gets the original by move. If the completion has moved the file
  // elsewhere, the removal finds nothing and its error is ignored.
  auto file = outcome.file;
  if (completion) completion(std::move(outcome.file), std::move(outcome.response), outcome.error);
  removeFile(file);
}

}  // namespace platform
