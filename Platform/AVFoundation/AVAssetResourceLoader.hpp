#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Platform/AVFoundation/AVAssetResourceLoadingRequest.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace platform {

class AVAssetResourceLoader;

// Loads the resources of an asset that the platform cannot load by itself
// (custom URL schemes). Called on the delegate queue given with the delegate.
// Answering true means the delegate will finish the request, now or later;
// false fails the resource.
class AVAssetResourceLoaderDelegate {
 public:
  virtual ~AVAssetResourceLoaderDelegate() = default;
  virtual bool shouldWaitForLoadingOfRequestedResource(
      AVAssetResourceLoader& resourceLoader,
      std::shared_ptr<AVAssetResourceLoadingRequest> loadingRequest) = 0;
  virtual bool shouldWaitForRenewalOfRequestedResource(
      AVAssetResourceLoader& resourceLoader,
      std::shared_ptr<AVAssetResourceLoadingRequest> renewalRequest) {
    (void)resourceLoader;
    (void)renewalRequest;
    return false;
  }
};

// The resource loader of one URL asset. The delegate is held weakly: a
// delegate that is gone refuses every request.
//
// Threading: every member may be called from any thread.
class AVAssetResourceLoader : public std::enable_shared_from_this<AVAssetResourceLoader> {
 public:
  void setDelegate(std::weak_ptr<AVAssetResourceLoaderDelegate> delegate,
                   std::shared_ptr<DispatchQueue> delegateQueue);
  std::shared_ptr<AVAssetResourceLoaderDelegate> delegate() const;
  std::shared_ptr<DispatchQueue> delegateQueue() const;

  // Recorded only: the stand-in sends no media client data.
  bool sendsCommonMediaClientDataAsHTTPHeaders() const;
  void setSendsCommonMediaClientDataAsHTTPHeaders(bool sends);

  // Every loading request made so far, in order (records for tests).
  std::vector<std::shared_ptr<AVAssetResourceLoadingRequest>> loadingRequests() const;

  // Stand-in internals: hands `url` to the delegate on its queue. The
  // completion runs once, on the thread that finishes the request; never
  // when the request is never finished.
  std::shared_ptr<AVAssetResourceLoadingRequest> load(
      const URL& url, bool isRenewal, AVAssetResourceLoadingRequest::Completion completion);

 private:
  mutable std::mutex mutex_;  // guards everything below
  std::weak_ptr<AVAssetResourceLoaderDelegate> delegate_;
  std::shared_ptr<DispatchQueue> queue_;
  bool sendsCMCD_ = false;
  std::vector<std::shared_ptr<AVAssetResourceLoadingRequest>> requests_;
};

}  // namespace platform
