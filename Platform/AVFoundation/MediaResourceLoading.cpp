#include "Platform/AVFoundation/MediaResourceLoading.hpp"

#include <fstream>
#include <iterator>

#include "Platform/AVFoundation/AVAssetResourceLoader.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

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

}  // namespace

std::optional<Data> slice(const Data& data, const hls::ByteRange& range) {
  if (range.offset < 0 || range.length < 0) return std::nullopt;
  auto offset = static_cast<std::size_t>(range.offset);
  auto length = static_cast<std::size_t>(range.length);
  if (offset > data.size() || data.size() - offset < length) return std::nullopt;
  return Data(data.begin() + offset, data.begin() + offset + length);
}

void loadHTTP(const URL& url, std::optional<hls::ByteRange> range, LoadCompletion completion) {
  (void)url;
  (void)range;
  DispatchQueue::global()->async([completion = std::move(completion)] {
    completion(std::nullopt, Error(NSURLErrorDomain, NSURLErrorUnsupportedURL,
                                   "http(s) loading is not available"));
  });
}

void loadResource(const std::shared_ptr<AVURLAsset>& asset, const URL& url,
                  std::optional<hls::ByteRange> range, LoadCompletion completion) {
  if (isHTTP(url)) return loadHTTP(url, range, std::move(completion));
  if (url.isFileURL()) return loadFile(url, range, std::move(completion));
  if (!asset || url.scheme().empty()) {
    DispatchQueue::global()->async([completion = std::move(completion)] {
      completion(std::nullopt,
                 Error(NSURLErrorDomain, NSURLErrorUnsupportedURL, "unsupported URL"));
    });
    return;
  }
  asset->resourceLoader()->load(
      url, false,
      [range, completion = std::move(completion)](std::optional<Data> data,
                                                  std::optional<Error> error) {
        if (data && range) {
          data = slice(*data, *range);
          if (!data)
            error = makeAVError(AVErrorUnknown, "The byte range lies outside the resource");
        }
        completion(std::move(data), std::move(error));
      });
}

}  // namespace platform::avinternal
