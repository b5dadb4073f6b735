#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AVFoundation/AVContentKeyRequest.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace platform {

class AVURLAsset;

enum class AVContentKeySystem { fairPlayStreaming };

// The callbacks of a content-key session, called on its delegate queue.
class AVContentKeySessionDelegate {
 public:
  virtual ~AVContentKeySessionDelegate() = default;
  virtual void didProvideContentKeyRequest(AVContentKeySession& session,
                                           std::shared_ptr<AVContentKeyRequest> keyRequest) = 0;
  virtual void didProvideRenewingContentKeyRequest(
      AVContentKeySession& session, std::shared_ptr<AVContentKeyRequest> keyRequest) {
    (void)session;
    (void)keyRequest;
  }
  virtual void didProvidePersistableContentKeyRequest(
      AVContentKeySession& session, std::shared_ptr<AVPersistableContentKeyRequest> keyRequest) {
    (void)session;
    (void)keyRequest;
  }
  virtual void didUpdatePersistableContentKey(AVContentKeySession& session,
                                              const Data& persistableContentKey,
                                              const std::string& keyIdentifier) {
    (void)session;
    (void)persistableContentKey;
    (void)keyIdentifier;
  }
  virtual bool shouldRetryContentKeyRequest(AVContentKeySession& session,
                                            std::shared_ptr<AVContentKeyRequest> keyRequest,
                                            AVContentKeyRequestRetryReason reason) {
    (void)session;
    (void)keyRequest;
    (void)reason;
    return false;
  }
  virtual void contentKeyRequestDidFail(AVContentKeySession& session,
                                        std::shared_ptr<AVContentKeyRequest> keyRequest,
                                        const Error& error) {
    (void)session;
    (void)keyRequest;
    (void)error;
  }
};

// A session of the test key system (standing in for FairPlay Streaming). Key
// requests of the assets it is a recipient of reach its delegate, on the
// delegate queue. The delegate is held weakly; without one, requests wait.
//
// Threading: every member may be called from any thread.
class AVContentKeySession : public std::enable_shared_from_this<AVContentKeySession> {
 public:
  static std::shared_ptr<AVContentKeySession> make(AVContentKeySystem keySystem);

  AVContentKeySystem keySystem() const { return keySystem_; }
  void setDelegate(std::weak_ptr<AVContentKeySessionDelegate> delegate,
                   std::shared_ptr<DispatchQueue> delegateQueue);
  std::shared_ptr<DispatchQueue> delegateQueue() const;

  void addContentKeyRecipient(const std::shared_ptr<AVURLAsset>& recipient);
  // A request for `identifier` that no item waits on (used to fetch keys
  // ahead of a download).
  void processContentKeyRequest(const std::string& identifier,
                                const std::optional<Data>& initializationData = std::nullopt,
                                const AVContentKeyRequestOptions& options = {});

  // Every request raised so far, in order (records for tests).
  std::vector<std::shared_ptr<AVContentKeyRequest>> contentKeyRequests() const;

  // Test knobs.
  void setRefusesPersistableContentKeyRequestsForTesting(bool refuses);
  // Asks the delegate whether to retry a request that timed out; a retried
  // request is provided again, otherwise it fails.
  void simulateTimeoutForTesting(const std::shared_ptr<AVContentKeyRequest>& request);
  // Provides a renewing request for the identifier of `request`.
  void renewForTesting(const std::shared_ptr<AVContentKeyRequest>& request);
  void updatePersistableContentKeyForTesting(const Data& key, const std::string& keyIdentifier);

  // Stand-in internals.
  void requestKeyForPlayback(const std::string& identifier, AVContentKeyRequest::Answer answer);
  void deliver(std::function<void(AVContentKeySessionDelegate&, AVContentKeySession&)> call);
  void provide(const std::shared_ptr<AVContentKeyRequest>& request);
  void record(const std::shared_ptr<AVContentKeyRequest>& request);
  bool refusesPersistable() const;
  // Asks the delegate on its queue; `then` runs with the answer there.
  void askRetry(const std::shared_ptr<AVContentKeyRequest>& request,
                AVContentKeyRequestRetryReason reason, std::function<void(bool)> then);

 private:
  explicit AVContentKeySession(AVContentKeySystem keySystem) : keySystem_(keySystem) {}

  const AVContentKeySystem keySystem_;
  mutable std::mutex mutex_;  // guards everything below
  std::weak_ptr<AVContentKeySessionDelegate> delegate_;
  std::shared_ptr<DispatchQueue> queue_;
  std::vector<std::shared_ptr<AVContentKeyRequest>> requests_;
  bool refusesPersistable_ = false;
};

}  // namespace platform
