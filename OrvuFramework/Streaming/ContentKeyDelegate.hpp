#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "OrvuFramework/Core/CallRecord.hpp"
#include "OrvuFramework/Core/Credentials.hpp"
#include "Platform/AVFoundation/AVContentKeySession.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/URL.hpp"

namespace orvu {

class OrvuAsset;

// Posted on the library's private centre, with {"name": video id}, when no
// persistable key of a video is pending any more.
inline constexpr const char* ContentKeyDelegateDidSaveAllPersistableContentKey =
    "ContentKeyDelegateDidSaveAllPersistableContentKey";

// The one delegate of both key sessions: answers streaming key requests with
// an online key (certificate, request data, licence exchange, hand-over),
// and decides when a request goes to the persistable branch instead.
//
// A key request's identifier is the stream's key URI; its host is the key
// id. Assets are found by the whole URI, key files by the key id.
//
// Threading: session callbacks run on the session's serial delegate queue;
// the licence exchange runs on the queue that delivers the request data and
// blocks only that queue. Nothing here waits for the main queue. The flag,
// the bookkeeping and the key directory are guarded; every member may be
// called from any thread.
class ContentKeyDelegate : public platform::AVContentKeySessionDelegate,
                           public std::enable_shared_from_this<ContentKeyDelegate> {
 public:
  // True: every streaming key request is answered online.
  std::atomic<bool> shouldAlwaysProvideOnlineKey{false};

  // <Documents>/.keys, worked out and created (parent must exist) on first
  // use; none when the home is unknown.
  std::optional<std::filesystem::path> contentKeyDirectory();
  std::set<std::string> pendingPersistableContentKeyIdentifiers() const;
  std::map<std::string, std::string> contentKeyToStreamNameMap() const;

  // The certificate bytes, or throws the certificate request's OrvuError
  // (missingApplicationCertificate when it gave neither). Blocks the caller
  // until the request completes; its own time-out bounds the wait.
  platform::Data requestApplicationCertificate(const platform::URL& certUrl);
  void requestPersistableContentKeys(const std::shared_ptr<OrvuAsset>& forAsset);
  bool shouldRequestPersistableContentKey(const std::string& withIdentifier);
  // Answers online, hands over to the persistable branch, or leaves the
  // request unanswered (no key id, or no registered asset lists its URI).
  void handleStreamingContentKeyRequest(
      const std::shared_ptr<platform::AVContentKeyRequest>& keyRequest);

  // The licence for `spcData`; throws an OrvuError. Blocks the calling queue
  // for the exchange; never call it on the main queue.
  platform::Data requestContentKeyFromKeySecurityModule(const platform::Data& spcData,
                                                        const std::string& keyId,
                                                        const std::shared_ptr<OrvuAsset>& asset,
                                                        const Credentials& credentials);

  // Whether a key file exists for the key id. An id that is not one safe
  // file-name component never has one.
  bool persistableContentKeyExistsOnDisk(const std::string& withContentKeyIdentifier);
  // Empty ids, a leading ".", and "/", "\", "%" or NUL are refused.
  static bool isSafeKeyId(const std::string& keyId);

  // Session callbacks.
  void didProvideContentKeyRequest(
      platform::AVContentKeySession& session,
      std::shared_ptr<platform::AVContentKeyRequest> keyRequest) override;
  void didProvideRenewingContentKeyRequest(
      platform::AVContentKeySession& session,
      std::shared_ptr<platform::AVContentKeyRequest> keyRequest) override;
  bool shouldRetryContentKeyRequest(platform::AVContentKeySession& session,
                                    std::shared_ptr<platform::AVContentKeyRequest> keyRequest,
                                    platform::AVContentKeyRequestRetryReason reason) override;
  void contentKeyRequestDidFail(platform::AVContentKeySession& session,
                                std::shared_ptr<platform::AVContentKeyRequest> keyRequest,
                                const platform::Error& error) override;

  // Calls of the persistable branch's entry points (records for tests).
  const CallRecord& calls() const { return calls_; }

 private:
  void answerOnline(const std::shared_ptr<platform::AVContentKeyRequest>& keyRequest,
                    const std::shared_ptr<OrvuAsset>& asset, const std::string& keyId);
  void trace(std::string_view signature, std::string_view suffix = {}) const;

  CallRecord calls_;
  mutable std::mutex mutex_;  // guards everything below
  std::optional<std::filesystem::path> contentKeyDirectory_;
  std::set<std::string> pendingPersistableContentKeyIdentifiers_;
  std::map<std::string, std::string> contentKeyToStreamNameMap_;
};

}  // namespace orvu
