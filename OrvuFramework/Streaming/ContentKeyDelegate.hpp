#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "OrvuFramework/Core/AttemptCredentials.hpp"
#include "OrvuFramework/Core/Credentials.hpp"
#include "OrvuFramework/Core/ErrorReporter.hpp"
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
// A key request belongs to one attempt of one asset object, with the
// credentials that attempt began with: a playback request to the play that
// runs as it arrives, a download's to the start that raised it, a persistable
// request to the request it was handed over from. It is answered with that
// object's servers, and its licence's watermarks and failures are that
// object's, whatever other objects name the same key. A request that no
// running attempt owns (cancelled, replaced, failed, or never ours) starts no
// certificate or licence request and is answered with a cancellation; one
// already sent goes on.
//
// Threading: session callbacks run on the session's serial delegate queue;
// the licence exchange runs on the queue that delivers the request data and
// blocks only that queue. Nothing here waits for the main queue. The flag,
// the bookkeeping and the key directory are guarded; every member may be
// called from any thread.
class ContentKeyDelegate : public platform::AVContentKeySessionDelegate,
                           public std::enable_shared_from_this<ContentKeyDelegate> {
 public:
  // True: every key request of the playback session is answered online.
  // Requests of the download session are a download's and always go to the
  // persistable branch, whatever this says.
  std::atomic<bool> shouldAlwaysProvideOnlineKey{false};

  // <Documents>/.keys, worked out and created (parent must exist) on first
  // use; none when the home is unknown.
  std::optional<std::filesystem::path> contentKeyDirectory();
  std::set<std::string> pendingPersistableContentKeyIdentifiers() const;
  // Key id to the videos whose downloads asked for it and wait for it to be
  // saved. Two videos may name one key: each waits for it.
  std::map<std::string, std::set<std::string>> contentKeyToStreamNameMap() const;

  // The certificate bytes, or throws the certificate request's OrvuError
  // (missingApplicationCertificate when it gave neither). Blocks the caller
  // until the request completes; its own time-out bounds the wait.
  platform::Data requestApplicationCertificate(const platform::URL& certUrl);
  bool shouldRequestPersistableContentKey(const std::string& withIdentifier);
  // Answers a playback request online for the play that runs, hands it over
  // to the persistable branch, or fails it (no key id, or no running play
  // names its URI).
  void handleStreamingContentKeyRequest(
      const std::shared_ptr<platform::AVContentKeyRequest>& keyRequest);

  // The licence for `spcData`; throws an OrvuError. Blocks the calling queue
  // for the exchange; never call it on the main queue.
  platform::Data requestContentKeyFromKeySecurityModule(const platform::Data& spcData,
                                                        const std::string& keyId,
                                                        const std::shared_ptr<OrvuAsset>& asset,
                                                        const Credentials& credentials);

  // --- Persistable keys ---------------------------------------------------
  // One file per key id, "<key id>-Key" in the key directory, holding the
  // platform's persistable key as it came. A key id becomes part of a path
  // (or a defaults key) only when it is one safe file-name component.

  // The key file of the key id; none for an unsafe id or without a key
  // directory.
  std::optional<std::filesystem::path> urlForPersistableContentKey(
      const std::string& withContentKeyIdentifier);
  // Whether a key file exists for the key id. An id that is not one safe
  // file-name component never has one.
  bool persistableContentKeyExistsOnDisk(const std::string& withContentKeyIdentifier);
  // Empty ids, a leading ".", and "/", "\", "%" or NUL are refused.
  static bool isSafeKeyId(const std::string& keyId);
  // Replaces the key file in one rename: readers, and a failed write, leave
  // the whole old key in place. Throws an OrvuError: contentIdNotFound for an
  // unsafe id, the file system's error otherwise.
  void writePersistableContentKey(const platform::Data& contentKey,
                                  const std::string& withContentKeyIdentifier);
  // Removes the key file and the defaults entry "<key id>-Key"; nothing when
  // there is no file (or the id is unsafe). A failed removal is reported to
  // `owner`'s playback, the asset whose keys go, when one is given.
  void deletePeristableContentKey(const std::string& withContentKeyIdentifier,
                                  const std::shared_ptr<OrvuAsset>& owner = nullptr);
  // The key files of the asset's key URIs in order, stopping at the first URI
  // without a host.
  void deleteAllPeristableContentKeys(const std::shared_ptr<OrvuAsset>& forAsset);
  // Requests a persistable key on the download session for every key URI of
  // the asset without a key file. When none of the video's keys is left
  // outstanding it posts ContentKeyDelegateDidSaveAllPersistableContentKey at
  // once, on the calling thread (the main queue: the bookkeeping of saved
  // keys runs there too). A URI without a host, or whose host is not a safe
  // key id, fails the download with contentIdNotFound (the error reporter
  // cancels it and posts "AssetDownloadFailedNotification") and requests no
  // later key.
  void requestPersistableContentKeys(const std::shared_ptr<OrvuAsset>& forAsset);
  // Answers from the key file when there is one (no network), else asks the
  // licence service with the offline credentials, saves the persistable key
  // and answers with it. The bookkeeping of a saved key runs on the main
  // queue. Failures are the attempt's: the download's for a request of the
  // download session, else an offline playback's.
  // The request belongs to the attempt of `kind` of the request it was
  // handed over from; else to the one that runs when it arrives.
  void handlePersistableContentKeyRequest(
      const std::shared_ptr<platform::AVPersistableContentKeyRequest>& keyRequest, Attempt kind);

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
  void didProvidePersistableContentKeyRequest(
      platform::AVContentKeySession& session,
      std::shared_ptr<platform::AVPersistableContentKeyRequest> keyRequest) override;
  // An updated key replaces the old file atomically; when the write fails the
  // old key stays and the failure is reported.
  void didUpdatePersistableContentKey(platform::AVContentKeySession& session,
                                      const platform::Data& persistableContentKey,
                                      const std::string& keyIdentifier) override;

 private:
  // How a request reached the delegate.
  enum class Arrival {
    // A streaming request: raised by an item, or by the library for a
    // download.
    raised,
    // A persistable request, made by a hand-over.
    handedOver,
    // A renewal, or a failure.
    other,
  };
  // handleStreamingContentKeyRequest for a request of either session:
  // `kind` is the download's for a request of the download session.
  void answerKeyRequest(const std::shared_ptr<platform::AVContentKeyRequest>& keyRequest,
                        Attempt kind, Arrival arrival);
  // The kind of attempt whose requests come on `session`.
  static Attempt attemptOf(const platform::AVContentKeySession& session);
  void answerOnline(const std::shared_ptr<platform::AVContentKeyRequest>& keyRequest,
                    const std::shared_ptr<OrvuAsset>& asset, const std::string& keyId,
                    const AttemptCredentials& owner);
  // Downloads, each with the attempt that asked for the key.
  using KeyWaiters = std::vector<std::pair<std::shared_ptr<OrvuAsset>, AttemptTag>>;
  // handlePersistableContentKeyRequest for the request of `owner`; `others`
  // are the downloads of other videos that waited for its key as it arrived.
  void answerPersistable(
      const std::shared_ptr<platform::AVPersistableContentKeyRequest>& keyRequest,
      const std::shared_ptr<OrvuAsset>& asset, const std::string& keyId,
      const AttemptCredentials& owner, const KeyWaiters& others);
  void trace(std::string_view signature, std::string_view suffix = {}) const;
  // The application certificate of the asset's certificate URL; throws an
  // OrvuError (missingApplicationCertificate without a usable URL).
  platform::Data certificateFor(const std::shared_ptr<OrvuAsset>& asset);
  // The options of every key request data: protocol version 1.
  static platform::AVContentKeyRequestOptions keyRequestDataOptions();
  // The host of a key URI as written (never percent-decoded), or none.
  static std::optional<std::string> keyIdOf(const std::optional<std::string>& keyUri);
  void answerPersistableFromLicence(
      const std::shared_ptr<platform::AVPersistableContentKeyRequest>& keyRequest,
      const std::shared_ptr<OrvuAsset>& asset, const std::string& keyId,
      const AttemptCredentials& owner, const KeyWaiters& others);
  // Main queue: forgets the saved key's map entry (posting the all-saved
  // notification for each of its videos for which it was the last) and its
  // pending entry.
  void keySaved(const std::string& keyId);
  // The downloads of videos other than `asset`'s that wait for `keyId` now;
  // none for a playback's request. A key request is matched to one video by
  // its key: a failure of a download's request is theirs too, or they would
  // wait for ever.
  KeyWaiters otherDownloadsWaiting(const std::string& keyId, const OrvuAsset& asset,
                                   const AttemptTag& attempt) const;
  // The downloads waiting for `keyId` now, but `exceptVideoId`'s.
  KeyWaiters downloadsWaiting(const std::string& keyId, const std::string& exceptVideoId) const;
  // Reports a failure of the request for `asset`'s `attempt`, then for each
  // of `others` (the reporter drops it for an attempt that has ended).
  static void reportKeyFailure(const OrvuError& error, const std::shared_ptr<OrvuAsset>& asset,
                               const AttemptTag& attempt, const KeyWaiters& others);
  // Reports a failed write of an updated key to the attempts that use it on
  // `session`: the running play that names `identifier`, or the downloads
  // waiting for `keyId`.
  void reportUpdateFailure(const OrvuError& error, const platform::AVContentKeySession& session,
                           const std::string& identifier, const std::string& keyId) const;
  // Reports the failure to each of `others`, for the attempt that waits.
  static void reportToWaiting(const OrvuError& error, const KeyWaiters& others);
  // Whether a map entry names the video; the caller holds mutex_.
  bool hasOutstandingKeysLocked(const std::string& videoId) const;
  // Main queue: the key id leaves the pending set.
  void forgetPendingOnMain(const std::string& keyId);
  // The attempt `keyRequest` belongs to, with its object and credentials,
  // fixed at its first arrival and remembered for its renewals and its
  // failure: the one its raising or hand-over recorded for it, else, for a
  // playback's request, the play that runs. None when nothing owns it.
  std::optional<AttemptCredentials> ownerOfRequest(
      const std::shared_ptr<platform::AVContentKeyRequest>& keyRequest, Attempt kind,
      Arrival arrival);
  // The play that runs, with its object and credentials; none when none runs.
  static std::optional<AttemptCredentials> playThatRuns();
  // `owner`'s object when its attempt still runs and names `identifier`
  // among its key URIs; else none.
  static std::shared_ptr<OrvuAsset> runningOwner(const AttemptCredentials& owner,
                                                 const std::string& identifier);
  // Answers a request that no running attempt owns with a cancellation.
  static void cancel(platform::AVContentKeyRequest& keyRequest);
  // Records `owner` for the next request of `kind` for `identifier` that is
  // delivered as `arrival`; call it before the request is raised or handed
  // over. The session delivers them in that order.
  void awaitDelivery(Attempt kind, Arrival arrival, const std::string& identifier,
                     const AttemptCredentials& owner);
  // Takes back the last record of awaitDelivery: the request was refused.
  void forgetLastAwaited(Attempt kind, Arrival arrival, const std::string& identifier);
  using AwaitedKey = std::tuple<Attempt, Arrival, std::string>;
  enum class Awaited { oldest, newest };
  // Removes and gives the oldest or newest owner recorded under `key`; the
  // caller holds mutex_.
  std::optional<AttemptCredentials> takeAwaitedLocked(const AwaitedKey& key, Awaited which);
  // Whether the attempt `owner` names still runs.
  static bool stillRuns(const AttemptCredentials& owner);

  mutable std::mutex mutex_;  // guards everything below
  std::optional<std::filesystem::path> contentKeyDirectory_;
  std::set<std::string> pendingPersistableContentKeyIdentifiers_;
  // A download waiting for a key: its asset and the attempt that asked.
  struct KeyWaiter {
    std::weak_ptr<OrvuAsset> asset;
    AttemptTag attempt;
  };
  // Key id to the waiting downloads, by video id.
  std::map<std::string, std::map<std::string, KeyWaiter>> contentKeyToStreamNameMap_;
  std::map<std::weak_ptr<platform::AVContentKeyRequest>, AttemptCredentials, std::owner_less<>>
      requestOwners_;
  // The owners of the requests raised or handed over and not yet delivered,
  // oldest first.
  std::map<AwaitedKey, std::deque<AttemptCredentials>> awaitedOwners_;
};

}  // namespace orvu
