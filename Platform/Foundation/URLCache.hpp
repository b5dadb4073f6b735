#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Foundation/CachedURLResponse.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Foundation/URLRequest.hpp"

namespace platform {

// Responses to GET requests, kept in memory and in a directory on disk, each
// tier within its capacity in bytes: storing past a limit drops the oldest
// entries of that tier; an entry larger than a tier is not kept there.
// Without a directory the cache keeps nothing on disk.
// Threading: every member is safe to call from any thread.
class URLCache {
 public:
  // 512 KiB in memory, 10 MiB on disk under defaultCachesDirectory().
  static std::shared_ptr<URLCache> shared();
  static void setShared(std::shared_ptr<URLCache> cache);
  // <ORVU_HOME>/Library/Caches, or none when ORVU_HOME is not set.
  static std::optional<std::string> defaultCachesDirectory();

  URLCache(std::size_t memoryCapacity, std::size_t diskCapacity,
           std::optional<URL> directory = std::nullopt);
  // `diskPath`: an absolute path, a file URL's text, or a name under
  // defaultCachesDirectory().
  URLCache(std::size_t memoryCapacity, std::size_t diskCapacity, const std::string& diskPath);

  std::optional<CachedURLResponse> cachedResponse(const URLRequest& request) const;
  void storeCachedResponse(CachedURLResponse cachedResponse, const URLRequest& request);
  void removeCachedResponse(const URLRequest& request);
  void removeAllCachedResponses();

  std::size_t memoryCapacity() const { return memoryCapacity_; }
  std::size_t diskCapacity() const { return diskCapacity_; }
  std::size_t currentMemoryUsage() const;
  std::size_t currentDiskUsage() const;
  const std::optional<std::string>& directoryPath() const { return directory_; }

 private:
  struct MemoryEntry {
    CachedURLResponse value;
    std::size_t size = 0;
    std::uint64_t order = 0;
  };
  struct DiskEntry {
    std::string file;
    std::size_t size = 0;
    std::uint64_t order = 0;
  };

  void loadDiskIndexLocked();
  void trimMemoryLocked();
  void trimDiskLocked();
  std::optional<CachedURLResponse> readDiskLocked(const std::string& key) const;

  const std::size_t memoryCapacity_;
  const std::size_t diskCapacity_;
  std::optional<std::string> directory_;

  mutable std::mutex mutex_;
  std::uint64_t nextOrder_ = 0;
  std::size_t memoryUsage_ = 0;
  std::size_t diskUsage_ = 0;
  std::map<std::string, MemoryEntry> memory_;
  std::map<std::string, DiskEntry> disk_;
};

}  // namespace platform
