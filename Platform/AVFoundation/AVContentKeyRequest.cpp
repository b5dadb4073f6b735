/*
 * Carries one content key request from request data to a key or an error.
 * makeStreamingContentKeyRequestData() remembers what it asked for, processContentKeyResponse()
 * checks a licence against that through checkLicence(), and the result leaves through succeed() or
 * fail(), which run the answer callback. A request can also pass its callback on to a persistable
 * request, or start again after an expired lease. The mutex guards the state but is released
 * before callbacks and session calls, since these may come back into the request.
 */
#include "Platform/AVFoundation/AVContentKeyRequest.hpp"

#include "Platform/AVFoundation/AVContentKeySession.hpp"
#include "Platform/Foundation/URL.hpp"

namespace platform {

namespace fks = fakekeysystem;

AVContentKeyRequest::AVContentKeyRequest(std::weak_ptr<AVContentKeySession> session,
                                         std::optional<std::string> identifier,
                                         std::optional<Data> initializationData, bool isRenewal,
                                         Answer answer)
    : session_(std::move(session)),
      identifier_(std::move(identifier)),
      initializationData_(std::move(initializationData)),
      isRenewal_(isRenewal),
      answer_(std::move(answer)) {}

AVContentKeyRequest::Status AVContentKeyRequest::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

std::optional<Error> AVContentKeyRequest::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

AVContentKeyRequest::Outcome AVContentKeyRequest::outcome() const {
  std::lock_guard lock(mutex_);
  return outcome_;
}

std::optional<Error> AVContentKeyRequest::errorGiven() const {
  std::lock_guard lock(mutex_);
  return errorGiven_;
}

std::optional<Data> AVContentKeyRequest::responseGiven() const {
  std::lock_guard lock(mutex_);
  return response_;
}

void AVContentKeyRequest::makeStreamingContentKeyRequestData(
    const Data& appIdentifier, const std::optional<Data>& contentIdentifier,
    const AVContentKeyRequestOptions& options, RequestDataCompletion completion) {
  (void)options;
  // Keeps the request alive until the queued work has run.
  auto self = shared_from_this();
  std::string contentId = contentIdentifier ? stringFromData(*contentIdentifier) : std::string();
  // Not the delegate queue: the library blocks this completion on its licence call.
  DispatchQueue::global()->async(
      [self, appIdentifier, contentId, completion = std::move(completion)] {
        auto nonce = fks::randomNonce();
        auto spc = fks::makeRequestData(appIdentifier, contentId, nonce);
        // A failure here leaves status and outcome as they were, so the request can still be
        // answered. The certificate is tested again only to choose the message.
        if (!spc) {
          completion(std::nullopt,
                     makeAVError(AVErrorUnknown, fks::isCertificate(appIdentifier)
                                                     ? "The content identifier is empty"
                                                     : "The application certificate is not valid"));
          return;
        }
        {
          // Stored before the completion runs, because the completion may process a licence at
          // once and checkLicence() needs the content id and nonce. The block releases the lock
          // first.
          std::lock_guard lock(self->mutex_);
          self->binding_.requestData = fks::parseRequestData(*spc);
        }
        completion(std::move(spc), std::nullopt);
      });
}

// Answers the parsed licence if it fits this request; otherwise none, with the reason in why. A
// wrapped persistable key is tried first, as it is matched by content id alone, while a fresh
// licence must match the nonce too.
std::optional<fks::Licence> AVContentKeyRequest::checkLicence(const Data& bytes,
                                                              std::string* why) const {
  if (bytes.empty()) {
    *why = "The licence is empty";
    return std::nullopt;
  }
  std::optional<fks::RequestData> requestData;
  {
    std::lock_guard lock(mutex_);
    requestData = binding_.requestData;
  }
  if (auto inner = fks::unwrapPersistableKey(bytes)) {
    auto licence = fks::parseLicence(*inner);
    // A stored key answers any later request for its content id.
    bool fits = requestData
                    ? licence->contentId == requestData->contentId
                    : identifier_ && (licence->contentId == *identifier_ ||
                                      (URL::string(*identifier_) &&
                                       URL::string(*identifier_)->host() == licence->contentId));
    if (!fits) *why = "The persistable key is for another content key";
    return fits ? licence : std::nullopt;
  }
  auto licence = fks::parseLicence(bytes);
  if (!licence) {
    *why = "The response is not a licence of the key system";
    return std::nullopt;
  }
  // The nonce ties a licence to the latest request data, so one obtained for earlier data of the
  // same content is turned down. So is a licence that arrives before any request data was made.
  if (!requestData || licence->contentId != requestData->contentId ||
      licence->nonce != requestData->nonce) {
    *why = "The licence does not answer this key request";
    return std::nullopt;
  }
  return licence;
}

void AVContentKeyRequest::processContentKeyResponse(const AVContentKeyResponse& response) {
  const Data& bytes = response.fairPlayStreamingKeyResponseData();
  {
    std::lock_guard lock(mutex_);
    // Responses after the request is settled are dropped. The bytes are kept before they are
    // checked, so responseGiven() also shows a rejected response.
    if (outcome_ != Outcome::unanswered) return;
    response_ = bytes;
  }
  std::string why;
  auto licence = checkLicence(bytes, &why);
  if (!licence) {
    Error e = makeAVError(AVErrorUnknown, why);
    fail(Outcome::rejected, e, e);
    return;
  }
  bool persistable = fks::unwrapPersistableKey(bytes).has_value();
  // The lease flag counts only for a fresh licence; a persistable key that carries it goes on to
  // succeed().
  if (!persistable && (licence->flags & fks::kLeaseExpired)) {
    auto session = session_.lock();
    auto self = shared_from_this();
    // Holds the request and session until the retry question is answered. Meanwhile the outcome
    // stays unanswered and the answer callback unspent, so a second round can still deliver its
    // key.
    auto onAnswer = [self, session](bool retry) {
      if (retry && session) {
        // The reset comes before provide(): done afterwards, it could wipe request data already
        // made for the new round.
        self->restartForRetry();
        session->provide(self);
      } else {
        Error e = makeAVError(AVErrorUnknown, "The licence's lease has expired");
        self->fail(Outcome::rejected, e, e);
      }
    };
    if (session)
      session->askRetry(self, AVContentKeyRequestRetryReason::receivedResponseWithExpiredLease,
                        onAnswer);
    else
      onAnswer(false);
    return;
  }
  succeed(bytes, licence->contentKey);
}

void AVContentKeyRequest::processContentKeyResponseError(const Error& error) {
  {
    std::lock_guard lock(mutex_);
    if (outcome_ != Outcome::unanswered) return;
  }
  // The original error is kept for errorGiven(), while the delegate and the answer callback get
  // the round-tripped one.
  fail(Outcome::failed, error, roundTrippedError(error));
}

std::optional<Error> AVContentKeyRequest::respondByRequestingPersistableContentKeyRequest() {
  auto session = session_.lock();
  if (!session || session->refusesPersistable())
    return makeAVError(AVErrorUnknown,
                       "Persistable content keys are not available for this request");
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    if (outcome_ != Outcome::unanswered)
      return makeAVError(AVErrorUnknown, "The request was already answered");
    // Settling the outcome and taking the callback under one lock means a second call or a late
    // response finds the request answered, and only the new request can deliver the key.
    outcome_ = Outcome::persistableRequested;
    answer = std::move(answer_);
  }
  // The new request is not marked as a renewal, even when this one is.
  auto persistable = std::make_shared<AVPersistableContentKeyRequest>(
      session_, identifier_, initializationData_, false, std::move(answer));
  session->record(persistable);
  session->deliver([persistable](AVContentKeySessionDelegate& d, AVContentKeySession& s) {
    d.didProvidePersistableContentKeyRequest(s, persistable);
  });
  return std::nullopt;
}

// Clears the binding so that a licence for the old nonce no longer fits, but keeps answer_, which
// the next round still has to run.
void AVContentKeyRequest::restartForRetry() {
  std::lock_guard lock(mutex_);
  status_ = Status::requestingResponse;
  outcome_ = Outcome::unanswered;
  response_.reset();
  binding_ = {};
}

// Settles the request as failed, tells the delegate through the session, then runs the answer
// callback. If the session is gone the delegate hears nothing, but the callback still gets the
// error.
void AVContentKeyRequest::fail(Outcome outcome, const Error& given, const Error& reported) {
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    status_ = Status::failed;
    outcome_ = outcome;
    // Only an error that came from the delegate counts as given; a rejected licence leaves
    // errorGiven() empty.
    if (outcome == Outcome::failed) errorGiven_ = given;
    error_ = reported;
    answer = std::move(answer_);
  }
  if (auto session = session_.lock()) {
    auto self = shared_from_this();
    session->deliver([self, reported](AVContentKeySessionDelegate& d, AVContentKeySession& s) {
      d.contentKeyRequestDidFail(s, self, reported);
    });
  }
  if (answer) answer(std::nullopt, reported);
}

// Settles the request with its key. Unlike fail(), it sends the delegate nothing.
void AVContentKeyRequest::succeed(const Data& response, const fks::ContentKey& key) {
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    status_ = Status::receivedResponse;
    outcome_ = Outcome::responded;
    response_ = response;
    answer = std::move(answer_);
  }
  if (answer) answer(key, std::nullopt);
}

// Checks a fresh licence and wraps it for storage. Status, outcome and callback stay untouched, so
// the request still waits for a response afterwards; checkLicence() recognises the wrapped bytes
// when they are handed in.
std::optional<Data> AVPersistableContentKeyRequest::persistableContentKey(
    const Data& keyVendorResponse, const AVContentKeyRequestOptions& options, Error* error) {
  (void)options;
  std::string why;
  // A key that is already wrapped is refused here. That path sets no reason, hence the fallback
  // message below.
  auto licence = fks::unwrapPersistableKey(keyVendorResponse)
                     ? std::nullopt
                     : checkLicence(keyVendorResponse, &why);
  if (!licence) {
    if (error) *error = makeAVError(AVErrorUnknown, why.empty() ? "Not a licence" : why);
    return std::nullopt;
  }
  // A valid licence is not enough: its flags must also include the persistence bit.
  if (!(licence->flags & fks::kPersistenceAllowed)) {
    if (error)
      *error = makeAVError(AVErrorContentIsNotAuthorized, "The licence does not allow persistence");
    return std::nullopt;
  }
  return fks::wrapPersistableKey(keyVendorResponse);
}

}  // namespace platform
