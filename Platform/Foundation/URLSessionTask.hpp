#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/HTTPURLResponse.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Foundation/URLErrors.hpp"
#include "Platform/Foundation/URLRequest.hpp"

namespace platform {

class URLSession;
namespace detail {
struct TransferHandle;
}

// One request of a session. Made suspended; resume() starts it, cancel() ends
// it with -999 (cancelled) unless it has already finished. Its completion runs
// exactly once, on the session's delegate queue, never under a lock of the
// session. Threading: every member is safe to call from any thread.
class URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
 public:
  enum class State { running, suspended, canceling, completed };

  virtual ~URLSessionTask() = default;
  URLSessionTask(const URLSessionTask&) = delete;
  URLSessionTask& operator=(const URLSessionTask&) = delete;

  std::uint64_t taskIdentifier() const { return identifier_; }
  const URLRequest& originalRequest() const { return request_; }
  State state() const;
  // The response and error once the task has completed.
  std::optional<HTTPURLResponse> response() const;
  std::optional<Error> error() const;

  void resume();
  void cancel();

 protected:
  struct Outcome {
    std::optional<Data> body;
    std::optional<URL> file;
    std::optional<HTTPURLResponse> response;
    std::optional<Error> error;
    // Run on the delegate queue just before and just after the completion
    // (the cache's memory and disk tiers).
    std::function<void(const Outcome&)> beforeDelivery;
    std::function<void()> afterDelivery;

    static Outcome failure(long code, const URL& url) {
      Outcome outcome;
      outcome.error = makeURLError(code, url.absoluteString());
      return outcome;
    }
    static Outcome success(Data body, HTTPURLResponse response) {
      Outcome outcome;
      outcome.body = std::move(body);
      outcome.response = std::move(response);
      return outcome;
    }
  };

  URLSessionTask(std::shared_ptr<URLSession> session, URLRequest request);
  // Hands the outcome to the completion; runs on the delegate queue.
  virtual void deliver(Outcome outcome) = 0;
  virtual bool isDownload() const { return false; }

 private:
  friend class URLSession;

  // The first outcome wins; later ones are dropped (a file they name is removed).
  void finish(Outcome outcome);
  void attach(std::shared_ptr<detail::TransferHandle> handle);

  const std::uint64_t identifier_;
  const URLRequest request_;
  mutable std::mutex mutex_;
  std::shared_ptr<URLSession> session_;  // held until the task completes
  State state_ = State::suspended;
  bool finished_ = false;
  std::shared_ptr<detail::TransferHandle> handle_;
  std::optional<HTTPURLResponse> response_;
  std::optional<Error> error_;
};

}  // namespace platform
