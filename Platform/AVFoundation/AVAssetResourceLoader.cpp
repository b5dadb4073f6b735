/*
 * Hands a URL to the delegate on its dispatch queue and returns at once with a request that
 * receives the answer later. load() records the request, copies the delegate and queue under the
 * mutex, and does the rest without the lock. A request ends through the finish calls of the
 * delegate, or through markRefused() when nobody takes it on.
 */
#include "Platform/AVFoundation/AVAssetResourceLoader.hpp"

namespace platform {

void AVAssetResourceLoader::setDelegate(std::weak_ptr<AVAssetResourceLoaderDelegate> delegate,
                                        std::shared_ptr<DispatchQueue> delegateQueue) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
  queue_ = std::move(delegateQueue);
}

std::shared_ptr<AVAssetResourceLoaderDelegate> AVAssetResourceLoader::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

std::shared_ptr<DispatchQueue> AVAssetResourceLoader::delegateQueue() const {
  std::lock_guard lock(mutex_);
  return queue_;
}

bool AVAssetResourceLoader::sendsCommonMediaClientDataAsHTTPHeaders() const {
  std::lock_guard lock(mutex_);
  return sendsCMCD_;
}

void AVAssetResourceLoader::setSendsCommonMediaClientDataAsHTTPHeaders(bool sends) {
  std::lock_guard lock(mutex_);
  sendsCMCD_ = sends;
}

std::vector<std::shared_ptr<AVAssetResourceLoadingRequest>> AVAssetResourceLoader::loadingRequests()
    const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::shared_ptr<AVAssetResourceLoadingRequest> AVAssetResourceLoader::load(
    const URL& url, bool isRenewal, AVAssetResourceLoadingRequest::Completion completion) {
  auto request =
      std::make_shared<AVAssetResourceLoadingRequest>(url, isRenewal, std::move(completion));
  std::weak_ptr<AVAssetResourceLoaderDelegate> weakDelegate;
  std::shared_ptr<DispatchQueue> queue;
  {
    // The lock ends before a completion or the delegate can run, so both may call back into this
    // loader without deadlock.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    weakDelegate = delegate_;
    queue = queue_;
  }
  // With no queue there is nowhere to ask the delegate: the completion runs on the caller's
  // thread, before load() returns.
  if (!queue) {
    request->markRefused();
    return request;
  }
  // The queued item keeps neither loader nor delegate alive; if one is gone when it runs, waits
  // stays false and the request is refused.
  std::weak_ptr<AVAssetResourceLoader> weakSelf = weak_from_this();
  queue->async([weakSelf, weakDelegate, request, isRenewal] {
    auto self = weakSelf.lock();
    auto delegate = weakDelegate.lock();
    bool waits = false;
    if (self && delegate) {
      waits = isRenewal ? delegate->shouldWaitForRenewalOfRequestedResource(*self, request)
                        : delegate->shouldWaitForLoadingOfRequestedResource(*self, request);
    }
    // If the delegate finished the request and still answered false, the earlier finish stands and
    // this does nothing.
    if (!waits) request->markRefused();
  });
  return request;
}

}  // namespace platform
