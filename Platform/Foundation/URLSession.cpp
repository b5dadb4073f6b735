/*
 * Turns requests into tasks, and a resumed task into either a stored answer or a curl transfer.
 * URLSessionTask::resume() calls start(), which settles the cache policy, looks in the cache,
 * fills in a TransferSpec and hands it to startTransfer(). The transfer's callback converts its
 * result into an Outcome, and the task's finish() queues that for the delegate queue. The session
 * keeps no list of its tasks: a task holds the session until it finishes, and the callback holds
 * the task.
 */
#include "Platform/Foundation/URLSession.hpp"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Foundation/URLCache.hpp"
#include "Platform/Foundation/URLTransfer.hpp"

namespace platform {
namespace {

using Policy = URLRequest::CachePolicy;

// The cast to unsigned char is needed because std::tolower is undefined for the negative values a
// plain char can hold.
std::string lowerAscii(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The value of a Cache-Control directive: nullopt when absent, "" when it has none.
std::optional<std::string> directive(const HTTPURLResponse& response, std::string_view name) {
  // The whole header is lower-cased first, so `name` must be given in lower case, and values come
  // back in lower case too. For `Public, Max-Age="60"`, the name "max-age" yields "60" without the
  // quotes.
  auto header = response.value("Cache-Control");
  if (!header) return std::nullopt;
  auto text = lowerAscii(*header);
  std::string_view rest(text);
  while (!rest.empty()) {
    auto comma = rest.find(',');
    auto item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    auto eq = item.find('=');
    // Without an '=', `eq` is npos and substr(0, npos) is the whole item, so a bare directive such
    // as no-store is compared in full.
    if (item.substr(0, eq) != name) continue;
    if (eq == std::string_view::npos) return std::string();
    auto value = item.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return std::nullopt;
}

// Seconds since 1970 of an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
std::optional<double> httpDate(const std::string& text) {
  // Zeroed because strptime sets just the fields it parses. It returns the first character it did
  // not consume, so text after "GMT" rejects the date; timegm then reads the fields as UTC,
  // whatever the local time zone.
  struct tm parts {};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  if (!end || *end) return std::nullopt;
  return static_cast<double>(timegm(&parts));
}

// The order matters: no-cache overrides both lifetimes, and max-age overrides Expires. A max-age
// that is not a whole number makes the answer stale without a look at Expires, as does having
// neither. With max-age=60, an answer stored 59 seconds ago is fresh and one stored 60 seconds ago
// is not.
bool isFresh(const CachedURLResponse& cached) {
  const auto& response = cached.response;
  if (directive(response, "no-cache")) return false;
  double age = Clock::wallNow() - cached.storedAt;
  if (auto maxAge = directive(response, "max-age")) {
    long seconds = 0;
    auto [p, ec] = std::from_chars(maxAge->data(), maxAge->data() + maxAge->size(), seconds);
    return ec == std::errc() && p == maxAge->data() + maxAge->size() && age < seconds;
  }
  if (auto expires = response.value("Expires")) {
    auto when = httpDate(*expires);
    return when && Clock::wallNow() < *when;
  }
  return false;
}

// Zero, negative and NaN values all fail the comparison and give the fallback.
double positiveOr(double value, double fallback) {
  return value > 0 ? value : fallback;
}

// A fresh, empty file in the temporary directory for a download's body.
std::optional<std::string> makeTemporaryFile() {
  std::string pattern =
      (std::filesystem::path(ProcessInfo::temporaryDirectory()) / "URLSessionDownload-XXXXXX.tmp")
          .string();
  // mkstemps replaces the X's in `pattern` in place, so the same string then holds the real path;
  // 4 is the length of ".tmp". The file is created here to claim its name, and the descriptor is
  // closed because the transfer opens the path itself.
  int fd = mkstemps(pattern.data(), 4);
  if (fd < 0) return std::nullopt;
  close(fd);
  return pattern;
}

}  // namespace

std::shared_ptr<URLSession> URLSession::shared() {
  static auto* session = new PerLaunch<std::shared_ptr<URLSession>>(
      [] { return make(URLSessionConfiguration::defaultConfiguration()); });
  return session->get();
}

std::shared_ptr<URLSession> URLSession::make(URLSessionConfiguration configuration,
                                             std::shared_ptr<OperationQueue> delegateQueue) {
  // One operation at a time keeps completions from overlapping. A queue passed by the caller keeps
  // its own concurrency setting.
  if (!delegateQueue) {
    delegateQueue = OperationQueue::make("URLSession delegate queue");
    delegateQueue->setMaxConcurrentOperationCount(1);
  }
  return std::shared_ptr<URLSession>(
      new URLSession(std::move(configuration), std::move(delegateQueue)));
}

URLSession::URLSession(URLSessionConfiguration configuration,
                       std::shared_ptr<OperationQueue> delegateQueue)
    : configuration_(std::move(configuration)), delegateQueue_(std::move(delegateQueue)) {}

// The outcome must have both a response and a body, because the first hook dereferences them
// unchecked.
void URLSession::storeAroundDelivery(URLSessionTask::Outcome& outcome,
                                     const std::shared_ptr<URLCache>& cache,
                                     const URLRequest& request) {
  // The memory tier before the completion; the slower disk write after it,
  // from a copy kept only while that write waits.
  using Held = std::optional<std::pair<HTTPURLResponse, Data>>;
  // Both hooks share this slot. It is filled only if the memory store returns true, and an empty
  // slot skips the disk write. The copy is needed because the completion receives the body by
  // move, leaving nothing for the later hook to write.
  auto held = std::make_shared<Held>();
  outcome.beforeDelivery = [cache, request, held](const URLSessionTask::Outcome& delivered) {
    if (cache->storeInMemoryBeforeDelivery(*delivered.response, *delivered.body, request))
      held->emplace(*delivered.response, *delivered.body);
  };
  outcome.afterDelivery = [cache, request, held] {
    if (*held) cache->storeOnDiskAfterDelivery((*held)->first, (*held)->second, request);
  };
}

URLRequest URLSession::requestFor(const URL& url) const {
  return URLRequest(url, URLRequest::CachePolicy::useProtocolCachePolicy,
                    configuration_.timeoutIntervalForRequest);
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(
    URLRequest request, URLSessionDataTask::Completion completion) {
  // shared_from_this() needs a session owned by a shared_ptr, which make() ensures.
  return std::shared_ptr<URLSessionDataTask>(
      new URLSessionDataTask(shared_from_this(), std::move(request), std::move(completion)));
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(
    const URL& url, URLSessionDataTask::Completion completion) {
  return dataTask(requestFor(url), std::move(completion));
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTask(
    URLRequest request, URLSessionDownloadTask::Completion completion) {
  return std::shared_ptr<URLSessionDownloadTask>(
      new URLSessionDownloadTask(shared_from_this(), std::move(request), std::move(completion)));
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTask(
    const URL& url, URLSessionDownloadTask::Completion completion) {
  return downloadTask(requestFor(url), std::move(completion));
}

void URLSession::start(const std::shared_ptr<URLSessionTask>& task, bool isDownload) {
  using Outcome = URLSessionTask::Outcome;
  const auto& config = configuration_;
  // A working copy: the conditional fields added below stay out of the task's originalRequest().
  URLRequest request = task->originalRequest();
  auto policy = request.cachePolicy == Policy::useProtocolCachePolicy ? config.requestCachePolicy
                                                                      : request.cachePolicy;

  // The cache serves data tasks only.
  auto cache = isDownload || request.httpMethod != "GET" ? nullptr : config.urlCache;
  std::optional<CachedURLResponse> cached;
  bool revalidating = false;
  if (cache && policy != Policy::reloadIgnoringLocalCacheData) {
    cached = cache->cachedResponse(request);
    // reloadRevalidatingCacheData matches neither case, so it goes on to the network even when the
    // stored answer is fresh.
    if (cached && (policy == Policy::returnCacheDataElseLoad ||
                   (policy == Policy::useProtocolCachePolicy && isFresh(*cached)))) {
      task->finish(Outcome::success(std::move(cached->data), std::move(cached->response)));
      return;
    }
    // A conditional request, unless the caller made its own.
    if (cached && !request.headers.contains("If-None-Match") &&
        !request.headers.contains("If-Modified-Since")) {
      if (auto etag = cached->response.value("ETag")) {
        // Both fields are sent when the stored answer has both validators. If the caller supplied
        // a condition, `revalidating` stays false and a 304 is passed on to the caller unchanged.
        request.setValue(*etag, "If-None-Match");
        revalidating = true;
      }
      if (auto modified = cached->response.value("Last-Modified")) {
        request.setValue(*modified, "If-Modified-Since");
        revalidating = true;
      }
    }
  }

  detail::TransferSpec spec(request);
  // Read at each start: a CA file set after the session was made counts. The
  // pool keeps connections and TLS sessions apart by CA file, so none opened
  // under the earlier roots serves this task.
  spec.caFile = config.caFile                 ? config.caFile
                : config.followsDefaultCAFile ? URLSessionConfiguration::defaultCAFile()
                                              : std::nullopt;
  // The smaller limit wins, then the cap can only lower it: a request with 30 seconds in a session
  // with 60 gets 30, and a cap of 5 brings both the idle and the resource time-out down to 5.
  spec.idleTimeout = std::min(positiveOr(request.timeoutInterval, 60),
                              positiveOr(config.timeoutIntervalForRequest, 60));
  spec.resourceTimeout = positiveOr(config.timeoutIntervalForResource, 7 * 24 * 3600);
  if (config.timeoutCap && *config.timeoutCap > 0) {
    spec.idleTimeout = std::min(spec.idleTimeout, *config.timeoutCap);
    spec.resourceTimeout = std::min(spec.resourceTimeout, *config.timeoutCap);
  }
  spec.waitsForConnectivity = config.waitsForConnectivity;
  spec.faultInjector = config.faultInjector;
  if (isDownload) {
    spec.downloadPath = makeTemporaryFile();
    if (!spec.downloadPath) {
      task->finish(Outcome::failure(NSURLErrorCannotCreateFile, request.url));
      return;
    }
  }

  // Taken afresh, without the conditional fields, so that an answer is stored under the same
  // request that the lookup used.
  auto original = task->originalRequest();
  // Copied before `spec` is moved away, since the callback needs the path to remove or deliver the
  // file.
  auto file = spec.downloadPath;
  auto handle = detail::startTransfer(
      std::move(spec), [task, cache, cached = std::move(cached), revalidating, original,
                        file](detail::TransferResult result) mutable {
        Outcome outcome;
        if (result.errorCode) {
          std::error_code ec;
          // The error_code overload does not throw if the file is already gone.
          if (file) std::filesystem::remove(*file, ec);
          outcome.error = makeURLError(*result.errorCode, original.url.absoluteString());
        } else if (revalidating && result.response->statusCode == 304) {
          outcome.body = std::move(cached->data);
          outcome.response = std::move(cached->response);
        } else {
          outcome.response = std::move(result.response);
          if (file) {
            outcome.file = URL::fileURLWithPath(*file);
          } else {
            outcome.body = std::move(result.body);
            // The policy is not consulted here, so an answer fetched under
            // reloadIgnoringLocalCacheData is stored as well.
            if (cache && outcome.response->statusCode == 200 &&
                !directive(*outcome.response, "no-store")) {
              storeAroundDelivery(outcome, cache, original);
            }
          }
        }
        task->finish(std::move(outcome));
      });
  // The callback runs on the transfer thread and may finish the task before this line; attach()
  // then drops the handle instead of keeping it.
  task->attach(std::move(handle));
}

}  // namespace platform
