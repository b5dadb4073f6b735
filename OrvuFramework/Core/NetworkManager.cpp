/*
 * Carries the library's caption, certificate and crash report traffic over one lazily made
 * session, with a disk-backed cache where a caches directory exists. Each request asks
 * sessionFor() for the session settings it needs, which reuses the current session or replaces it
 * with an adjusted copy. Cache, session and delegate queue are shared state under one mutex, and
 * the methods ending in Locked expect it to be held. Answers arrive on a single serial delegate
 * queue, where each request's handler turns them into its caller's completion.
 */
#include "OrvuFramework/Core/NetworkManager.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "OrvuFramework/Core/AnswerLimits.hpp"
#include "OrvuFramework/Core/ErrorText.hpp"
#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/Utilities.hpp"
#include "OrvuFramework/Telemetry/CrashInfo.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/Dispatch/OperationQueue.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/CachedURLResponse.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/HTTPURLResponse.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/Locale.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Foundation/URLCache.hpp"
#include "Platform/Foundation/URLErrors.hpp"
#include "Platform/Foundation/URLSession.hpp"
#include "Platform/Foundation/URLSessionConfiguration.hpp"
#include "Platform/Foundation/UUID.hpp"

namespace orvu {
namespace {

using CachePolicy = platform::URLRequest::CachePolicy;

// Bounds a whole load in seconds, for the session, while the three below are set on single
// requests.
constexpr double kSessionResourceTimeout = 30;
// Longer than the session's 30 seconds for the whole load, which it does not extend.
constexpr double kCaptionRequestTimeout = 60;
constexpr double kCertificateRequestTimeout = 30;
constexpr double kCrashRequestTimeout = 30;

// The mutex is needed because a host may set the address while an upload reads it.
struct BaseAddress {
  std::mutex mutex;
  std::string value = "https://tallyo.invalid";
};

BaseAddress& baseAddress() {
  static auto* instance = new platform::PerLaunch<BaseAddress>;
  return instance->get();
}

bool isSuccess(int status) {
  // Both ends count: 200 and 299 succeed, while 199, 300 and a 304 do not.
  return status >= 200 && status <= 299;
}

void markHTTP3(platform::URLRequest& request) {
  if (platform::ProcessInfo::isOperatingSystemAtLeast({14, 5, 0})) {
    request.assumesHTTP3Capable = true;
  }
}

// Gives a defined error for the statuses listed. For others, such as 410, it returns none and
// deliverCertificate() builds a general error that carries the status itself.
std::optional<OrvuErrorDefined> certificateStatusCase(int status) {
  switch (status) {
    case 400:
      return OrvuErrorDefined::certificateRequestFailed;
    case 401:
      return OrvuErrorDefined::certificateRequestUnauthorized;
    case 403:
      return OrvuErrorDefined::certificateRequestForbidden;
    case 404:
      return OrvuErrorDefined::certificateRequestNotFound;
    case 405:
      return OrvuErrorDefined::certificateRequestMethodNotAllowed;
    case 408:
      return OrvuErrorDefined::certificateRequestTimeout;
    case 429:
      return OrvuErrorDefined::certificateRequestTooManyRequests;
    case 500:
      return OrvuErrorDefined::certificateRequestServerError;
    case 501:
      return OrvuErrorDefined::certificateRequestNotImplemented;
    case 502:
      return OrvuErrorDefined::certificateRequestBadGateway;
    case 503:
      return OrvuErrorDefined::certificateRequestServiceUnavailable;
    case 504:
      return OrvuErrorDefined::certificateRequestGatewayTimeout;
    default:
      return std::nullopt;
  }
}

// The codes are the platform's NSURLError numbers, such as -1001 for a timeout. A code outside the
// list returns none, and the caller then keeps the code and its localized text in a general error.
std::optional<OrvuErrorDefined> certificateTransportCase(long code) {
  switch (code) {
    case -1001:
      return OrvuErrorDefined::certificateRequestNSURLErrorTimedOut;
    case -1009:
      return OrvuErrorDefined::certificateRequestNSURLErrorConnectionOffline;
    case -1005:
      return OrvuErrorDefined::certificateRequestNSURLErrorConnectionLost;
    case -1020:
      return OrvuErrorDefined::certificateRequestNSURLErrorDataNotAllowed;
    case -1011:
      return OrvuErrorDefined::certificateRequestNSURLErrorBadServerResponse;
    default:
      return std::nullopt;
  }
}

// Puts the downloaded file in the place of `target`. The download's file may
// live on another file system, so it is first copied next to the target.
bool replaceTarget(const platform::URL& target, const platform::URL& downloaded,
                   platform::FileError& error) {
  namespace fs = std::filesystem;
  fs::path targetPath = target.path();
  fs::path staging = targetPath;
  // The random suffix keeps two downloads for the same target from writing one staging file.
  // Staying in the target's directory lets the final replacement work within one file system.
  staging += ".part-" + platform::UUID::random().uuidString();
  std::error_code copyError;
  // The overload with an error code reports a failure instead of throwing, which matters because
  // this runs inside a session's completion handler.
  if (!fs::copy_file(downloaded.path(), staging, fs::copy_options::overwrite_existing, copyError)) {
    error = {copyError.value(), copyError.message()};
    return false;
  }
  if (!platform::FileManager::defaultManager().replaceItem(targetPath, staging, &error)) {
    // The copy is removed so that failed attempts do not pile up beside the target. Its own error
    // goes to a separate variable, so the caller still gets the replacement's error.
    std::error_code ignored;
    fs::remove(staging, ignored);
    return false;
  }
  return true;
}

// Maps what a certificate request received to the completion's data or error.
void deliverCertificate(std::optional<platform::Data> data,
                        std::optional<platform::HTTPURLResponse> response,
                        std::optional<platform::Error> error,
                        const std::function<void(std::optional<platform::Data>,
                                                 std::optional<OrvuError>)>& completion) {
  // Without a completion nothing is mapped, and a failure is not tracked either.
  if (!completion) return;
  // Data decides first: once there is any, even an empty body, the response status settles the
  // outcome and the transport error is not looked at.
  if (data) {
    if (!response) {
      completion(std::nullopt, OrvuError(OrvuErrorDefined::certificateResponseEmpty));
    } else if (isSuccess(response->statusCode)) {
      completion(std::move(data), std::nullopt);
    } else if (auto defined = certificateStatusCase(response->statusCode)) {
      completion(std::nullopt, OrvuError(*defined));
    } else {
      // For example, status 410 has no defined case, so the error carries the code 410.
      completion(std::nullopt, OrvuError("Certificate Request Failed", response->statusCode));
    }
    return;
  }
  // No data arrived. The error is either general (none given), defined (-1009 gives the offline
  // case) or general with the transport's own code and text.
  std::optional<OrvuError> failure;
  if (!error) {
    failure.emplace("Certificate Request Failed with message - Unknown", 3317);
  } else if (auto defined = certificateTransportCase(error->code)) {
    failure.emplace(*defined);
  } else {
    failure.emplace("Certificate Request Failed with message - " + error->localizedDescription,
                    error->code);
  }
  // Only failures without data are tracked here; those decided by a status above are not. Tracking
  // comes first because the next line moves the error away.
  TallyoTrackingManager::shared()->trackError(*failure, false);
  completion(std::nullopt, std::move(failure));
}

}  // namespace

std::shared_ptr<NetworkManager> NetworkManager::shared() {
  static auto* instance = new platform::PerLaunch<std::shared_ptr<NetworkManager>>(
      [] { return std::make_shared<NetworkManager>(); });
  return instance->get();
}

std::string NetworkManager::analyticsBaseAddress() {
  auto& address = baseAddress();
  std::lock_guard lock(address.mutex);
  return address.value;
}

// Takes effect with the next upload; one already started keeps the address it was built with.
void NetworkManager::setAnalyticsBaseAddress(std::string value) {
  auto& address = baseAddress();
  std::lock_guard lock(address.mutex);
  address.value = std::move(value);
}

// Takes the mutex and hands over to the Locked form. Code that already holds the mutex must call
// that form directly instead of locking again.
std::shared_ptr<platform::URLCache> NetworkManager::cache() {
  std::lock_guard lock(mutex_);
  return cacheLocked();
}

std::shared_ptr<platform::URLSession> NetworkManager::session() {
  std::lock_guard lock(mutex_);
  return sessionLocked();
}

// Requires mutex_ to be held. The cache is made once and kept, so every session built here shares
// it even when the session is replaced.
std::shared_ptr<platform::URLCache> NetworkManager::cacheLocked() {
  if (cache_) return cache_;
  auto caches = platform::Home::caches();
  // With no caches directory the cache is made without a location of its own, and the request code
  // needs no special case.
  if (caches.empty()) {
    cache_ = std::make_shared<platform::URLCache>(kCacheMemoryCapacity, kCacheDiskCapacity);
    return cache_;
  }
  auto directory = platform::URL::fileURLWithPath((caches / kCacheDirectoryName).string(), true);
  // The two branches differ only in how the directory is handed over: as a URL from 13.0 on, as
  // its absolute text before that.
  if (platform::ProcessInfo::isOperatingSystemAtLeast({13, 0, 0})) {
    cache_ = std::make_shared<platform::URLCache>(kCacheMemoryCapacity, kCacheDiskCapacity,
                                                  std::optional<platform::URL>(directory));
  } else {
    cache_ = std::make_shared<platform::URLCache>(kCacheMemoryCapacity, kCacheDiskCapacity,
                                                  directory.absoluteString());
  }
  return cache_;
}

// Requires mutex_ to be held. These settings are only the starting point, since sessionFor() may
// replace the session later.
std::shared_ptr<platform::URLSession> NetworkManager::sessionLocked() {
  if (session_) return session_;
  auto configuration = platform::URLSessionConfiguration::defaultConfiguration();
  configuration.urlCache = cacheLocked();
  configuration.timeoutIntervalForResource = kSessionResourceTimeout;
  configuration.waitsForConnectivity = true;
  configuration.requestCachePolicy = CachePolicy::reloadRevalidatingCacheData;
  return makeSessionLocked(std::move(configuration));
}

std::shared_ptr<platform::URLSession> NetworkManager::makeSessionLocked(
    platform::URLSessionConfiguration configuration) {
  // One queue outlives all session replacements. Its limit of one operation keeps handlers from
  // running at the same time, even when they belong to different sessions.
  if (!delegateQueue_) {
    delegateQueue_ = platform::OperationQueue::make("NetworkManager delegate queue");
    delegateQueue_->setMaxConcurrentOperationCount(1);
  }
  // Replaces the member only: the earlier session is not cancelled here, and whoever holds a
  // pointer to it can go on using it.
  session_ = platform::URLSession::make(std::move(configuration), delegateQueue_);
  return session_;
}

// Returns a session with exactly these three settings. A caption load (30, true,
// reloadRevalidatingCacheData) followed by a certificate load (30, false, returnCacheDataElseLoad)
// makes a new session, and the next caption load makes another. Two caption loads in a row share
// one. Callers should use the returned pointer, since session() may give a different one by then.
std::shared_ptr<platform::URLSession> NetworkManager::sessionFor(double timeoutForResource,
                                                                 bool waitsForConnectivity,
                                                                 CachePolicy cachePolicy) {
  std::lock_guard lock(mutex_);
  auto current = sessionLocked();
  const auto& settings = current->configuration();
  if (settings.timeoutIntervalForResource == timeoutForResource &&
      settings.waitsForConnectivity == waitsForConnectivity &&
      settings.requestCachePolicy == cachePolicy) {
    return current;
  }
  // Changes go into a copy, so the current session's settings stay as they are and everything
  // else, such as the cache, carries over.
  auto configuration = settings;
  configuration.timeoutIntervalForResource = timeoutForResource;
  configuration.waitsForConnectivity = waitsForConnectivity;
  configuration.requestCachePolicy = cachePolicy;
  return makeSessionLocked(std::move(configuration));
}

void NetworkManager::configureSession(double timeoutForResource, bool waitsForConnectivity,
                                      CachePolicy cachePolicy) {
  (void)sessionFor(timeoutForResource, waitsForConnectivity, cachePolicy);
}

void NetworkManager::downloadCaptionFile(const platform::URL& from, const platform::URL& to,
                                         std::function<void(const platform::URL&)> completion) {
  // The completion runs only after the target was replaced. A transport error, a missing location
  // or a failed replacement ends the download without a call, so a caller cannot wait on it to
  // learn of failure.
  platform::URLRequest request(from, CachePolicy::useProtocolCachePolicy, kCaptionRequestTimeout);
  request.httpMethod = "GET";
  request.maximumBodyLength = AnswerLimits::captionFile;
  markHTTP3(request);
  auto session =
      sessionFor(kSessionResourceTimeout, true, CachePolicy::reloadRevalidatingCacheData);
  // The local variable hides the method of the same name, hence the explicit this. The handler
  // captures the cache and the target by value and never touches the manager, which thus need not
  // outlive the task.
  auto cache = this->cache();
  auto task =
      session->downloadTask(request, [request, to, cache, completion = std::move(completion)](
                                         std::optional<platform::URL> location,
                                         std::optional<platform::HTTPURLResponse> response,
                                         std::optional<platform::Error> error) {
        // A copy is stored only for a successful status and only when the cache has none for this
        // request, so an existing entry is left alone.
        if (response && isSuccess(response->statusCode) && location &&
            !cache->cachedResponse(request)) {
          platform::FileError readError;
          // The whole file is read into memory, within the body limit set on the request. A read
          // failure is printed and does not stop the file from being put in place below.
          auto bytes =
              platform::FileManager::defaultManager().contents(location->path(), &readError);
          if (bytes) {
            cache->storeCachedResponse(platform::CachedURLResponse{*response, std::move(*bytes)},
                                       request);
            LogOutput::writeLine(debugQuoted("File written to cache directrory"));
          } else {
            LogOutput::writeLine(debugQuoted("Cache write error") + " " + debugForm(readError));
          }
        }
        if (error) {
          LogOutput::writeLine(debugQuoted("Caption Download error") + " " + debugForm(*error));
          return;
        }
        if (!location) return;
        platform::FileError writeError;
        if (!replaceTarget(to, *location, writeError)) {
          LogOutput::writeLine(debugQuoted("File write error") + " " + debugForm(writeError) + " " +
                               debugQuoted("to target url") + " " + to.absoluteString());
          return;
        }
        if (completion) completion(to);
      });
  task->resume();
}

void NetworkManager::requestCertificate(
    const platform::URL& url,
    std::function<void(std::optional<platform::Data>, std::optional<OrvuError>)> completion) {
  platform::URLRequest request(url, CachePolicy::useProtocolCachePolicy,
                               kCertificateRequestTimeout);
  request.httpMethod = "GET";
  request.maximumBodyLength = AnswerLimits::certificate;
  markHTTP3(request);
  // Fetched before the address check, because a refusal is delivered on this session's delegate
  // queue too.
  auto session = sessionFor(request.timeoutInterval, false, CachePolicy::returnCacheDataElseLoad);
  if (!isHttpsURL(url)) {
    // Refused as the platform refuses a clear-text load, like the licence server.
    session->delegateQueue()->addOperation([url, completion = std::move(completion)] {
      deliverCertificate(
          std::nullopt, std::nullopt,
          platform::makeURLError(platform::NSURLErrorAppTransportSecurityRequiresSecureConnection,
                                 url.absoluteString()),
          completion);
    });
    return;
  }
  auto task = session->dataTask(request, [completion = std::move(completion)](
                                             std::optional<platform::Data> data,
                                             std::optional<platform::HTTPURLResponse> response,
                                             std::optional<platform::Error> error) {
    deliverCertificate(std::move(data), std::move(response), std::move(error), completion);
  });
  task->resume();
}

bool NetworkManager::sendCrashLogs(const std::vector<CrashInfo>& logs,
                                   std::function<void(bool)> completion) {
  // The path is appended as it is, so a base address ending in a slash would give two slashes.
  auto url = platform::URL::string(analyticsBaseAddress() + "/api/crash/log");
  // False means that nothing was started and the completion will not be called. True means that
  // the outcome comes through the completion, even when it is a failure.
  if (!url) return false;
  platform::URLRequest request(*url, CachePolicy::useProtocolCachePolicy, kCrashRequestTimeout);
  request.httpMethod = "POST";
  request.addValue("application/json", "Content-Type");
  request.addValue("application/json", "Accept");
  request.maximumBodyLength = AnswerLimits::crashUploadReply;
  // Only the status decides: a long accepting answer is still an acceptance.
  request.truncatesBodyAtMaximum = true;
  markHTTP3(request);
  auto session =
      sessionFor(kSessionResourceTimeout, true, CachePolicy::reloadRevalidatingCacheData);

  std::string body;
  // The JSON library throws when a string is not valid UTF-8, so one such record fails the whole
  // batch.
  try {
    nlohmann::json records = nlohmann::json::array();
    for (const auto& record : logs) records.push_back(record.toJson());
    body = records.dump();
  } catch (const nlohmann::json::exception& encodingError) {
    log(std::string("Function: sendCrashLogs(_:completion:), file: NetworkManager, error ") +
            encodingError.what(),
        Lumeno::LogLevel::error);
    // Sending no body could be answered 2xx, and the caller would then drop
    // the records it could not send.
    session->delegateQueue()->addOperation([completion = std::move(completion)] {
      if (completion) completion(false);
    });
    // True although nothing was sent, because the completion queued above still reports the
    // failure.
    return true;
  }
  log("======== Tallyo ======== Crash Logging API JSON - " + body, Lumeno::LogLevel::info);
  request.httpBody = platform::Data(body.begin(), body.end());

  auto task = session->dataTask(
      request, [completion = std::move(completion)](
                   std::optional<platform::Data>, std::optional<platform::HTTPURLResponse> response,
                   std::optional<platform::Error> error) {
        // Stays false unless there is no transport error and the status is 2xx: a 204 accepts,
        // while a 500 or a missing response does not. The caller may drop its records on true, so
        // each doubtful case must end as false.
        bool accepted = false;
        if (error) {
          LogOutput::writeLine(
              debugQuoted("======== Tallyo ======== Crash Logging API Failed with error - ") + " " +
              debugForm(*error));
        } else if (response && isSuccess(response->statusCode)) {
          accepted = true;
        } else {
          log("======== Tallyo ======== Crash Logging API - HTTP Status code: " +
                  (response ? std::to_string(response->statusCode) : "No HTTP response"),
              Lumeno::LogLevel::info);
        }
        if (completion) completion(accepted);
      });
  task->resume();
  return true;
}

const std::string& preferredLanguagesHeader() {
  // Joined once per launch in the order of preference: "en" and "fr" give "en,fr", and no
  // languages give an empty text. A later change of the languages is not picked up within the same
  // launch.
  static auto* header = new platform::PerLaunch<std::string>([] {
    std::string joined;
    for (const auto& language : platform::Locale::preferredLanguages()) {
      if (!joined.empty()) joined += ",";
      joined += language;
    }
    return joined;
  });
  return header->get();
}

}  // namespace orvu
