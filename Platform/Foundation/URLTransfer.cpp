#include "Platform/Foundation/URLTransfer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/OpenSSLUse.hpp"
#include "Platform/Foundation/URLErrors.hpp"

namespace platform::detail {

struct TransferHandle {
  TransferHandle(TransferSpec spec, std::function<void(TransferResult)> done)
      : spec(std::move(spec)), done(std::move(done)) {}

  TransferSpec spec;
  std::function<void(TransferResult)> done;
  std::atomic<bool> cancelRequested{false};

  // Worker thread only from here on.
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  Data body;
  std::FILE* file = nullptr;
  bool writeFailed = false;
  // Body bytes of the current response so far, and whether its first arrived.
  std::size_t received = 0;
  bool bodyStarted = false;
  bool tooLarge = false;
  // Set when an https request was sent to a clear-text address.
  bool insecureRedirect = false;
  long status = 0;
  HTTPHeaderFields responseHeaders;
  double admittedAt = 0;
  double lastActivity = 0;
  curl_off_t lastDownloaded = 0;
  curl_off_t lastUploaded = 0;
};

namespace {

double steadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string lowerAscii(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// At the first bytes of a body: false when its declared length is past the
// bound; else room for a declared body within the bound, so that it grows
// without being copied.
bool admitDeclaredLength(TransferHandle& h) {
  curl_off_t declared = -1;
  curl_easy_getinfo(h.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
  const auto& bound = h.spec.request.maximumBodyLength;
  if (declared < 0 || !bound) return true;
  if (static_cast<std::uint64_t>(declared) > *bound) return false;
  if (!h.file) h.body.reserve(static_cast<std::size_t>(declared));
  return true;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* h = static_cast<TransferHandle*>(user);
  size_t bytes = size * count;
  h->lastActivity = steadyNow();
  const auto& bound = h->spec.request.maximumBodyLength;
  bool started = std::exchange(h->bodyStarted, true);
  if (bound && ((!started && !admitDeclaredLength(*h)) || bytes > *bound - h->received)) {
    h->tooLarge = true;
    return 0;
  }
  h->received += bytes;
  if (h->file) {
    if (std::fwrite(data, 1, bytes, h->file) != bytes) {
      h->writeFailed = true;
      return 0;
    }
    return bytes;
  }
  h->body.insert(h->body.end(), data, data + bytes);
  return bytes;
}

bool isFollowedRedirect(long status) {
  return status >= 300 && status <= 399 && status != 304;
}

// The scheme of a URL reference, lower-cased; empty for a relative one.
std::string schemeOf(std::string_view reference) {
  auto colon = reference.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  auto scheme = reference.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return {};
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  return lowerAscii(std::string(scheme));
}

// A request that started on https may be redirected only to https; a
// relative location keeps the scheme.
bool leavesHttps(const TransferHandle& h, std::string_view location) {
  if (lowerAscii(h.spec.request.url.scheme()) != "https") return false;
  auto scheme = schemeOf(location);
  return !scheme.empty() && scheme != "https";
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* h = static_cast<TransferHandle*>(user);
  size_t bytes = size * count;
  h->lastActivity = steadyNow();
  std::string_view line(data, bytes);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // Each status line (1xx, redirects) starts the header fields afresh.
    h->responseHeaders = {};
    h->body.clear();
    h->received = 0;
    h->bodyStarted = false;
    h->status = 0;
    if (auto space = line.find(' '); space != std::string_view::npos) {
      std::from_chars(line.data() + space + 1, line.data() + line.size(), h->status);
    }
    return bytes;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return bytes;
  auto name = line.substr(0, colon);
  auto value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (isFollowedRedirect(h->status) && HTTPHeaderFields::sameName(name, "Location") &&
      leavesHttps(*h, value)) {
    // Stopped before the redirect is followed: nothing goes out in clear text.
    h->insecureRedirect = true;
    return 0;
  }
  h->responseHeaders.addValue(value, name);
  return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* h = static_cast<TransferHandle*>(user);
  if (downloaded != h->lastDownloaded || uploaded != h->lastUploaded) {
    h->lastDownloaded = downloaded;
    h->lastUploaded = uploaded;
    h->lastActivity = steadyNow();
  }
  return 0;
}

bool supportedURL(const URL& url) {
  auto scheme = lowerAscii(url.scheme());
  auto host = url.host();
  return (scheme == "http" || scheme == "https") && host && !host->empty();
}

// How long an idle worker sleeps between looks; anything new wakes it sooner.
constexpr int kIdleWaitMs = 60'000;

class Engine {
 public:
  static Engine& shared() {
    static auto* engine = new Engine;
    return *engine;
  }

  void add(const std::shared_ptr<TransferHandle>& handle) {
    std::lock_guard lock(mutex_);
    if (stopped_) {
      // The process is exiting: nothing starts any more. The handle is kept
      // like those stop() abandoned; dropped, it and its task would hold each
      // other, out of reach.
      std::vector<std::shared_ptr<TransferHandle>> late{handle};
      abandon(late);
      return;
    }
    incoming_.push_back(handle);
    wakeOrStartLocked();
  }

  void wake() {
    std::lock_guard lock(mutex_);
    if (running_) curl_multi_wakeup(multi_);
  }

 private:
  Engine() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    share_ = curl_share_init();
    for (auto data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS})
      curl_share_setopt(share_, CURLSHOPT_SHARE, data);
    // The worker is stopped and joined before OpenSSL frees anything a
    // handshake on it uses.
    OpenSSLUse::atExit([] { shared().stop(); });
  }

  // At exit: ends every transfer without completing it, and joins the worker.
  void stop() {
    std::thread worker;
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      stopped_ = true;
      if (running_) curl_multi_wakeup(multi_);
      worker = std::move(worker_);
    }
    if (worker.joinable()) {
      // exit() called from a completion on the worker itself cannot wait for it.
      if (worker.get_id() == std::this_thread::get_id()) {
        worker.detach();
        return;
      }
      worker.join();
    }
    std::lock_guard lock(mutex_);
    abandon(incoming_);
    abandon(waiting_);
    abandon(active_);
    curl_multi_cleanup(multi_);
    multi_ = nullptr;
    curl_share_cleanup(share_);
    share_ = nullptr;
  }

  // Frees what each transfer holds of curl and removes its partial file; the
  // handles and their completions stay reachable, never run, as the process
  // is ending.
  void abandon(std::vector<std::shared_ptr<TransferHandle>>& handles) {
    for (auto& h : handles) {
      release(*h);
      if (h->spec.downloadPath) std::remove(h->spec.downloadPath->c_str());
      abandoned_.push_back(std::move(h));
    }
    handles.clear();
  }

  void wakeOrStartLocked() {
    if (running_) {
      curl_multi_wakeup(multi_);
      return;
    }
    running_ = true;
    worker_ = std::thread([this] { run(); });
  }

  using Finished = std::vector<std::pair<std::shared_ptr<TransferHandle>, TransferResult>>;

  static TransferResult failure(long code) {
    TransferResult result;
    result.errorCode = code;
    return result;
  }

  void run() {
    for (;;) {
      std::vector<std::shared_ptr<TransferHandle>> fresh;
      {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        fresh.swap(incoming_);
      }
      Finished finished;
      double now = steadyNow();
      for (auto& h : fresh) admit(h, now, finished);
      checkWaiting(now, finished);
      checkActive(now, finished);

      int stillRunning = 0;
      curl_multi_perform(multi_, &stillRunning);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = std::find_if(active_.begin(), active_.end(),
                               [&](const auto& h) { return h->easy == msg->easy_handle; });
        if (it == active_.end()) continue;
        auto h = *it;
        active_.erase(it);
        finished.emplace_back(h, complete(*h, msg->data.result));
      }
      for (auto& [h, result] : finished) {
        auto done = std::move(h->done);
        h->done = nullptr;
        if (done) done(std::move(result));
      }

      // New transfers, cancellations and exit wake the poll at once; the
      // time-out only paces the checks of time-outs and connectivity.
      long suggested = -1;
      curl_multi_timeout(multi_, &suggested);
      int wait = !waiting_.empty() ? 10 : !active_.empty() ? 50 : kIdleWaitMs;
      if (suggested >= 0) wait = std::min<int>(wait, static_cast<int>(suggested));
      curl_multi_poll(multi_, nullptr, 0, wait, nullptr);
    }
  }

  // Checks URL and faults; starts the transfer or parks it to wait for connectivity.
  void admit(const std::shared_ptr<TransferHandle>& h, double now, Finished& finished) {
    h->admittedAt = now;
    if (h->cancelRequested) {
      finished.emplace_back(h, failure(NSURLErrorCancelled));
      return;
    }
    if (!supportedURL(h->spec.request.url)) {
      finished.emplace_back(h, failure(NSURLErrorUnsupportedURL));
      return;
    }
    if (auto fault = injectedFault(*h)) {
      if (h->spec.waitsForConnectivity && waitsFor(*fault)) {
        waiting_.push_back(h);
      } else {
        finished.emplace_back(h, failure(*fault));
      }
      return;
    }
    begin(h, now, finished);
  }

  static bool waitsFor(long code) {
    return code == NSURLErrorNotConnectedToInternet || code == NSURLErrorDataNotAllowed;
  }

  static std::optional<long> injectedFault(const TransferHandle& h) {
    if (!h.spec.faultInjector) return std::nullopt;
    return h.spec.faultInjector->fault(h.spec.request.url);
  }

  void checkWaiting(double now, Finished& finished) {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      auto h = *it;
      auto fault = injectedFault(*h);
      if (h->cancelRequested) {
        finished.emplace_back(h, failure(NSURLErrorCancelled));
      } else if (now - h->admittedAt >= h->spec.resourceTimeout) {
        finished.emplace_back(h, failure(NSURLErrorTimedOut));
      } else if (fault && waitsFor(*fault)) {
        ++it;
        continue;
      } else if (fault) {
        finished.emplace_back(h, failure(*fault));
      } else {
        begin(h, now, finished);
      }
      it = waiting_.erase(it);
    }
  }

  void checkActive(double now, Finished& finished) {
    for (auto it = active_.begin(); it != active_.end();) {
      auto h = *it;
      std::optional<long> code;
      if (h->cancelRequested) {
        code = NSURLErrorCancelled;
      } else if (now - h->lastActivity >= h->spec.idleTimeout ||
                 now - h->admittedAt >= h->spec.resourceTimeout) {
        code = NSURLErrorTimedOut;
      }
      if (!code) {
        ++it;
        continue;
      }
      release(*h);
      finished.emplace_back(h, failure(*code));
      it = active_.erase(it);
    }
  }

  void begin(const std::shared_ptr<TransferHandle>& h, double now, Finished& finished) {
    const auto& request = h->spec.request;
    if (h->spec.downloadPath) {
      h->file = std::fopen(h->spec.downloadPath->c_str(), "wb");
      if (!h->file) {
        finished.emplace_back(h, failure(NSURLErrorCannotCreateFile));
        return;
      }
    }
    CURL* easy = curl_easy_init();
    h->easy = easy;
    h->lastActivity = now;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.absoluteString().c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, h.get());
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // An https request never follows a redirect to clear text (the header
    // callback refuses it first, with the platform's insecure-load error).
    bool secure = lowerAscii(request.url.scheme()) == "https";
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
    // Verification stays on; trust comes from the system store or the CA file.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (h->spec.caFile) curl_easy_setopt(easy, CURLOPT_CAINFO, h->spec.caFile->c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, h.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, h.get());
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, h.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    const auto& method = request.httpMethod;
    const auto* body = request.httpBody ? &*request.httpBody : nullptr;
    static const char kEmpty[] = "";
    if (method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
      if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
      // POST and PUT always state their body's length, an empty one included.
      if (method == "POST" || method == "PUT" || body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(body ? body->size() : 0));
        curl_easy_setopt(
            easy, CURLOPT_POSTFIELDS,
            body && !body->empty() ? reinterpret_cast<const char*>(body->data()) : kEmpty);
      }
    }

    bool sendsBody =
        method != "GET" && method != "HEAD" && (method == "POST" || method == "PUT" || body);
    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers.fields()) {
      // "Name;" is curl's way to send a field with an empty value.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      list = curl_slist_append(list, line.c_str());
    }
    // No 100-continue round trip before a body, and no form type of curl's own.
    if (!request.headers.contains("Expect")) list = curl_slist_append(list, "Expect:");
    if (sendsBody && !request.headers.contains("Content-Type")) {
      list = curl_slist_append(list, "Content-Type:");
    }
    h->headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    curl_multi_add_handle(multi_, easy);
    active_.push_back(h);
  }

  TransferResult complete(TransferHandle& h, CURLcode code) {
    TransferResult result;
    // A request that takes a body cut at its bound gets it as it came.
    const bool cutAtBound =
        code == CURLE_WRITE_ERROR && h.tooLarge && h.spec.request.truncatesBodyAtMaximum && !h.file;
    if (code == CURLE_OK || cutAtBound) {
      long status = 0;
      curl_easy_getinfo(h.easy, CURLINFO_RESPONSE_CODE, &status);
      long redirects = 0;
      curl_easy_getinfo(h.easy, CURLINFO_REDIRECT_COUNT, &redirects);
      std::optional<URL> url = h.spec.request.url;
      if (redirects > 0) {
        char* effective = nullptr;
        curl_easy_getinfo(h.easy, CURLINFO_EFFECTIVE_URL, &effective);
        if (effective) url = URL::string(effective);
      }
      if (status <= 0 || !url) {
        result.errorCode = NSURLErrorBadServerResponse;
      } else {
        result.response.emplace(*url, static_cast<int>(status), std::move(h.responseHeaders));
        result.body = std::move(h.body);
      }
    } else if (code == CURLE_WRITE_ERROR && h.tooLarge) {
      result.errorCode = NSURLErrorDataLengthExceedsMaximum;
    } else if (code == CURLE_WRITE_ERROR && h.insecureRedirect) {
      result.errorCode = NSURLErrorAppTransportSecurityRequiresSecureConnection;
    } else if (code == CURLE_WRITE_ERROR && h.writeFailed) {
      result.errorCode = NSURLErrorCannotWriteToFile;
    } else {
      result.errorCode = urlErrorCodeForCurlCode(code);
    }
    release(h);
    return result;
  }

  void release(TransferHandle& h) {
    if (h.easy) {
      curl_multi_remove_handle(multi_, h.easy);
      curl_easy_cleanup(h.easy);
      h.easy = nullptr;
    }
    curl_slist_free_all(h.headerList);
    h.headerList = nullptr;
    if (h.file) {
      if (std::fclose(h.file) != 0) h.writeFailed = true;
      h.file = nullptr;
    }
  }

  std::mutex mutex_;
  bool running_ = false;
  bool stopped_ = false;
  std::thread worker_;
  std::vector<std::shared_ptr<TransferHandle>> incoming_;
  CURLM* multi_ = nullptr;
  // Kept-alive connections, TLS sessions and host names of every transfer:
  // curl reuses a connection or a TLS session only under the same TLS
  // settings (trusted roots, verification), so other settings never share.
  CURLSH* share_ = nullptr;
  // The worker's while it runs; stop() takes them over once it has joined it.
  std::vector<std::shared_ptr<TransferHandle>> active_;
  std::vector<std::shared_ptr<TransferHandle>> waiting_;
  // Under the mutex: what exit left unfinished.
  std::vector<std::shared_ptr<TransferHandle>> abandoned_;
};

// Made as the library loads, before any thread can make a first request:
// curl and OpenSSL are never set up while the process exits (after OpenSSL's
// clean-up has run), and the engine's exit handler is always in place.
[[maybe_unused]] const bool kEngineMadeAtLoad = (Engine::shared(), true);

}  // namespace

std::shared_ptr<TransferHandle> startTransfer(TransferSpec spec,
                                              std::function<void(TransferResult)> done) {
  // The result reaches the launch that started the transfer (see PerLaunch).
  auto handle = std::make_shared<TransferHandle>(std::move(spec), Launch::bind(std::move(done)));
  Engine::shared().add(handle);
  return handle;
}

void cancelTransfer(const std::shared_ptr<TransferHandle>& handle) {
  if (!handle) return;
  handle->cancelRequested = true;
  Engine::shared().wake();
}

long urlErrorCodeForCurlCode(int curlCode) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OPERATION_TIMEDOUT:
      return NSURLErrorTimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return NSURLErrorUnsupportedURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return NSURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
      return NSURLErrorCannotConnectToHost;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return NSURLErrorNetworkConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS:
      return NSURLErrorHTTPTooManyRedirects;
    case CURLE_WEIRD_SERVER_REPLY:
      return NSURLErrorBadServerResponse;
    case CURLE_BAD_CONTENT_ENCODING:
      return NSURLErrorCannotDecodeContentData;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_USE_SSL_FAILED:
      return NSURLErrorSecureConnectionFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return NSURLErrorServerCertificateUntrusted;
    case CURLE_ABORTED_BY_CALLBACK:
      return NSURLErrorCancelled;
    default:
      return NSURLErrorUnknown;
  }
}

}  // namespace platform::detail
