#pragma once

#include <memory>

#include "Platform/Dispatch/OperationQueue.hpp"
#include "Platform/Foundation/URLSessionConfiguration.hpp"
#include "Platform/Foundation/URLSessionDataTask.hpp"
#include "Platform/Foundation/URLSessionDownloadTask.hpp"

namespace platform {

// Makes tasks for HTTP(S) requests on libcurl. Redirects are followed (at
// most 16); TLS verification is always on. Transport failures reach the
// completion as URL errors: -1001 timed out, -1002 unsupported URL, -1003
// cannot find host, -1004 cannot connect, -1005 connection lost, -1007 too
// many redirects, -1011 bad server response, -1200 secure connection failed,
// -1202 untrusted certificate, -999 cancelled, and what the configuration's
// fault injector injects (-1009, -1020, ...).
//
// Effective settings of a task: the request's cache policy, or the
// configuration's when the request says useProtocolCachePolicy; an idle
// time-out of the smaller of the request's and the configuration's; the
// configuration's resource time-out; both bounded by timeoutCap.
//
// Caching (GET data tasks with a URL cache): returnCacheDataElseLoad serves
// any stored answer without asking; reloadRevalidatingCacheData always asks,
// conditionally when the stored answer has an ETag or Last-Modified, and
// serves the stored body on 304; useProtocolCachePolicy serves a stored answer
// while fresh (max-age, Expires) and revalidates otherwise;
// reloadIgnoringLocalCacheData never reads it. Answers with status 200 are
// stored unless marked "no-store".
//
// Connections: every session's tasks share the process's kept-alive
// connections, TLS sessions and resolved host names, each opened under TLS
// settings (trusted roots) that a task must have too to reuse it.
// Invalidating a session ends its tasks, not the connections.
//
// Threading: completions run on the delegate queue (a serial operation queue
// of the session when none is given), never on the transfer thread and never
// under a lock, so a completion may wait for another session's task.
class URLSession : public std::enable_shared_from_this<URLSession> {
 public:
  // Made from the default configuration at first use.
  static std::shared_ptr<URLSession> shared();
  static std::shared_ptr<URLSession> make(URLSessionConfiguration configuration,
                                          std::shared_ptr<OperationQueue> delegateQueue = nullptr);

  const URLSessionConfiguration& configuration() const { return configuration_; }
  const std::shared_ptr<OperationQueue>& delegateQueue() const { return delegateQueue_; }

  std::shared_ptr<URLSessionDataTask> dataTask(URLRequest request,
                                               URLSessionDataTask::Completion completion);
  std::shared_ptr<URLSessionDataTask> dataTask(const URL& url,
                                               URLSessionDataTask::Completion completion);
  std::shared_ptr<URLSessionDownloadTask> downloadTask(
      URLRequest request, URLSessionDownloadTask::Completion completion);
  std::shared_ptr<URLSessionDownloadTask> downloadTask(
      const URL& url, URLSessionDownloadTask::Completion completion);

 private:
  friend class URLSessionTask;
  URLSession(URLSessionConfiguration configuration, std::shared_ptr<OperationQueue> delegateQueue);

  URLRequest requestFor(const URL& url) const;
  void start(const std::shared_ptr<URLSessionTask>& task, bool isDownload);
  // Stores a successful answer in `cache` around its delivery.
  static void storeAroundDelivery(URLSessionTask::Outcome& outcome,
                                  const std::shared_ptr<URLCache>& cache,
                                  const URLRequest& request);

  const URLSessionConfiguration configuration_;
  const std::shared_ptr<OperationQueue> delegateQueue_;
};

}  // namespace platform
