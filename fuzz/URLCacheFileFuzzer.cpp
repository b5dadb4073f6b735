// Reads arbitrary bytes as a file of the URL cache's disk tier, the way a new
// cache object indexes its folder and then answers a request from it. Traps
// when a file kept under another key's name survives the index, or an answer
// from disk does not store and read back the same from memory and from disk.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.hpp"
#include "Platform/Foundation/URLCache.hpp"

namespace fs = std::filesystem;
using platform::CachedURLResponse;
using platform::URL;
using platform::URLCache;
using platform::URLRequest;

namespace {

constexpr std::size_t kCapacity = 1 << 20;
fs::path folder;
// The file name the cache gives the request below.
std::string fileName;

URLRequest request() {
  return URLRequest(*URL::string("https://cdn.example/v/master.m3u8"));
}

URLCache cacheOverFolder() {
  return URLCache(kCapacity, kCapacity, URL::fileURLWithPath(folder.string(), true));
}

void write(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = fuzzsupport::useTempHome() / "URLCache";
  // One store tells which file holds the request.
  URLCache cache = cacheOverFolder();
  cache.storeCachedResponse(
      CachedURLResponse{platform::HTTPURLResponse(request().url, 200), {'x'}, 0}, request());
  for (const auto& entry : fs::directory_iterator(folder))
    fileName = entry.path().filename().string();
  require(!fileName.empty());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  write(folder / fileName, data, size);
  write(folder / "0000.cache", data, size);  // under a name that is not its key's

  URLCache cache = cacheOverFolder();
  require(!fs::exists(folder / "0000.cache"));
  auto answer = cache.cachedResponse(request());
  if (!answer) return 0;
  require(cache.currentDiskUsage() == size);

  // What a session does with a cached answer.
  (void)answer->response.expectedContentLength();
  (void)answer->response.mimeType();
  (void)answer->response.textEncodingName();

  // Stored again, it reads back the same from memory and from disk.
  cache.storeCachedResponse(*answer, request());
  URLCache reopened = cacheOverFolder();
  for (const URLCache* from : {&cache, &reopened}) {
    auto again = from->cachedResponse(request());
    require(again && again->data == answer->data);
    require(again->response.statusCode == answer->response.statusCode);
    require(again->response.url == answer->response.url);
    require(again->response.headers.fields() == answer->response.headers.fields());
  }
  return 0;
}
