/*
 * Raises content-key requests and hands them, together with retry questions and key updates, to a
 * delegate on the delegate's own queue. A request is first recorded in the session's list and then
 * provided, so it is already listed when the delegate hears of it. The list, the delegate, its
 * queue and the refusal flag share one mutex, which is released before anything is queued, so
 * delegate code runs without it. Queued work holds the session strongly and the delegate weakly.
 */
#include "Platform/AVFoundation/AVContentKeySession.hpp"

#include "Platform/AVFoundation/AVURLAsset.hpp"

namespace platform {

// The constructor is private, so std::make_shared cannot reach it. The session has to be owned by
// a shared_ptr because deliver and askRetry call shared_from_this.
std::shared_ptr<AVContentKeySession> AVContentKeySession::make(AVContentKeySystem keySystem) {
  return std::shared_ptr<AVContentKeySession>(new AVContentKeySession(keySystem));
}

void AVContentKeySession::setDelegate(std::weak_ptr<AVContentKeySessionDelegate> delegate,
                                      std::shared_ptr<DispatchQueue> delegateQueue) {
  // Both fields change under one lock, so deliver and askRetry read a delegate and queue that
  // belong together.
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
  queue_ = std::move(delegateQueue);
}

std::shared_ptr<DispatchQueue> AVContentKeySession::delegateQueue() const {
  std::lock_guard lock(mutex_);
  return queue_;
}

void AVContentKeySession::addContentKeyRecipient(const std::shared_ptr<AVURLAsset>& recipient) {
  if (recipient) recipient->addContentKeySession(shared_from_this());
}

// The list holds strong references, so a recorded request outlives the delegate's use of it.
void AVContentKeySession::record(const std::shared_ptr<AVContentKeyRequest>& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
}

std::vector<std::shared_ptr<AVContentKeyRequest>> AVContentKeySession::contentKeyRequests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void AVContentKeySession::deliver(
    std::function<void(AVContentKeySessionDelegate&, AVContentKeySession&)> call) {
  std::weak_ptr<AVContentKeySessionDelegate> weakDelegate;
  std::shared_ptr<DispatchQueue> queue;
  {
    std::lock_guard lock(mutex_);
    weakDelegate = delegate_;
    queue = queue_;
  }
  if (!queue) return;  // no delegate yet: the request waits
  // The delegate is locked only when the call runs; if it has gone by then, the call is dropped.
  // Holding self keeps the session reference passed to the delegate valid.
  queue->async([self = shared_from_this(), weakDelegate, call = std::move(call)] {
    if (auto delegate = weakDelegate.lock()) call(*delegate, *self);
  });
}

void AVContentKeySession::provide(const std::shared_ptr<AVContentKeyRequest>& request) {
  deliver([request](AVContentKeySessionDelegate& d, AVContentKeySession& s) {
    // The flag fixed at construction picks the callback, so a retried renewal again arrives as a
    // renewal.
    if (request->isRenewal())
      d.didProvideRenewingContentKeyRequest(s, request);
    else
      d.didProvideContentKeyRequest(s, request);
  });
}

void AVContentKeySession::askRetry(const std::shared_ptr<AVContentKeyRequest>& request,
                                   AVContentKeyRequestRetryReason reason,
                                   std::function<void(bool)> then) {
  std::shared_ptr<DispatchQueue> queue;
  std::weak_ptr<AVContentKeySessionDelegate> weakDelegate;
  {
    std::lock_guard lock(mutex_);
    queue = queue_;
    weakDelegate = delegate_;
  }
  // With no queue set, the refusal is given at once on the caller's thread instead of on a
  // delegate queue.
  if (!queue) return then(false);
  queue->async([self = shared_from_this(), weakDelegate, request, reason, then = std::move(then)] {
    auto delegate = weakDelegate.lock();
    // A delegate that has gone counts as a refusal, so `then` runs exactly once on this path too.
    then(delegate && delegate->shouldRetryContentKeyRequest(*self, request, reason));
  });
}

void AVContentKeySession::processContentKeyRequest(const std::string& identifier,
                                                   const std::optional<Data>& initializationData,
                                                   const AVContentKeyRequestOptions& options) {
  (void)options;
  // The null answer means that no player item waits on this request.
  auto request = std::make_shared<AVContentKeyRequest>(weak_from_this(), identifier,
                                                       initializationData, false, nullptr);
  record(request);
  provide(request);
}

void AVContentKeySession::requestKeyForPlayback(const std::string& identifier,
                                                AVContentKeyRequest::Answer answer) {
  // The answer callback travels inside the request, which is how the waiting item learns the
  // outcome.
  auto request = std::make_shared<AVContentKeyRequest>(weak_from_this(), identifier, std::nullopt,
                                                       false, std::move(answer));
  record(request);
  provide(request);
}

void AVContentKeySession::setRefusesPersistableContentKeyRequestsForTesting(bool refuses) {
  std::lock_guard lock(mutex_);
  refusesPersistable_ = refuses;
}

bool AVContentKeySession::refusesPersistable() const {
  std::lock_guard lock(mutex_);
  return refusesPersistable_;
}

void AVContentKeySession::simulateTimeoutForTesting(
    const std::shared_ptr<AVContentKeyRequest>& request) {
  askRetry(request, AVContentKeyRequestRetryReason::timedOut,
           [self = shared_from_this(), request](bool retry) {
             if (retry) {
               // The request is reset before it is provided again, so the delegate doesn't receive
               // it in its old state.
               request->restartForRetry();
               self->provide(request);
             } else {
               Error timedOut = makeAVError(AVErrorUnknown, "The key request timed out");
               request->fail(AVContentKeyRequest::Outcome::unanswered, timedOut, timedOut);
             }
           });
}

void AVContentKeySession::renewForTesting(const std::shared_ptr<AVContentKeyRequest>& request) {
  if (!request) return;
  // A renewal is a separate request with the same identifier and initialization data; it has no
  // answer callback, and the request it renews is left untouched.
  auto renewal = std::make_shared<AVContentKeyRequest>(
      weak_from_this(), request->identifier(), request->initializationData(), true, nullptr);
  record(renewal);
  provide(renewal);
}

void AVContentKeySession::updatePersistableContentKeyForTesting(const Data& key,
                                                                const std::string& keyIdentifier) {
  // The key and identifier are captured by value because the caller's references may be gone when
  // the queue runs this.
  deliver([key, keyIdentifier](AVContentKeySessionDelegate& d, AVContentKeySession& s) {
    d.didUpdatePersistableContentKey(s, key, keyIdentifier);
  });
}

}  // namespace platform
