// The persistable branch of ContentKeyDelegate: key files, the key requests
// of a download, answers from disk, updated and deleted keys.

#include <string>
#include <utility>
#include <vector>

#include "OrvuFramework/Core/ErrorReporter.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Core/Utilities.hpp"
#include "OrvuFramework/Streaming/ContentKeyDelegate.hpp"
#include "OrvuFramework/Streaming/ContentKeyManager.hpp"
#include "Platform/AVFoundation/AVError.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

namespace orvu {
namespace {

using platform::AVPersistableContentKeyRequest;

constexpr const char* kNoKeyIdInRequest = "Failed to retrieve the keyId from the keyRequest!";

// The result names the key's file and also its UserDefaults entry, which the delete removes: id
// "movie7" gives "movie7-Key". Changing the suffix would leave keys already on disk unfound.
std::string keyFileName(const std::string& keyId) {
  return keyId + "-Key";
}

// What the host is told when a persistable key could not be made or saved.
OrvuError keyFailureForHost(const AnyError& error) {
  // The same refusal can come as a platform error or as an OrvuError carrying that code; both turn
  // into otpDoNotSupportDownload. Another OrvuError passes unchanged, and a remaining platform
  // error is wrapped.
  const auto* orvuError = error.orvuError();
  const auto* platformError = error.platformError();
  if ((platformError && platformError->code == platform::AVErrorContentIsNotAuthorized) ||
      (orvuError && orvuError->code == platform::AVErrorContentIsNotAuthorized))
    return OrvuError(OrvuErrorDefined::otpDoNotSupportDownload);
  if (orvuError) return *orvuError;
  return OrvuError(error);
}

// Needs an error that holds one of the two kinds: without a platform error, the Orvu one is
// dereferenced unchecked.
platform::Error asPlatformError(const AnyError& error) {
  if (const auto* platformError = error.platformError()) return *platformError;
  return error.orvuError()->asPlatformError();
}

}  // namespace

bool ContentKeyDelegate::isSafeKeyId(const std::string& keyId) {
  return isSafeFileNameComponent(keyId);
}

std::optional<std::string> ContentKeyDelegate::keyIdOf(const std::optional<std::string>& keyUri) {
  if (!keyUri) return std::nullopt;
  auto url = platform::URL::string(*keyUri);
  return url ? url->host() : std::nullopt;
}

// An empty result has two causes, an unsafe id or no key directory. A caller that must tell them
// apart checks isSafeKeyId first. A path comes back whether or not the file exists.
std::optional<std::filesystem::path> ContentKeyDelegate::urlForPersistableContentKey(
    const std::string& withContentKeyIdentifier) {
  trace("urlForPersistableContentKey(withContentKeyIdentifier:)");
  debugLog("contentKeyIdentifier is " + withContentKeyIdentifier);
  // The id comes from a server's playlist: it never becomes a path unless it
  // is one plain file name.
  if (!isSafeKeyId(withContentKeyIdentifier)) return std::nullopt;
  auto directory = contentKeyDirectory();
  if (!directory) return std::nullopt;
  return *directory / keyFileName(withContentKeyIdentifier);
}

// An unsafe id or a missing key directory counts as "not on disk", the same as an absent file.
bool ContentKeyDelegate::persistableContentKeyExistsOnDisk(
    const std::string& withContentKeyIdentifier) {
  trace("persistableContentKeyExistsOnDisk(withContentKeyIdentifier:)",
        ", id: " + withContentKeyIdentifier);
  auto path = urlForPersistableContentKey(withContentKeyIdentifier);
  return path && platform::FileManager::defaultManager().fileExists(*path);
}

// Failures surface as a thrown OrvuError: the licence path and the update callback both rely on
// this to report a key that wasn't stored.
void ContentKeyDelegate::writePersistableContentKey(const platform::Data& contentKey,
                                                    const std::string& withContentKeyIdentifier) {
  trace("writePersistableContentKey(contentKey:withContentKeyIdentifier:)",
        ", id: " + withContentKeyIdentifier);
  // Tested here although the path lookup tests it too, so that a bad id is reported as
  // contentIdNotFound and not as a missing directory.
  if (!isSafeKeyId(withContentKeyIdentifier)) throw OrvuError(OrvuErrorDefined::contentIdNotFound);
  auto path = urlForPersistableContentKey(withContentKeyIdentifier);
  if (!path) {
    throw OrvuError(
        AnyError(platform::Error(platform::NSCocoaErrorDomain, platform::NSFileWriteUnknownError,
                                 "No directory for content keys")));
  }
  platform::FileError error;
  if (!platform::FileManager::defaultManager().writeAtomically(*path, contentKey, &error))
    throw OrvuError(AnyError(platform::fileWriteError(error)));
}

void ContentKeyDelegate::deletePeristableContentKey(const std::string& withContentKeyIdentifier,
                                                    const std::shared_ptr<OrvuAsset>& owner) {
  trace("deletePeristableContentKey(withContentKeyIdentifier:)",
        ", id: " + withContentKeyIdentifier);
  // An unsafe id has no file, and no defaults key is built from it.
  auto path = urlForPersistableContentKey(withContentKeyIdentifier);
  auto& files = platform::FileManager::defaultManager();
  // With no file there is nothing to remove and nothing to report, so deleting the same key twice
  // is harmless.
  if (!path || !files.fileExists(*path)) return;
  platform::FileError error;
  // The defaults entry goes after the file does. If the removal fails, both stay, so the entry
  // isn't lost while its key file still exists.
  if (files.removeItem(*path, &error)) {
    platform::UserDefaults::standard()->removeObject(keyFileName(withContentKeyIdentifier));
    return;
  }
  log("An error occured removing the persisted content key: " + error.message,
      Lumeno::LogLevel::error);
  // Without an owner the failure ends in the log; there is no asset to report it to.
  if (owner) reportError(OrvuError(platform::fileWriteError(error)), owner);
}

void ContentKeyDelegate::deleteAllPeristableContentKeys(
    const std::shared_ptr<OrvuAsset>& forAsset) {
  trace("deleteAllPeristableContentKeys(forAsset:)");
  if (!forAsset) return;
  for (const auto& keyUri : forAsset->keyIds()) {
    auto keyId = keyIdOf(keyUri);
    if (!keyId) {
      log("Failed to retrieve the KeyId from the Asset!", Lumeno::LogLevel::info);
      return;
    }
    // A failed removal is reported to the asset from inside this call, and the loop goes on to the
    // next key.
    deletePeristableContentKey(*keyId, forAsset);
  }
}

// Raises a request on the download session for each key of the asset that isn't on disk, and
// records the video as waiting for it. keySaved later clears those records and posts the
// notification; if the video waits for nothing, it is posted here instead.
void ContentKeyDelegate::requestPersistableContentKeys(const std::shared_ptr<OrvuAsset>& forAsset) {
  if (!forAsset) return;
  const std::string& videoId = forAsset->videoId();
  trace("requestPersistableContentKeys(forAsset:)", ", asset: " + videoId);
  auto session = ContentKeyManager::shared()->downloadContentKeySession;
  // The start that raises the requests: they are its, whatever runs when
  // they arrive.
  const AttemptCredentials owner = forAsset->runningAttemptWithCredentials(Attempt::download);
  for (const auto& keyUri : forAsset->keyIds()) {
    auto keyId = keyIdOf(keyUri);
    // An id that cannot be a file name fails like a missing one, before it
    // reaches the pending set, a path or a defaults key.
    if (!keyId || !isSafeKeyId(*keyId)) {
      // Ends the download as any of its failures does: it never starts.
      reportError(OrvuError(OrvuErrorDefined::contentIdNotFound), forAsset, Attempt::download);
      // Requests already raised for earlier URIs are not withdrawn here, and the all-saved check
      // after the loop is skipped.
      return;
    }
    if (persistableContentKeyExistsOnDisk(*keyId)) continue;
    {
      // The waiter is recorded before the request is raised, so that keySaved and the failure
      // reports find it however soon the answer comes. Starting the same video again overwrites
      // its waiter with the new attempt. The lock ends with this block, before the session is
      // called.
      std::lock_guard lock(mutex_);
      pendingPersistableContentKeyIdentifiers_.insert(*keyId);
      // Another video's download may wait for the same key: both do.
      contentKeyToStreamNameMap_[*keyId][videoId] = KeyWaiter{forAsset, owner.attempt};
    }
    // Has to precede the call below: the request can arrive on the session's own queue as soon as
    // it is raised, and its owner is looked up then.
    awaitDelivery(Attempt::download, Arrival::raised, keyUri, owner);
    session->processContentKeyRequest(keyUri);
  }
  bool outstanding;
  {
    std::lock_guard lock(mutex_);
    // Looks at the whole map, not just at this loop's keys. With three keys and two on disk, one
    // entry remains and keySaved posts later; with all three on disk and no older entry, the post
    // below happens at once.
    outstanding = hasOutstandingKeysLocked(videoId);
  }
  if (!outstanding)
    sdkNotificationCenter()->post(ContentKeyDelegateDidSaveAllPersistableContentKey, nullptr,
                                  {{"name", videoId}});
}

// Finds the attempt and asset a request belongs to before answering it. The kind comes from the
// session that delivered the request.
void ContentKeyDelegate::handlePersistableContentKeyRequest(
    const std::shared_ptr<AVPersistableContentKeyRequest>& keyRequest, Attempt kind) {
  trace("handlePersistableContentKeyRequest(keyRequest:)");
  const auto& identifier = keyRequest->identifier();
  // An id implies that the identifier has a value, which is why it can be dereferenced further
  // down without another check.
  auto keyId = keyIdOf(identifier);
  if (!keyId) {
    log(kNoKeyIdInRequest, Lumeno::LogLevel::error);
    return;
  }
  debugLog("contentKeyIdentifier is " + *keyId);
  // The request it was handed over from names its attempt and object.
  auto owner = ownerOfRequest(keyRequest, kind, Arrival::handedOver);
  auto asset = owner ? runningOwner(*owner, *identifier) : nullptr;
  // No owner, or an owner whose attempt no longer runs: the request is cancelled and nothing is
  // reported to the host.
  if (!asset) {
    cancel(*keyRequest);
    return;
  }
  answerPersistable(keyRequest, asset, *keyId, *owner,
                    otherDownloadsWaiting(*keyId, *asset, owner->attempt));
}

// Picks the answer in a fixed order: an unsafe id fails, a readable key file answers without the
// network, and everything else goes to the licence server. Failures go to the asset and to the
// other downloads waiting for the key.
void ContentKeyDelegate::answerPersistable(
    const std::shared_ptr<AVPersistableContentKeyRequest>& keyRequest,
    const std::shared_ptr<OrvuAsset>& asset, const std::string& keyId,
    const AttemptCredentials& owner, const KeyWaiters& others) {
  const AttemptTag& attempt = owner.attempt;
  if (!isSafeKeyId(keyId)) {
    // Never a file: the request fails instead of being answered online.
    OrvuError refused(OrvuErrorDefined::contentIdNotFound);
    keyRequest->processContentKeyResponseError(refused.asPlatformError());
    forgetPendingOnMain(keyId);
    reportKeyFailure(refused, asset, attempt, others);
    return;
  }

  // Without a key directory there is no path and the licence route is taken; the write there then
  // throws, so the request ends as a failed save.
  if (auto path = urlForPersistableContentKey(keyId)) {
    auto& files = platform::FileManager::defaultManager();
    if (files.fileExists(*path)) {
      if (auto stored = files.contents(*path)) {
        keyRequest->processContentKeyResponse(platform::AVContentKeyResponse(std::move(*stored)));
        return;
      }
      forgetPendingOnMain(keyId);  // unreadable: a new key is requested
    }
  }
  answerPersistableFromLicence(keyRequest, asset, keyId, owner, others);
}

// Turns a certificate into request data, that into a licence, and the licence into a persistable
// key, which is saved and then used as the answer. The steps after the certificate run in the
// completion handler, so whether the attempt still runs is tested again there.
void ContentKeyDelegate::answerPersistableFromLicence(
    const std::shared_ptr<AVPersistableContentKeyRequest>& keyRequest,
    const std::shared_ptr<OrvuAsset>& asset, const std::string& keyId,
    const AttemptCredentials& owner, const KeyWaiters& others) {
  const AttemptTag& attempt = owner.attempt;
  platform::Data certificate;
  try {
    certificate = certificateFor(asset);
  } catch (const OrvuError& error) {
    log("Failure responding to an AVPersistableContentKeyRequest when attemping to determine if "
        "key is already available for use on disk.",
        Lumeno::LogLevel::error);
    reportKeyFailure(OrvuError(AnyError(error)), asset, attempt, others);
    return;
  }

  // The handler doesn't keep the delegate alive, but it does hold the request, the asset and the
  // waiting downloads until it has run.
  std::weak_ptr<ContentKeyDelegate> weakSelf = weak_from_this();
  keyRequest->makeStreamingContentKeyRequestData(
      certificate, platform::dataFromString(keyId), keyRequestDataOptions(),
      [weakSelf, keyRequest, keyId, asset, owner, others](std::optional<platform::Data> spc,
                                                          std::optional<platform::Error> error) {
        const AttemptTag& attempt = owner.attempt;
        log("Function: handlePersistableContentKeyRequest(keyRequest:), file: "
            "Optional<ContentKeyDelegate>",
            Lumeno::LogLevel::info);
        auto self = weakSelf.lock();
        if (!self) return;
        if (error) {
          keyRequest->processContentKeyResponseError(*error);
          self->forgetPendingOnMain(keyId);
          reportKeyFailure(OrvuError(*error), asset, attempt, others);
          return;
        }
        if (!spc || spc->empty()) return;
        // A certificate answer that came after the download was cancelled or
        // started again asks for no licence.
        if (!stillRuns(owner)) {
          cancel(*keyRequest);
          return;
        }
        // These are the credentials that came with the attempt, not ones read from the asset now,
        // so a later start can't change which ones this licence request uses.
        const auto& credentials = owner.offline;
        if (!credentials) {
          reportKeyFailure(OrvuError(OrvuErrorDefined::unexpectedCredentialError), asset, attempt,
                           others);
          return;
        }
        // Filled by a refused conversion or by a thrown error. Success returns from inside the
        // try, so the shared tail below is reached with a value set and may dereference it.
        std::optional<AnyError> failure;
        try {
          // The licence is the return value, so this handler waits here until the server has
          // answered or the call has thrown.
          auto licence =
              self->requestContentKeyFromKeySecurityModule(*spc, keyId, asset, *credentials);
          platform::Error refusal;
          auto persistable = keyRequest->persistableContentKey(licence, {}, &refusal);
          if (!persistable) {
            // A refusal with AVErrorContentIsNotAuthorized, for example, reaches the request as
            // that platform error, while the host is told otpDoNotSupportDownload.
            failure = refusal;
          } else {
            // Saved before the request is answered: if the write throws, the request fails and the
            // video isn't counted as having its key.
            self->writePersistableContentKey(*persistable, keyId);
            keyRequest->processContentKeyResponse(platform::AVContentKeyResponse(*persistable));
            // Captures the delegate strongly, so the bookkeeping for a saved key still runs if its
            // other owners let go in the meantime.
            platform::DispatchQueue::main()->async([self, keyId] { self->keySaved(keyId); });
            return;
          }
        } catch (const OrvuError& thrown) {
          failure = thrown;
        }
        // The map entry stays: the video gets no all-saved notification.
        keyRequest->processContentKeyResponseError(asPlatformError(*failure));
        self->forgetPendingOnMain(keyId);
        reportKeyFailure(keyFailureForHost(*failure), asset, attempt, others);
      });
}

// Clears the saved key's waiters and notifies the videos that now wait for nothing. If A waits for
// k1 and k2 and B for k1, saving k1 notifies B, and saving k2 then notifies A. A key saved with no
// waiters, as a playback can do, posts nothing.
void ContentKeyDelegate::keySaved(const std::string& keyId) {
  std::vector<std::string> allSaved;
  {
    std::lock_guard lock(mutex_);
    auto entry = contentKeyToStreamNameMap_.find(keyId);
    if (entry != contentKeyToStreamNameMap_.end()) {
      // The entry must be gone before the loop: hasOutstandingKeysLocked would otherwise find each
      // video in this very entry and none would count as finished. Moving the waiters out first
      // keeps them usable after the erase.
      auto waiters = std::move(entry->second);
      contentKeyToStreamNameMap_.erase(entry);
      // The one saved key serves every video that waits for it.
      for (const auto& [videoId, waiter] : waiters)
        if (!hasOutstandingKeysLocked(videoId)) allSaved.push_back(videoId);
    }
    // After the bookkeeping, as the save's last step.
    pendingPersistableContentKeyIdentifiers_.erase(keyId);
  }
  // Posted with the lock released, so an observer can call back into the delegate without blocking
  // on mutex_.
  for (const auto& videoId : allSaved)
    sdkNotificationCenter()->post(ContentKeyDelegateDidSaveAllPersistableContentKey, nullptr,
                                  {{"name", videoId}});
}

ContentKeyDelegate::KeyWaiters ContentKeyDelegate::otherDownloadsWaiting(
    const std::string& keyId, const OrvuAsset& asset, const AttemptTag& attempt) const {
  // A failed playback request concerns that playback alone, so downloads waiting for the same key
  // are not told.
  if (attempt.kind != Attempt::download) return {};
  return downloadsWaiting(keyId, asset.videoId());
}

// Takes a snapshot under the lock and returns strong pointers, so the caller can report without
// holding mutex_ and the assets stay alive until it is done.
ContentKeyDelegate::KeyWaiters ContentKeyDelegate::downloadsWaiting(
    const std::string& keyId, const std::string& exceptVideoId) const {
  KeyWaiters waiting;
  std::lock_guard lock(mutex_);
  auto entry = contentKeyToStreamNameMap_.find(keyId);
  if (entry == contentKeyToStreamNameMap_.end()) return waiting;
  for (const auto& [videoId, waiter] : entry->second) {
    // The map holds its assets weakly; a waiter whose asset has been released is skipped, but its
    // entry stays.
    auto asset = waiter.asset.lock();
    if (asset && videoId != exceptVideoId) waiting.emplace_back(asset, waiter.attempt);
  }
  return waiting;
}

void ContentKeyDelegate::reportKeyFailure(const OrvuError& error,
                                          const std::shared_ptr<OrvuAsset>& asset,
                                          const AttemptTag& attempt, const KeyWaiters& others) {
  reportError(error, asset, attempt);
  reportToWaiting(error, others);
}

void ContentKeyDelegate::reportUpdateFailure(const OrvuError& error,
                                             const platform::AVContentKeySession& session,
                                             const std::string& identifier,
                                             const std::string& keyId) const {
  // The attempts that use the key on that session: the play that runs, or
  // the downloads that wait for it.
  if (attemptOf(session) == Attempt::playback) {
    // The full key URI, not the id taken from it, is matched against the running play. If no play
    // runs or it doesn't own this key, nothing is reported.
    auto playing = playThatRuns();
    if (auto owner = playing ? runningOwner(*playing, identifier) : nullptr)
      reportError(error, owner, playing->attempt);
    return;
  }
  reportToWaiting(error, downloadsWaiting(keyId, ""));
}

void ContentKeyDelegate::reportToWaiting(const OrvuError& error, const KeyWaiters& others) {
  // Each asset gets the error with the attempt stored when its own requests were raised, not with
  // that of the request that failed.
  for (const auto& [waiting, waitingAttempt] : others) reportError(error, waiting, waitingAttempt);
}

// The caller must hold mutex_. A video counts as outstanding while at least one key entry lists
// it, including an entry left by a failed request.
bool ContentKeyDelegate::hasOutstandingKeysLocked(const std::string& videoId) const {
  for (const auto& [keyId, waiters] : contentKeyToStreamNameMap_)
    if (waiters.count(videoId)) return true;
  return false;
}

// Drops the id from the pending set later, on the main queue, so it may still be there when this
// returns. The waiter map isn't touched. A delegate released before then makes this a no-op.
void ContentKeyDelegate::forgetPendingOnMain(const std::string& keyId) {
  std::weak_ptr<ContentKeyDelegate> weakSelf = weak_from_this();
  platform::DispatchQueue::main()->async([weakSelf, keyId] {
    auto self = weakSelf.lock();
    if (!self) return;
    std::lock_guard lock(self->mutex_);
    self->pendingPersistableContentKeyIdentifiers_.erase(keyId);
  });
}

void ContentKeyDelegate::didProvidePersistableContentKeyRequest(
    platform::AVContentKeySession& session,
    std::shared_ptr<AVPersistableContentKeyRequest> keyRequest) {
  trace("contentKeySession(_:didProvide:)");
  handlePersistableContentKeyRequest(keyRequest, attemptOf(session));
}

// Stores the replacement key the session hands over. Waiters and the pending set stay as they are,
// and no notification is posted.
void ContentKeyDelegate::didUpdatePersistableContentKey(platform::AVContentKeySession& session,
                                                        const platform::Data& persistableContentKey,
                                                        const std::string& keyIdentifier) {
  trace("contentKeySession(_:didUpdatePersistableContentKey:forContentKeyIdentifier:)");
  auto keyId = keyIdOf(keyIdentifier);
  if (!keyId) {
    log(kNoKeyIdInRequest, Lumeno::LogLevel::error);
    return;
  }
  debugLog("contentKeyIdentifier is " + *keyId);
  // One rename replaces the old key: there is no moment without a key file,
  // and a failed write leaves the old key usable.
  try {
    writePersistableContentKey(persistableContentKey, *keyId);
  } catch (const OrvuError& error) {
    log("Failed to write updated persistable content key to disk: " + error.message,
        Lumeno::LogLevel::error);
    // An unsafe id lands here too, as the contentIdNotFound thrown by the write.
    reportUpdateFailure(error, session, keyIdentifier, *keyId);
  }
}

}  // namespace orvu
