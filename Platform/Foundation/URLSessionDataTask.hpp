#pragma once

#include <functional>

#include "Platform/Foundation/URLSessionTask.hpp"

namespace platform {

// A task whose completion gets the body in memory. A completed HTTP exchange
// always yields a body (possibly empty), whatever its status; a transport
// failure yields no body, no response and an error.
class URLSessionDataTask : public URLSessionTask {
 public:
  using Completion = std::function<void(std::optional<Data>, std::optional<HTTPURLResponse>,
                                        std::optional<Error>)>;

 private:
  friend class URLSession;
  URLSessionDataTask(std::shared_ptr<URLSession> session, URLRequest request, Completion completion)
      : URLSessionTask(std::move(session), std::move(request)),
        completion_(std::move(completion)) {}
  void deliver(Outcome outcome) override {
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) {
      completion(std::move(outcome.body), std::move(outcome.response), std::move(outcome.error));
    }
  }

  Completion completion_;
};

}  // namespace platform
