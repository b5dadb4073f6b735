/*
 * Fetches the bytes behind a URL, whole or one range of them, and hands a completion either data
 * or an error. loadResource picks the route by scheme: an HTTP task, a file read on the global
 * queue, or the asset's resource loader. Requests refused up front are answered through the global
 * queue, not inside the call, so a caller may hold a lock that its completion takes. Just the HTTP
 * route can give a cancel function; an empty one must be tested before it is called.
 */
#include "Platform/AVFoundation/MediaResourceLoading.hpp"

#include <fstream>
#include <iterator>

#include "Platform/AVFoundation/AVAssetResourceLoader.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/URLSession.hpp"

namespace platform::avinternal {
namespace {

bool isHTTP(const URL& url) {
  return url.scheme() == "http" || url.scheme() == "https";
}

void loadFile(const URL& url, std::optional<hls::ByteRange> range, LoadCompletion completion) {
  DispatchQueue::global()->async([url, range, completion = std::move(completion)] {
    std::ifstream in(url.path(), std::ios::binary);
    if (!in) {
      completion(std::nullopt, Error(NSURLErrorDomain, NSURLErrorFileDoesNotExist,
                                     "The requested URL was not found on this server."));
      return;
    }
    // The extra parentheses keep this from being read as a function declaration. The whole file is
    // loaded even when a range is wanted.
    Data data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (range) {
      auto part = slice(data, *range);
      if (!part) {
        completion(std::nullopt,
                   makeAVError(AVErrorUnknown, "The byte range lies outside the file"));
        return;
      }
      data = std::move(*part);
    }
    completion(std::move(data), std::nullopt);
  });
}

// The session of media loads: the default configuration (trust, time-outs,
// faults) without a URL cache, as the media stack keeps none; byte-range
// answers must not enter the shared cache either.
std::shared_ptr<URLSession> mediaSession() {
  // The holder is never deleted, so no static destructor takes it away from loads still running at
  // exit.
  static auto* session = new PerLaunch<std::shared_ptr<URLSession>>([] {
    auto configuration = URLSessionConfiguration::defaultConfiguration();
    configuration.urlCache = nullptr;
    return URLSession::make(std::move(configuration));
  });
  return session->get();
}

}  // namespace

std::optional<Data> slice(const Data& data, const hls::ByteRange& range) {
  // Negative values must go before the casts, which would turn -1 into a huge size.
  if (range.offset < 0 || range.length < 0) return std::nullopt;
  auto offset = static_cast<std::size_t>(range.offset);
  auto length = static_cast<std::size_t>(range.length);
  // The offset is checked first so that the subtraction cannot wrap. Of 10 bytes, offset 8 with
  // length 3 gives none, while offset 10 with length 0 gives empty data.
  if (offset > data.size() || data.size() - offset < length) return std::nullopt;
  return Data(data.begin() + offset, data.begin() + offset + length);
}

LoadCancel loadHTTP(const URL& url, std::optional<hls::ByteRange> range,
                    LoadCompletion completion) {
  URLRequest request(url);
  if (range) {
    // A Range header names its last byte, so it cannot express zero bytes; slice, in contrast,
    // accepts a length of 0.
    if (range->offset < 0 || range->length <= 0) {
      DispatchQueue::global()->async([completion = std::move(completion)] {
        completion(std::nullopt, makeAVError(AVErrorUnknown, "The byte range is empty"));
      });
      return {};
    }
    // The last byte is inclusive: offset 1000 and length 500 ask for bytes=1000-1499.
    request.setValue("bytes=" + std::to_string(range->offset) + "-" +
                         std::to_string(range->offset + range->length - 1),
                     "Range");
  }
  auto task = mediaSession()->dataTask(
      std::move(request), [range, completion = std::move(completion)](
                              std::optional<Data> body, std::optional<HTTPURLResponse> response,
                              std::optional<Error> error) {
        // Transport failures reach the media as the session reports them.
        if (error || !body || !response) {
          completion(std::nullopt, error.value_or(makeAVError(AVErrorUnknown, "No answer")));
          return;
        }
        int status = response->statusCode;
        if (status < 200 || status > 299) {
          completion(std::nullopt,
                     makeAVError(AVErrorUnknown, "HTTP status " + std::to_string(status) + " for " +
                                                     response->url.absoluteString()));
          return;
        }
        // A server that ignores the range sends the whole resource.
        bool partial = status == 206 || response->value("Content-Range").has_value();
        // A partial body already starts at the offset; slicing it again would cut at the wrong
        // place.
        if (range && !partial) body = slice(*body, *range);
        // Also catches a partial answer of the wrong length, such as one cut short by the end of
        // the resource.
        if (!body || (range && body->size() != static_cast<std::size_t>(range->length))) {
          completion(std::nullopt,
                     makeAVError(AVErrorUnknown, "The byte range lies outside the resource"));
          return;
        }
        completion(std::move(body), std::nullopt);
      });
  task->resume();
  // The cancel function holds the task weakly: it does not prolong the task's life and does
  // nothing once the task is gone.
  std::weak_ptr<URLSessionDataTask> weak = task;
  return [weak] {
    if (auto running = weak.lock()) running->cancel();
  };
}

LoadCancel loadResource(const std::shared_ptr<AVURLAsset>& asset, const URL& url,
                        std::optional<hls::ByteRange> range, LoadCompletion completion) {
  if (isHTTP(url)) return loadHTTP(url, range, std::move(completion));
  if (url.isFileURL()) {
    loadFile(url, range, std::move(completion));
    return {};
  }
  // Other schemes need the asset's resource loader, so without an asset, or without a scheme,
  // nobody can answer.
  if (!asset || url.scheme().empty()) {
    DispatchQueue::global()->async([completion = std::move(completion)] {
      completion(std::nullopt,
                 Error(NSURLErrorDomain, NSURLErrorUnsupportedURL, "unsupported URL"));
    });
    return {};
  }
  asset->resourceLoader()->load(
      url, false,
      [range, completion = std::move(completion)](std::optional<Data> data,
                                                  std::optional<Error> error) {
        if (data && range) {
          // The loader is not told of the range; it is cut here, and a miss leaves no data and
          // sets the error.
          data = slice(*data, *range);
          if (!data)
            error = makeAVError(AVErrorUnknown, "The byte range lies outside the resource");
        }
        completion(std::move(data), std::move(error));
      });
  return {};
}

}  // namespace platform::avinternal
