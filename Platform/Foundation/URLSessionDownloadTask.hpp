#pragma once

#include <functional>

#include "Platform/Foundation/URLSessionTask.hpp"

namespace platform {

// A task whose completion gets the body as a temporary file. The file exists
// while the completion runs and is removed when it returns: move or copy it
// there to keep it.
class URLSessionDownloadTask : public URLSessionTask {
 public:
  using Completion =
      std::function<void(std::optional<URL>, std::optional<HTTPURLResponse>, std::optional<Error>)>;

 private:
  friend class URLSession;
  URLSessionDownloadTask(std::shared_ptr<URLSession> session, URLRequest request,
                         Completion completion)
      : URLSessionTask(std::move(session), std::move(request)),
        completion_(std::move(completion)) {}
  void deliver(Outcome outcome) override;
  bool isDownload() const override { return true; }

  Completion completion_;
};

}  // namespace platform
