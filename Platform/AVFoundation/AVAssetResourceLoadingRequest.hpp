#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/AVFoundation/AVError.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Foundation/URLRequest.hpp"

namespace platform {

class AVAssetResourceLoadingRequest;

// The part of a loading request that asks for bytes. The stand-in always asks
// for the whole resource (offset 0, to its end).
//
// Threading: every member may be called from any thread.
class AVAssetResourceLoadingDataRequest {
 public:
  std::int64_t requestedOffset() const { return 0; }
  // The whole resource: the length is not known in advance.
  std::int64_t requestedLength() const { return 0; }
  bool requestsAllDataToEndOfResource() const { return true; }
  std::int64_t currentOffset() const;
  // Appends bytes to the answer; ignored once the request is finished.
  void respond(const Data& data);

 private:
  friend class AVAssetResourceLoadingRequest;
  explicit AVAssetResourceLoadingDataRequest(AVAssetResourceLoadingRequest& owner)
      : owner_(owner) {}
  AVAssetResourceLoadingRequest& owner_;
};

// One resource the player asks the resource-loader delegate to load. The
// delegate answers with data and finishLoading(), or with finishLoading(error).
// A request that is never finished leaves whoever waits on it waiting, as on
// the platform. The request keeps a record of what happened for tests.
//
// Threading: every member may be called from any thread; the first finish
// wins, later ones are ignored.
class AVAssetResourceLoadingRequest
    : public std::enable_shared_from_this<AVAssetResourceLoadingRequest> {
 public:
  enum class Outcome { waiting, refused, finished, failed };
  using Completion = std::function<void(std::optional<Data>, std::optional<Error>)>;

  // The URL request of the resource (a GET of the whole resource).
  const URLRequest& request() const { return request_; }
  AVAssetResourceLoadingDataRequest* dataRequest() { return &dataRequest_; }
  bool isRenewalRequest() const { return isRenewal_; }

  void finishLoading();
  // The player sees a new error with code 1 and the given message.
  void finishLoading(const Error& error);
  bool isFinished() const;

  // Records.
  Outcome outcome() const;
  Data respondedData() const;
  // The error as the delegate gave it.
  std::optional<Error> errorGiven() const;

  // Stand-in internals: made by the resource loader.
  AVAssetResourceLoadingRequest(URL url, bool isRenewal, Completion completion);
  void markRefused();

 private:
  friend class AVAssetResourceLoadingDataRequest;
  void finish(Outcome outcome, std::optional<Error> error);

  const URLRequest request_;
  const bool isRenewal_;
  AVAssetResourceLoadingDataRequest dataRequest_{*this};
  mutable std::mutex mutex_;  // guards everything below
  Completion completion_;
  Outcome outcome_ = Outcome::waiting;
  Data data_;
  std::optional<Error> error_;
};

}  // namespace platform
