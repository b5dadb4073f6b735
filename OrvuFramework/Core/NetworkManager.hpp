#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/OrvuError.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Foundation/URLRequest.hpp"

namespace platform {
class OperationQueue;
class URLCache;
class URLSession;
struct URLSessionConfiguration;
}  // namespace platform

namespace orvu {

struct CrashInfo;

// The library's small HTTP client: caption files, the FairPlay application
// certificate and crash-report uploads go through one shared URL session and
// the URL cache behind it. Each request family asks for its own session
// settings; a change replaces the session by one made from a copy of its
// configuration (same cache), while running tasks finish on the old one.
//
// Threading: every member may be called from any thread. The cache and the
// session are created, compared and replaced under one lock, and a request
// takes the session in the same step as it settles the settings. Completions
// run on one serial callback queue that every session of the manager shares
// (so completions of an old and a new session never overlap), never on the
// caller's queue and never on the main queue.
class NetworkManager {
 public:
  // Created on first use, never destroyed.
  static std::shared_ptr<NetworkManager> shared();

  // The name of the cache's directory inside the Caches directory.
  static constexpr const char* kCacheDirectoryName = "OrvuURLCache";
  static constexpr std::size_t kCacheMemoryCapacity = 20 * 1024 * 1024;
  static constexpr std::size_t kCacheDiskCapacity = 100 * 1024 * 1024;

  // The analytics service's base address ("https://host[:port]"), from which
  // the crash-report address is formed. A setting; read on every upload.
  static std::string analyticsBaseAddress();
  static void setAnalyticsBaseAddress(std::string address);

  // Both created on first use.
  std::shared_ptr<platform::URLCache> cache();
  std::shared_ptr<platform::URLSession> session();

  // Keeps the session when its three settings already match, else replaces it.
  void configureSession(double timeoutForResource, bool waitsForConnectivity,
                        platform::URLRequest::CachePolicy cachePolicy);

  // Downloads `from` and puts the body at `to`, whatever the HTTP status;
  // only a 2xx answer is cached. The completion receives the stored file's
  // URL; it does not run when the transfer or the file replacement fails
  // (those failures are printed).
  void downloadCaptionFile(const platform::URL& from, const platform::URL& to,
                           std::function<void(const platform::URL&)> completion);
  // Exactly one of data and error is set. Failures without a body are also
  // reported to the analytics client. A URL that is not https is refused
  // unsent, with the platform's insecure-load error (-1022).
  void requestCertificate(
      const platform::URL& url,
      std::function<void(std::optional<platform::Data>, std::optional<OrvuError>)> completion);
  // True when the service answered 2xx; the reply's body is not read past
  // AnswerLimits::crashUploadReply, and its status still decides. A list that
  // cannot be encoded is not sent: the completion receives false, so the
  // caller keeps the records. Returns false, and never completes, when the
  // analytics address gives no URL.
  bool sendCrashLogs(const std::vector<CrashInfo>& logs, std::function<void(bool)> completion);

 private:
  std::shared_ptr<platform::URLCache> cacheLocked();
  std::shared_ptr<platform::URLSession> sessionLocked();
  std::shared_ptr<platform::URLSession> makeSessionLocked(
      platform::URLSessionConfiguration configuration);
  // Settles the settings and returns the session to use, in one step.
  std::shared_ptr<platform::URLSession> sessionFor(double timeoutForResource,
                                                   bool waitsForConnectivity,
                                                   platform::URLRequest::CachePolicy cachePolicy);

  std::mutex mutex_;
  std::shared_ptr<platform::URLCache> cache_;
  std::shared_ptr<platform::URLSession> session_;
  std::shared_ptr<platform::OperationQueue> delegateQueue_;
};

// The user's preferred languages joined with ",": the "accept-language"
// header of licence requests. Computed once, on first use.
const std::string& preferredLanguagesHeader();

}  // namespace orvu
