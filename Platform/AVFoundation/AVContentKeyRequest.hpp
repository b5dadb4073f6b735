#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/AVFoundation/AVError.hpp"
#include "Platform/AVFoundation/FakeKeySystem.hpp"
#include "Platform/Foundation/Data.hpp"

namespace platform {

class AVContentKeySession;

using AVContentKeyRequestOptions = std::map<std::string, std::any>;
// Value: std::vector<int> of protocol versions.
inline constexpr const char* AVContentKeyRequestProtocolVersionsKey =
    "AVContentKeyRequestProtocolVersionsKey";

enum class AVContentKeyRequestRetryReason {
  timedOut,
  receivedResponseWithExpiredLease,
  receivedObsoleteContentKey,
};

// The answer to a key request: a licence of the test key system, or a
// persistable key made from one.
class AVContentKeyResponse {
 public:
  explicit AVContentKeyResponse(Data fairPlayStreamingKeyResponseData)
      : data_(std::move(fairPlayStreamingKeyResponseData)) {}
  const Data& fairPlayStreamingKeyResponseData() const { return data_; }

 private:
  Data data_;
};

// One request for a content key, raised by a content-key session.
//
// Threading: every member may be called from any thread. The completion of
// makeStreamingContentKeyRequestData runs on a queue of the platform that is
// not the session's delegate queue, so it may block.
class AVContentKeyRequest : public std::enable_shared_from_this<AVContentKeyRequest> {
 public:
  enum class Status { requestingResponse, receivedResponse, retried, failed };
  // What the library did with the request (records for tests).
  enum class Outcome { unanswered, responded, failed, rejected, persistableRequested };
  using RequestDataCompletion = std::function<void(std::optional<Data>, std::optional<Error>)>;
  // Stand-in internals: how the waiting player item learns the answer.
  using Answer =
      std::function<void(std::optional<fakekeysystem::ContentKey>, std::optional<Error>)>;

  virtual ~AVContentKeyRequest() = default;

  // The key URI that raised the request, or the identifier it was asked with.
  const std::optional<std::string>& identifier() const { return identifier_; }
  const std::optional<Data>& initializationData() const { return initializationData_; }
  bool isRenewal() const { return isRenewal_; }
  Status status() const;
  std::optional<Error> error() const;

  // Request data (the test key system's SPC) for the given application
  // certificate and content id. Fails when the certificate is not one of the
  // test key system or the content id is empty.
  void makeStreamingContentKeyRequestData(const Data& appIdentifier,
                                          const std::optional<Data>& contentIdentifier,
                                          const AVContentKeyRequestOptions& options,
                                          RequestDataCompletion completion);
  // A licence that does not answer this request, an empty one or one whose
  // lease expired (unless the delegate retries) fails the request and the
  // item waiting on it.
  void processContentKeyResponse(const AVContentKeyResponse& response);
  // The delegate and the waiting item see a new error with code 1 and the
  // given message.
  void processContentKeyResponseError(const Error& error);
  // Turns the request into a persistable one, delivered to the delegate on the
  // session's queue. Returns the error when the session refuses.
  std::optional<Error> respondByRequestingPersistableContentKeyRequest();

  // Records.
  Outcome outcome() const;
  std::optional<Error> errorGiven() const;
  std::optional<Data> responseGiven() const;

  // Stand-in internals.
  AVContentKeyRequest(std::weak_ptr<AVContentKeySession> session,
                      std::optional<std::string> identifier, std::optional<Data> initializationData,
                      bool isRenewal, Answer answer);
  void restartForRetry();

 protected:
  struct Binding {
    std::optional<fakekeysystem::RequestData> requestData;  // the last request data made
  };
  std::optional<fakekeysystem::Licence> checkLicence(const Data& licence, std::string* why) const;
  void fail(Outcome outcome, const Error& given, const Error& reported);
  void succeed(const Data& response, const fakekeysystem::ContentKey& key);

  const std::weak_ptr<AVContentKeySession> session_;
  const std::optional<std::string> identifier_;
  const std::optional<Data> initializationData_;
  const bool isRenewal_;

  mutable std::mutex mutex_;  // guards everything below
  Answer answer_;
  Binding binding_;
  Status status_ = Status::requestingResponse;
  Outcome outcome_ = Outcome::unanswered;
  std::optional<Error> error_;
  std::optional<Error> errorGiven_;
  std::optional<Data> response_;

  friend class AVContentKeySession;
  friend class AVPersistableContentKeyRequest;
};

// A request whose answer may be kept on the device.
class AVPersistableContentKeyRequest : public AVContentKeyRequest {
 public:
  using AVContentKeyRequest::AVContentKeyRequest;

  // The persistable key ("PKEY1" || licence) when the licence answers this
  // request and allows persistence; otherwise none and `error` (code -11835
  // when persistence is not allowed).
  std::optional<Data> persistableContentKey(const Data& keyVendorResponse,
                                            const AVContentKeyRequestOptions& options = {},
                                            Error* error = nullptr);
};

}  // namespace platform
