/*
 * Gathers the bytes a delegate supplies and turns the first ending into a single completion call.
 * respond() appends to the request's data under the request's mutex, and the two finishLoading()
 * forms and markRefused() all go through finish(), which settles the outcome once.
 */
#include "Platform/AVFoundation/AVAssetResourceLoadingRequest.hpp"

#include <utility>

namespace platform {

std::int64_t AVAssetResourceLoadingDataRequest::currentOffset() const {
  std::lock_guard lock(owner_.mutex_);
  // Requests start at offset 0, so the offset equals the bytes gathered: after answers of 100 and
  // 50 bytes it is 150.
  return static_cast<std::int64_t>(owner_.data_.size());
}

void AVAssetResourceLoadingDataRequest::respond(const Data& data) {
  std::lock_guard lock(owner_.mutex_);
  if (owner_.outcome_ != AVAssetResourceLoadingRequest::Outcome::waiting) return;
  owner_.data_.insert(owner_.data_.end(), data.begin(), data.end());
}

AVAssetResourceLoadingRequest::AVAssetResourceLoadingRequest(URL url, bool isRenewal,
                                                             Completion completion)
    : request_(std::move(url)), isRenewal_(isRenewal), completion_(std::move(completion)) {}

void AVAssetResourceLoadingRequest::finishLoading() {
  finish(Outcome::finished, std::nullopt);
}

void AVAssetResourceLoadingRequest::finishLoading(const Error& error) {
  finish(Outcome::failed, error);
}

void AVAssetResourceLoadingRequest::markRefused() {
  finish(Outcome::refused,
         makeAVError(AVErrorUnknown, "The resource loader did not load the resource"));
}

void AVAssetResourceLoadingRequest::finish(Outcome outcome, std::optional<Error> error) {
  Completion completion;
  std::optional<Data> data;
  {
    std::lock_guard lock(mutex_);
    // Test and change share one lock, so of two threads finishing together only one gets past
    // here.
    if (outcome_ != Outcome::waiting) return;
    outcome_ = outcome;
    error_ = error;
    // Moved out to run after the lock is released; a completion that reads outcome() or
    // respondedData() would otherwise deadlock.
    completion = std::move(completion_);
    if (outcome == Outcome::finished) data = data_;
  }
  if (!completion) return;
  // The waiting side gets the round-tripped error, while error_ keeps the delegate's own for
  // errorGiven().
  if (outcome == Outcome::failed)
    completion(std::nullopt, roundTrippedError(*error));
  else
    completion(std::move(data), outcome == Outcome::refused ? error : std::nullopt);
}

bool AVAssetResourceLoadingRequest::isFinished() const {
  std::lock_guard lock(mutex_);
  return outcome_ != Outcome::waiting;
}

AVAssetResourceLoadingRequest::Outcome AVAssetResourceLoadingRequest::outcome() const {
  std::lock_guard lock(mutex_);
  return outcome_;
}

Data AVAssetResourceLoadingRequest::respondedData() const {
  std::lock_guard lock(mutex_);
  return data_;
}

std::optional<Error> AVAssetResourceLoadingRequest::errorGiven() const {
  std::lock_guard lock(mutex_);
  // A refusal stores an error too, but the delegate did not give it, so it is not answered here.
  return outcome_ == Outcome::failed ? error_ : std::nullopt;
}

}  // namespace platform
