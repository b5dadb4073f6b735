/*
 * Answers key requests of the playback and download key sessions and handles their failures. Each
 * request is first tied to an attempt, through the owners recorded before a hand-over, the owners
 * remembered from an earlier arrival, or the play that runs. It is then cancelled, handed over for
 * a persistable key, or answered online: certificate, request data, licence exchange, key
 * response. The online path blocks its queue twice, for the certificate and for the licence, and
 * checks between them that the attempt still runs. The bookkeeping maps share one mutex, which is
 * not held while the registry or the network is asked.
 */
#include "OrvuFramework/Streaming/ContentKeyDelegate.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "OrvuFramework/Core/AttemptRegistry.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Core/RuntimeTypeName.hpp"
#include "OrvuFramework/Core/TraceLine.hpp"
#include "OrvuFramework/Streaming/ContentKeyManager.hpp"
#include "OrvuFramework/Streaming/KeyDeliveryFailure.hpp"
#include "OrvuFramework/Streaming/LicenceExchange.hpp"
#include "OrvuFramework/Streaming/LicenceRequest.hpp"
#include "OrvuFramework/Streaming/LicenceResponse.hpp"
#include "OrvuFramework/Streaming/StreamingLog.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/DispatchSemaphore.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Home.hpp"

namespace orvu {

using platform::AVContentKeyRequest;
using platform::AVContentKeySession;

void ContentKeyDelegate::trace(std::string_view signature, std::string_view suffix) const {
  // typeid of *this gives the dynamic type, so an object of a derived class is traced under its
  // own class name.
  log(traceLine(signature, unqualifiedTypeName(typeid(*this)), suffix), Lumeno::LogLevel::info);
}

std::optional<std::filesystem::path> ContentKeyDelegate::contentKeyDirectory() {
  // Held over the check, the creation and the store, so two first callers cannot both create the
  // directory. The mutex is not recursive: code that already holds it must not call this method.
  std::lock_guard lock(mutex_);
  if (!contentKeyDirectory_) {
    auto documents = platform::Home::documents();
    if (documents.empty()) {
      log("Unable to determine library URL", Lumeno::LogLevel::error);
      return std::nullopt;
    }
    std::filesystem::path directory = documents / ".keys";
    auto& files = platform::FileManager::defaultManager();
    // Parents are not made. Not kept on failure, so a later use tries again.
    if (!files.fileExists(directory) && !files.createDirectory(directory, false)) {
      log("Unable to create directory for content keys at path: " + directory.string(),
          Lumeno::LogLevel::error);
      return std::nullopt;
    }
    contentKeyDirectory_ = std::move(directory);
  }
  // A copy of the cached path. Once it is set, later calls do not look at the disk again, so a
  // directory removed afterwards goes unnoticed here.
  return contentKeyDirectory_;
}

std::set<std::string> ContentKeyDelegate::pendingPersistableContentKeyIdentifiers() const {
  std::lock_guard lock(mutex_);
  // Returned by value: the caller gets a snapshot it can walk without the lock, and which may be
  // out of date at once.
  return pendingPersistableContentKeyIdentifiers_;
}

std::map<std::string, std::set<std::string>> ContentKeyDelegate::contentKeyToStreamNameMap() const {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::set<std::string>> videos;
  // Keeps the video ids and drops each waiter's asset and attempt. A key k1 awaited by videos v1
  // and v2 gives k1 -> {v1, v2}; a key with no waiters would not appear, as its entry is made only
  // in the inner loop.
  for (const auto& [keyId, waiters] : contentKeyToStreamNameMap_)
    for (const auto& [videoId, waiter] : waiters) videos[keyId].insert(videoId);
  return videos;
}

// Turns the asynchronous certificate request into a blocking call. The completion must be able to
// run while the caller's queue is blocked, or the wait never ends.
platform::Data ContentKeyDelegate::requestApplicationCertificate(const platform::URL& certUrl) {
  trace("requestApplicationCertificate(certUrl:)", ", id: " + certUrl.absoluteString());
  // Shared with the completion, which may run after a caller gave up.
  struct Slots {
    std::mutex mutex;
    std::optional<platform::Data> data;
    // Preset, so a completion that brings neither data nor an error still leaves something to
    // throw.
    OrvuError error{OrvuErrorDefined::missingApplicationCertificate};
    // Starts at 0 and counts signals: a completion that runs before the wait raises it to 1, and
    // the wait then returns at once.
    platform::DispatchSemaphore done{0};
  };
  auto slots = std::make_shared<Slots>();
  NetworkManager::shared()->requestCertificate(
      certUrl, [slots](std::optional<platform::Data> data, std::optional<OrvuError> error) {
        {
          std::lock_guard lock(slots->mutex);
          slots->data = std::move(data);
          if (error) slots->error = std::move(*error);
        }
        // Signalled after the inner scope has released the lock, so the woken caller does not run
        // into a mutex still held here.
        slots->done.signal();
      });
  // The request's own time-out ends the wait.
  slots->done.wait();
  std::lock_guard lock(slots->mutex);
  // Data wins even when an error came with it. The bytes are not inspected: a present but empty
  // certificate is returned like any other.
  if (slots->data) return *slots->data;
  log("throw: missingApplicationCertificate", Lumeno::LogLevel::error);
  throw slots->error;
}

bool ContentKeyDelegate::shouldRequestPersistableContentKey(const std::string& withIdentifier) {
  trace("shouldRequestPersistableContentKey(withIdentifier:)", ", id: " + withIdentifier);
  std::lock_guard lock(mutex_);
  return pendingPersistableContentKeyIdentifiers_.count(withIdentifier) > 0;
}

void ContentKeyDelegate::handleStreamingContentKeyRequest(
    const std::shared_ptr<AVContentKeyRequest>& keyRequest) {
  // There is no session to ask here, so the request counts as a playback's. As a raised request it
  // may take an owner recorded for it in advance.
  answerKeyRequest(keyRequest, Attempt::playback, Arrival::raised);
}

// Decides the course of a streaming request in order: no key id fails it, no running owner cancels
// it, then it is handed over or answered online. Renewals come through here too, with another
// arrival.
void ContentKeyDelegate::answerKeyRequest(const std::shared_ptr<AVContentKeyRequest>& keyRequest,
                                          Attempt kind, Arrival arrival) {
  trace("handleStreamingContentKeyRequest(keyRequest:)");
  const auto& identifier = keyRequest->identifier();
  debugLog("#### CMAF Debug: keyRequest.identifier is " +
           (identifier ? "Optional(\"" + *identifier + "\")" : std::string("nil")));
  auto keyId = keyIdOf(identifier);
  if (!keyId) {
    log("Failed to retrieve the keyId from the keyRequest!", Lumeno::LogLevel::error);
    // Answered, so that the item fails instead of waiting for ever.
    keyRequest->processContentKeyResponseError(
        OrvuError(OrvuErrorDefined::contentIdNotFound).asPlatformError());
    return;
  }
  // Answered for the attempt that raised it, with its own object, however
  // many objects name the key; its answer, however late, is that attempt's.
  auto owner = ownerOfRequest(keyRequest, kind, arrival);
  // Ownership is checked against the whole URI, while the calls below use only its host, the key
  // id. The identifier is dereferenced unchecked because a key id can only come from one that is
  // present.
  auto asset = owner ? runningOwner(*owner, *identifier) : nullptr;
  if (!asset) {
    cancel(*keyRequest);
    return;
  }

  // The pending set is asked first, so the disk is looked at only for a key that is not pending.
  // For a playback with a key file, the request is handed over when the flag is false and answered
  // online when it is true; a download is handed over in both cases.
  bool persistable =
      shouldRequestPersistableContentKey(*keyId) || persistableContentKeyExistsOnDisk(*keyId);
  // A download's request is made persistable whatever the flag says: an
  // online start while it waits must not take its key file.
  if (kind == Attempt::download || (persistable && !shouldAlwaysProvideOnlineKey)) {
    // Recorded before the hand-over, since the persistable request may be delivered before the
    // next line runs. It finds its owner under this same kind, arrival and identifier.
    awaitDelivery(kind, Arrival::handedOver, *identifier, *owner);
    auto refusal = keyRequest->respondByRequestingPersistableContentKeyRequest();
    if (!refusal) return;
    // A refused hand-over delivers nothing. Its record, left in place, would be given to the next
    // persistable request for this URI, which may belong to another attempt.
    forgetLastAwaited(kind, Arrival::handedOver, *identifier);
    // The original request is still open after a refusal, so it gets an online answer; the refusal
    // is reported as a failure all the same.
    answerOnline(keyRequest, asset, *keyId, *owner);
    reportKeyFailure(OrvuError(*refusal), asset, owner->attempt,
                     otherDownloadsWaiting(*keyId, *asset, owner->attempt));
    return;
  }
  answerOnline(keyRequest, asset, *keyId, *owner);
}

platform::Data ContentKeyDelegate::certificateFor(const std::shared_ptr<OrvuAsset>& asset) {
  auto text = asset->certificateUrl();
  auto certUrl = text ? platform::URL::string(*text) : std::nullopt;
  // A missing URL text and a text that does not parse end in the same error, before any network
  // use.
  if (!certUrl) throw OrvuError(OrvuErrorDefined::missingApplicationCertificate);
  return requestApplicationCertificate(*certUrl);
}

platform::AVContentKeyRequestOptions ContentKeyDelegate::keyRequestDataOptions() {
  return {{platform::AVContentKeyRequestProtocolVersionsKey, std::vector<int>{1}}};
}

// Works in two stages: the certificate is fetched on the calling queue, then the rest runs in the
// completion that delivers the request data. Every failure caught here is passed on to the key
// request, so this method does not throw an OrvuError for a missing certificate.
void ContentKeyDelegate::answerOnline(const std::shared_ptr<AVContentKeyRequest>& keyRequest,
                                      const std::shared_ptr<OrvuAsset>& asset,
                                      const std::string& keyId, const AttemptCredentials& owner) {
  const AttemptTag& attempt = owner.attempt;
  platform::Data certificate;
  try {
    certificate = certificateFor(asset);
  } catch (const OrvuError& error) {
    // Reported first: the item's failure handling reads the session error log.
    reportError(OrvuError(AnyError(error)), asset, attempt);
    keyRequest->processContentKeyResponseError(error.asPlatformError());
    return;
  }
  TallyoTrackingManager::shared()->trackEvent(TallyoPlayerEvent::certificateRequestCompleted);

  // The completion holds the delegate weakly, so a pending request does not keep it alive. The
  // request, asset and owner are captured by value, because the reference parameters are gone by
  // the time it runs.
  std::weak_ptr<ContentKeyDelegate> weakSelf = weak_from_this();
  keyRequest->makeStreamingContentKeyRequestData(
      certificate, platform::dataFromString(keyId), keyRequestDataOptions(),
      [weakSelf, keyRequest, asset, keyId, owner](std::optional<platform::Data> spc,
                                                  std::optional<platform::Error> error) {
        // Refers to the closure's own copy of the owner, not to the outer reference of the same
        // name.
        const AttemptTag& attempt = owner.attempt;
        auto self = weakSelf.lock();
        if (!self) return;
        if (error) {
          keyRequest->processContentKeyResponseError(*error);
          return;
        }
        if (!spc || spc->empty()) return;
        // A certificate answer that came after the playback was replaced
        // asks for no licence.
        if (!stillRuns(owner)) {
          cancel(*keyRequest);
          return;
        }
        // The credentials come from the owner's snapshot, not from the asset, whose credentials
        // may have been replaced by a later start.
        const auto& credentials = owner.online;
        if (!credentials) {
          OrvuError missing(OrvuErrorDefined::unexpectedCredentialError);
          reportError(missing, asset, attempt);
          // Answered, so the item fails instead of waiting for ever.
          keyRequest->processContentKeyResponseError(missing.asPlatformError());
          return;
        }
        log("calling requestContentKey From KSM ", Lumeno::LogLevel::info);
        try {
          auto licence =
              self->requestContentKeyFromKeySecurityModule(*spc, keyId, asset, *credentials);
          keyRequest->processContentKeyResponse(platform::AVContentKeyResponse(std::move(licence)));
        } catch (const OrvuError& failure) {
          // Recorded before the platform fails the item, whose failure
          // handling reads the session error log.
          bool muted = recordKeyDeliveryFailure(failure, asset, attempt);
          keyRequest->processContentKeyResponseError(failure.asPlatformError());
          // The result decides only whether the debug line is written; the request has been failed
          // in either case.
          if (!muted) return;
          if (auto sessionLog = asset->sessionErrorLog(); sessionLog && !sessionLog->empty())
            debugLog("Should be first sessionErrorLog is " +
                     std::to_string(sessionLog->front().code));
        }
      });
}

platform::Data ContentKeyDelegate::requestContentKeyFromKeySecurityModule(
    const platform::Data& spcData, const std::string&, const std::shared_ptr<OrvuAsset>& asset,
    const Credentials& credentials) {
  trace("requestContentKeyFromKeySecurityModule(spcData:keyId:asset:credentials:)");
  // An unset retry flag counts as false when the server is chosen.
  auto endpoint = LicenceRequest::endpoint(asset->licenseServer(), asset->fallbackLicenseServers(),
                                           asset->isRetry().value_or(false), asset->retryAttempt());
  LicenceRequestContent content;
  content.tech = Tech::fps;
  content.spc = spcData;
  content.credentials = credentials;
  // The flag has three states. True sends the asset's session licence with the request, false
  // stores the one from the answer further down, and unset does neither. Comparing with true and
  // false, instead of testing the optional, keeps them apart.
  if (asset->isQualityChanged() == true) {
    if (auto online = asset->onlineCredentials()) content.sessionLicense = online->sessionLicense;
  }
  content.bundleIdentifier = platform::Bundle::main()->bundleIdentifier();
  content.analyticsSessionId = TallyoTrackingManager::shared()->sessionId(asset->videoId());

  LicenceResponse response = LicenceExchange::obtain(endpoint, content);
  // Reached only after a successful exchange: a throw from the line above leaves the asset's
  // watermarks and session licence as they were.
  asset->handleWaterMarkPayload(response.annotationCode, credentials);
  if (asset->isQualityChanged() == false) asset->setOnlineSessionLicense(response.sessionLicense);
  return response.licence;
}

std::optional<AttemptCredentials> ContentKeyDelegate::ownerOfRequest(
    const std::shared_ptr<AVContentKeyRequest>& keyRequest, Attempt kind, Arrival arrival) {
  const auto& identifier = keyRequest->identifier();
  std::optional<AttemptCredentials> owner;
  {
    std::lock_guard lock(mutex_);
    // The map holds requests weakly, so entries of finished requests are swept out here on each
    // lookup. Expired keys stay correctly ordered, because owner_less compares control blocks and
    // not the pointed-to objects.
    std::erase_if(requestOwners_, [](const auto& entry) { return entry.first.expired(); });
    // A retry of the request stays with the attempt it began in.
    if (auto known = requestOwners_.find(keyRequest); known != requestOwners_.end())
      return known->second;
    // A renewal or a failure skips this step: taking a record would rob a request that is still to
    // be delivered.
    if (arrival != Arrival::other && identifier)
      owner = takeAwaitedLocked({kind, arrival, *identifier}, Awaited::oldest);
  }
  // An item's request: the play that runs, whichever object began it.
  if (!owner && kind == Attempt::playback) owner = playThatRuns();
  // A download's request without a record ends here, as the running play must not be charged with
  // it. Nothing is remembered, so a later arrival of the same request is looked up afresh.
  if (!owner) return std::nullopt;
  std::lock_guard lock(mutex_);
  // The lock was released while the running play was looked up, so another thread may have stored
  // an owner meanwhile. emplace then keeps the stored one, and both callers get the same owner.
  return requestOwners_.emplace(keyRequest, std::move(*owner)).first->second;
}

std::optional<AttemptCredentials> ContentKeyDelegate::playThatRuns() {
  auto playing = AttemptRegistry::shared().runningPlaybackOwner();
  if (!playing) return std::nullopt;
  return playing->runningAttemptWithCredentials(Attempt::playback);
}

std::shared_ptr<OrvuAsset> ContentKeyDelegate::runningOwner(const AttemptCredentials& owner,
                                                            const std::string& identifier) {
  auto asset = owner.asset.lock();
  // The object may be gone, or alive while its attempt has ended; both give none. A request for
  // URI C also gives none when the running play names only A and B.
  if (!asset || !stillRuns(owner)) return nullptr;
  // A request of another video's item, replaced since, is not this play's.
  return asset->hasKeyId(identifier) ? asset : nullptr;
}

void ContentKeyDelegate::cancel(AVContentKeyRequest& keyRequest) {
  // The platform hears that nobody waits for this key any more; an item that
  // still waits fails instead of hanging.
  keyRequest.processContentKeyResponseError(
      platform::Error(platform::NSURLErrorDomain, platform::NSURLErrorCancelled, "cancelled"));
}

void ContentKeyDelegate::awaitDelivery(Attempt kind, Arrival arrival, const std::string& identifier,
                                       const AttemptCredentials& owner) {
  std::lock_guard lock(mutex_);
  // One queue per kind, arrival and URI. If attempts P and then Q hand over the same URI, the
  // first delivery takes P and the second takes Q.
  awaitedOwners_[{kind, arrival, identifier}].push_back(owner);
}

void ContentKeyDelegate::forgetLastAwaited(Attempt kind, Arrival arrival,
                                           const std::string& identifier) {
  std::lock_guard lock(mutex_);
  // Takes the newest record, since older ones belong to earlier hand-overs not yet delivered. Does
  // nothing when no record is left.
  takeAwaitedLocked({kind, arrival, identifier}, Awaited::newest);
}

std::optional<AttemptCredentials> ContentKeyDelegate::takeAwaitedLocked(const AwaitedKey& key,
                                                                        Awaited which) {
  auto awaited = awaitedOwners_.find(key);
  if (awaited == awaitedOwners_.end()) return std::nullopt;
  // An entry found in the map has at least one owner, so front and back are valid without a check.
  auto& owners = awaited->second;
  std::optional<AttemptCredentials> owner;
  if (which == Awaited::oldest) {
    owner = std::move(owners.front());
    owners.pop_front();
  } else {
    owner = std::move(owners.back());
    owners.pop_back();
  }
  // Keeps that rule by removing an emptied queue. The owner was moved out before, and the
  // reference to the queue must not be used after this.
  if (owners.empty()) awaitedOwners_.erase(awaited);
  return owner;
}

bool ContentKeyDelegate::stillRuns(const AttemptCredentials& owner) {
  return AttemptRegistry::shared().isRunning(owner.attempt, owner.videoId);
}

Attempt ContentKeyDelegate::attemptOf(const AVContentKeySession& session) {
  // Compares addresses, so every session other than the download session counts as playback, also
  // when there is no download session.
  return &session == ContentKeyManager::shared()->downloadContentKeySession.get()
             ? Attempt::download
             : Attempt::playback;
}

void ContentKeyDelegate::didProvideContentKeyRequest(AVContentKeySession& session,
                                                     std::shared_ptr<AVContentKeyRequest> request) {
  trace("contentKeySession(_:didProvide:)");
  answerKeyRequest(request, attemptOf(session), Arrival::raised);
}

void ContentKeyDelegate::didProvideRenewingContentKeyRequest(
    AVContentKeySession& session, std::shared_ptr<AVContentKeyRequest> request) {
  trace("contentKeySession(_:didProvideRenewingRequest:)");
  // A renewal keeps the owner remembered from its first arrival. With none remembered, a
  // playback's falls to the play that runs and a download's is cancelled.
  answerKeyRequest(request, attemptOf(session), Arrival::other);
}

bool ContentKeyDelegate::shouldRetryContentKeyRequest(
    AVContentKeySession&, std::shared_ptr<AVContentKeyRequest>,
    platform::AVContentKeyRequestRetryReason reason) {
  trace("contentKeySession(_:shouldRetry:reason:)");
  using Reason = platform::AVContentKeyRequestRetryReason;
  // Any other reason means no retry. A retried request that arrives as the same object keeps its
  // owner.
  return reason == Reason::timedOut || reason == Reason::receivedResponseWithExpiredLease ||
         reason == Reason::receivedObsoleteContentKey;
}

void ContentKeyDelegate::contentKeyRequestDidFail(AVContentKeySession& session,
                                                  std::shared_ptr<AVContentKeyRequest> keyRequest,
                                                  const platform::Error& error) {
  trace("contentKeySession(_:contentKeyRequest:didFailWithError:)");
  log("content key request has failed: " + error.localizedDescription, Lumeno::LogLevel::error);
  // The attempt the request was answered for, which hears its failure.
  auto owner = ownerOfRequest(keyRequest, attemptOf(session), Arrival::other);
  // Unlike when answering, the attempt need not still run here; only its object must be alive.
  // Dropping failures of ended attempts is left to the reporter.
  auto asset = owner ? owner->asset.lock() : nullptr;
  if (!asset) return;
  const AttemptTag attempt = owner->attempt;
  const auto& identifier = keyRequest->identifier();
  // The downloads of other videos that wait for this key fail with it.
  KeyWaiters others;
  if (auto keyId = keyIdOf(identifier)) others = otherDownloadsWaiting(*keyId, *asset, attempt);
  // This code is reported under the library's own error and returns early, so the failure is not
  // recorded a second time below.
  if (error.code == -11835) {
    reportKeyFailure(OrvuError(OrvuErrorDefined::otpDoNotSupportDownload), asset, attempt, others);
    return;
  }
  OrvuError converted(error);
  // Code 1: an error the library gave the platform itself, already handled.
  if (converted.code == 1) return;
  const bool recorded = recordKeyDeliveryFailure(converted, asset, attempt);
  // The other downloads are told whatever the recording returned; the result only gates the debug
  // output after it.
  reportToWaiting(converted, others);
  if (!recorded) return;
  if (auto sessionLog = asset->sessionErrorLog()) {
    std::string codes;
    // Codes 3 and 7 come out as [3, 7], and an empty log as [].
    for (const auto& entry : *sessionLog)
      codes += (codes.empty() ? "" : ", ") + std::to_string(entry.code);
    debugLog("sessionErrorLog is [" + codes + "]");
  }
}

}  // namespace orvu
