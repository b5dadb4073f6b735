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
  // <home>/Library/Caches (see Home), or none when no home is known.
  static std::optional<std::string> defaultCachesDirectory();

  URLCache(std::size_t memoryCapacity, std::size_t diskCapacity,
           std::optional<URL> directory = std::nullopt);
  // `diskPath`: an absolute path, a file URL's text, or a name under
  // defaultCachesDirectory().
  URLCache(std::size_t memoryCapacity, std::size_t diskCapacity, const std::string& diskPath);

  std::optional<CachedURLResponse> cachedResponse(const URLRequest& request) const;
  // The body moves into the memory tier; the disk tier is written from it in place.
  void storeCachedResponse(CachedURLResponse cachedResponse, const URLRequest& request);
  // The same for a body the caller keeps: it is copied only when the memory
  // tier keeps it.
  void storeCachedResponse(const HTTPURLResponse& response, const Data& body,
                           const URLRequest& request);
  // A session's answer, in two steps: the memory tier at once, so that a
  // request made from the task's completion finds it; the disk tier with
  // `storeOnDiskAfterDelivery`, once the completion has run, off its path.
  // Answers whether that second step is still to do (it is done at once for
  // an answer too large for memory, or when the disk holds an older one).
  bool storeInMemoryBeforeDelivery(const HTTPURLResponse& response, const Data& body,
                                   const URLRequest& request);
  // Writes nothing when the entry has been removed or stored again meanwhile.
  void storeOnDiskAfterDelivery(const HTTPURLResponse& response, const Data& body,
                                const URLRequest& request);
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

  // `owned`, when given, is the body to move into the memory tier.
  void store(const URLRequest& request, const HTTPURLResponse& response, const Data& body,
             Data* owned);
  // Drops the key's memory entry; keeps the new one when it fits.
  void storeInMemoryLocked(const std::string& key, CachedURLResponse head, const Data& body,
                           Data* owned, std::uint64_t order);
  // `head` is the entry without its body.
  void storeOnDiskLocked(const std::string& key, const CachedURLResponse& head, const Data& body,
                         std::uint64_t order);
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
  // Keys whose disk write waits for its task's delivery, with the order of
  // their memory entry.
  std::map<std::string, std::uint64_t> pendingDisk_;
};

}  // namespace platform
