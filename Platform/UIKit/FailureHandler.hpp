#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// Where a failure that the platform reports loudly goes when a test wants to
// see it without ending the process. Hold one by a leaked pointer: a new
// launch clears its handler.
// Threading: safe from any thread; the handler runs on the failing thread,
// without the lock held.
class FailureHandler {
 public:
  using Handler = std::function<void(const std::string& message)>;

  FailureHandler();
  FailureHandler(const FailureHandler&) = delete;
  FailureHandler& operator=(const FailureHandler&) = delete;

  // None: the failing code's own default.
  void set(Handler handler);
  // Runs the handler with `message`; false when none is set.
  bool run(const std::string& message) const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Handler> handler_;
};

}  // namespace platform
