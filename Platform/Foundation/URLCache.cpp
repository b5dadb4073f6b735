/*
 * Keeps GET responses in two tiers, a map in memory and one file per key on disk, with an index of
 * those files held in memory. A lookup tries memory first and then reads the disk file; a store
 * gives both tiers the same order number, and trimming drops the lowest numbers first. One mutex
 * guards both maps, the usage counts and the marks for postponed disk writes, and the methods
 * ending in Locked expect it to be held. The constructor rebuilds the index from the directory, so
 * entries outlive the process.
 */
#include "Platform/Foundation/URLCache.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/ExitGate.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/SHA256.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;
constexpr const char* kMagic = "orvu-url-cache-1";

// The cache key: the URL without its fragment.
std::string keyFor(const URLRequest& request) {
  const auto& text = request.url.absoluteString();
  return text.substr(0, text.find('#'));
}

// The method is compared exactly, so "get" is not cached.
bool cacheable(const URLRequest& request) {
  return request.httpMethod == "GET" && request.url.host().has_value();
}

// An estimate for the memory tier only; the disk tier counts real file bytes. A 30-byte key, a
// 1000-byte body and one header of 4 + 6 bytes give 30 + 1000 + 64 + 14 = 1108.
std::size_t sizeOf(const std::string& key, const HTTPURLResponse& response, const Data& body) {
  std::size_t size = key.size() + body.size() + 64;
  for (const auto& [name, v] : response.headers.fields()) size += name.size() + v.size() + 4;
  return size;
}

// Made without the crypto library: a disk write may still run while the
// process exits, after that library has freed its state.
std::string fileNameFor(const std::string& key) {
  // Hashing gives a file name of fixed length without slashes, whatever the URL holds. The name
  // can't be turned back into the key, which is why the metadata stores the key too.
  return SHA256::hexDigest(key) + ".cache";
}

// File layout: a line with the magic, a line with the metadata JSON, then
// the body. This is what goes before the body.
std::string encodeHead(const std::string& key, const CachedURLResponse& value) {
  nlohmann::json headers = nlohmann::json::array();
  for (const auto& [name, v] : value.response.headers.fields()) headers.push_back({name, v});
  nlohmann::json meta = {{"key", key},
                         {"url", value.response.url.absoluteString()},
                         {"status", value.response.statusCode},
                         {"headers", headers},
                         {"storedAt", value.storedAt}};
  // dump() without indentation escapes line breaks inside strings, so the metadata stays on one
  // line. decode relies on this: it takes the second line break as the start of the body.
  return std::string(kMagic) + "\n" + meta.dump() + "\n";
}

struct Decoded {
  std::string key;
  CachedURLResponse value;
};

// Never throws: a damaged file reads as nothing.
std::optional<Decoded> decode(const std::string& bytes, bool withBody) {
  auto first = bytes.find('\n');
  if (first == std::string::npos || bytes.compare(0, first, kMagic) != 0) return std::nullopt;
  auto second = bytes.find('\n', first + 1);
  if (second == std::string::npos) return std::nullopt;
  auto meta = nlohmann::json::parse(bytes.begin() + static_cast<long>(first) + 1,
                                    bytes.begin() + static_cast<long>(second), nullptr, false);
  // Text that fails to parse is no object and stops at the first test. On an object, operator[]
  // adds a null for an absent key, so a missing field fails its type test like a wrong one.
  if (!meta.is_object() || !meta["key"].is_string() || !meta["url"].is_string() ||
      !meta["status"].is_number_integer() || !meta["headers"].is_array() ||
      !meta["storedAt"].is_number()) {
    return std::nullopt;
  }
  auto url = URL::string(meta["url"].get<std::string>());
  if (!url) return std::nullopt;
  HTTPHeaderFields headers;
  for (const auto& field : meta["headers"]) {
    if (!field.is_array() || field.size() != 2 || !field[0].is_string() || !field[1].is_string()) {
      return std::nullopt;
    }
    // setValue takes the value first and the name second, while the stored pair is name, then
    // value.
    headers.setValue(field[1].get<std::string>(), field[0].get<std::string>());
  }
  Data body;
  if (withBody) body.assign(bytes.begin() + static_cast<long>(second) + 1, bytes.end());
  return Decoded{meta["key"].get<std::string>(),
                 CachedURLResponse{HTTPURLResponse(*url, meta["status"].get<int>(), headers),
                                   std::move(body), meta["storedAt"].get<double>()}};
}

std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A URL that is not a file URL counts as no directory, which leaves the cache with memory only.
std::optional<std::string> resolveDirectory(const std::optional<URL>& directory) {
  if (!directory) return std::nullopt;
  if (directory->isFileURL()) return directory->path();
  return std::nullopt;
}

// The forms are tried in order: file URL, absolute path, then a name. "images" becomes "images"
// inside the default caches directory, or nothing when that is unknown.
std::optional<std::string> resolveDiskPath(const std::string& diskPath) {
  if (diskPath.empty()) return std::nullopt;
  if (auto url = URL::string(diskPath); url && url->isFileURL()) return url->path();
  if (diskPath.front() == '/') return diskPath;
  auto caches = URLCache::defaultCachesDirectory();
  if (!caches) return std::nullopt;
  return (fs::path(*caches) / diskPath).string();
}

// Call with sharedMutex held, and keep it while using the reference. The slot is allocated once
// and not freed, so code running during process exit can still reach it.
std::shared_ptr<URLCache>& sharedSlot() {
  static auto* slot = new PerLaunch<std::shared_ptr<URLCache>>;
  return slot->get();
}

std::mutex& sharedMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

}  // namespace

std::shared_ptr<URLCache> URLCache::shared() {
  std::lock_guard lock(sharedMutex());
  auto& slot = sharedSlot();
  // The default cache is made on first use. Setting a null cache empties the slot, so the next
  // call makes a new default one.
  if (!slot) {
    auto caches = defaultCachesDirectory();
    std::optional<URL> directory;
    if (caches) directory = URL::fileURLWithPath((fs::path(*caches) / "URLCache").string(), true);
    slot = std::make_shared<URLCache>(512 * 1024, 10 * 1024 * 1024, directory);
  }
  return slot;
}

void URLCache::setShared(std::shared_ptr<URLCache> cache) {
  std::lock_guard lock(sharedMutex());
  sharedSlot() = std::move(cache);
}

std::optional<std::string> URLCache::defaultCachesDirectory() {
  auto caches = Home::caches();
  if (caches.empty()) return std::nullopt;
  return caches.string();
}

URLCache::URLCache(std::size_t memoryCapacity, std::size_t diskCapacity,
                   std::optional<URL> directory)
    : memoryCapacity_(memoryCapacity),
      diskCapacity_(diskCapacity),
      directory_(resolveDirectory(directory)) {
  // Nobody else can reach the object yet; the lock keeps to the rule of the Locked methods.
  std::lock_guard lock(mutex_);
  loadDiskIndexLocked();
}

URLCache::URLCache(std::size_t memoryCapacity, std::size_t diskCapacity,
                   const std::string& diskPath)
    : memoryCapacity_(memoryCapacity),
      diskCapacity_(diskCapacity),
      directory_(resolveDiskPath(diskPath)) {
  std::lock_guard lock(mutex_);
  loadDiskIndexLocked();
}

// Reads each cache file whole to learn its key, size and time. A directory that doesn't exist yet
// sets `ec` and gives an empty loop.
void URLCache::loadDiskIndexLocked() {
  if (!directory_ || diskCapacity_ == 0) return;
  // The disk writes end as the process exits: set up when the first cache
  // with a directory opens.
  ExitGate::fileWrites();
  std::error_code ec;
  struct Found {
    std::string key;
    DiskEntry entry;
    double storedAt;
  };
  std::vector<Found> found;
  for (const auto& item : fs::directory_iterator(*directory_, ec)) {
    // A write cut short by the end of a process leaves its temporary file.
    if (item.path().extension() == ".tmp" && item.path().stem().extension() == ".cache") {
      fs::remove(item.path(), ec);
      continue;
    }
    if (item.path().extension() != ".cache") continue;
    auto bytes = readFile(item.path());
    auto decoded = bytes ? decode(*bytes, false) : std::nullopt;
    // The name must be the one derived from the key inside. This ties each key to one file, so no
    // size is counted twice below and later removals hit the right file.
    if (!decoded || fileNameFor(decoded->key) != item.path().filename().string()) {
      fs::remove(item.path(), ec);
      continue;
    }
    found.push_back({decoded->key, DiskEntry{item.path().filename().string(), bytes->size(), 0},
                     decoded->value.storedAt});
  }
  // Order numbers restart with each cache object, so age is recovered from the stored times. Files
  // stored at 300, 100 and 200 get the orders 2, 0 and 1 in a new cache.
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.storedAt < b.storedAt; });
  for (auto& f : found) {
    f.entry.order = nextOrder_++;
    diskUsage_ += f.entry.size;
    disk_.insert_or_assign(f.key, f.entry);
  }
  // The directory may hold more than this cache's capacity, for instance after it was opened with
  // a larger one.
  trimDiskLocked();
}

std::optional<CachedURLResponse> URLCache::cachedResponse(const URLRequest& request) const {
  if (!cacheable(request)) return std::nullopt;
  auto key = keyFor(request);
  std::lock_guard lock(mutex_);
  // A hit does not renew the entry's order: trimming goes by time of storing, not of use. A disk
  // hit is not copied into memory either.
  if (auto it = memory_.find(key); it != memory_.end()) return it->second.value;
  return readDiskLocked(key);
}

std::optional<CachedURLResponse> URLCache::readDiskLocked(const std::string& key) const {
  auto it = disk_.find(key);
  if (it == disk_.end() || !directory_) return std::nullopt;
  auto bytes = readFile(fs::path(*directory_) / it->second.file);
  if (!bytes) return std::nullopt;
  auto decoded = decode(*bytes, true);
  // The file may have changed since it was indexed, so its key is checked again before the answer
  // is used.
  if (!decoded || decoded->key != key) return std::nullopt;
  return std::move(decoded->value);
}

void URLCache::storeCachedResponse(CachedURLResponse cachedResponse, const URLRequest& request) {
  // The body is passed twice, once to read and once to move from. Only the response and body are
  // taken; the storing time is set anew in `store`.
  store(request, cachedResponse.response, cachedResponse.data, &cachedResponse.data);
}

void URLCache::storeCachedResponse(const HTTPURLResponse& response, const Data& body,
                                   const URLRequest& request) {
  store(request, response, body, nullptr);
}

void URLCache::store(const URLRequest& request, const HTTPURLResponse& response, const Data& body,
                     Data* owned) {
  if (!cacheable(request)) return;
  auto key = keyFor(request);
  std::lock_guard lock(mutex_);
  auto order = nextOrder_++;
  // Cancels a disk write still waiting from an earlier answer for this key.
  pendingDisk_.erase(key);
  // Only the head is built here: the body is never copied for the disk.
  CachedURLResponse head{response, {}, Clock::wallNow()};
  // Disk goes first: `body` and `*owned` can be the same object, and the memory step may move it
  // away. `head` is moved there as well.
  if (directory_) storeOnDiskLocked(key, head, body, order);
  storeInMemoryLocked(key, std::move(head), body, owned, order);
}

bool URLCache::storeInMemoryBeforeDelivery(const HTTPURLResponse& response, const Data& body,
                                           const URLRequest& request) {
  if (!cacheable(request)) return false;
  auto key = keyFor(request);
  std::lock_guard lock(mutex_);
  auto order = nextOrder_++;
  pendingDisk_.erase(key);
  CachedURLResponse head{response, {}, Clock::wallNow()};
  // The disk waits only for an answer that memory keeps meanwhile, and never
  // behind an older answer that would be read in its place.
  bool waits = directory_ && diskCapacity_ > 0 && !disk_.contains(key) &&
               sizeOf(key, response, body) <= memoryCapacity_;
  if (waits) {
    // Postponing is for speed only. With a memory capacity of 524288, an answer measured at 600000
    // would be in neither tier until the second step, so it is written at once.
    pendingDisk_[key] = order;
  } else if (directory_) {
    storeOnDiskLocked(key, head, body, order);
  }
  storeInMemoryLocked(key, std::move(head), body, nullptr, order);
  return waits;
}

void URLCache::storeOnDiskAfterDelivery(const HTTPURLResponse& response, const Data& body,
                                        const URLRequest& request) {
  auto key = keyFor(request);
  std::lock_guard lock(mutex_);
  auto pending = pendingDisk_.find(key);
  if (pending == pendingDisk_.end()) return;
  // The order given at storing time is reused. If the mark says 7 and answers 8 and 9 have reached
  // the disk since, this entry is still dropped before them.
  auto order = pending->second;
  pendingDisk_.erase(pending);
  storeOnDiskLocked(key, CachedURLResponse{response, {}, Clock::wallNow()}, body, order);
}

void URLCache::storeInMemoryLocked(const std::string& key, CachedURLResponse head, const Data& body,
                                   Data* owned, std::uint64_t order) {
  // Measured before the body moves, because `body` may be the object that `owned` empties.
  auto size = sizeOf(key, head.response, body);
  if (auto it = memory_.find(key); it != memory_.end()) {
    memoryUsage_ -= it->second.size;
    memory_.erase(it);
  }
  // The old entry is already gone here, so an answer too large for memory doesn't leave an
  // outdated one to be found.
  if (size > memoryCapacity_) return;
  head.data = owned ? std::move(*owned) : body;
  memory_.insert_or_assign(key, MemoryEntry{std::move(head), size, order});
  memoryUsage_ += size;
  // The new entry has the highest order and fits by itself, so trimming stops before reaching it.
  trimMemoryLocked();
}

void URLCache::storeOnDiskLocked(const std::string& key, const CachedURLResponse& head,
                                 const Data& body, std::uint64_t order) {
  // The pass is held until the function returns. When it is refused, neither the files nor the
  // index change.
  ExitGate::Pass write(ExitGate::fileWrites());
  if (!write) return;
  std::error_code ec;
  // The older file goes first, so if the new write fails the key has no disk entry rather than an
  // outdated one.
  if (auto it = disk_.find(key); it != disk_.end()) {
    fs::remove(fs::path(*directory_) / it->second.file, ec);
    diskUsage_ -= it->second.size;
    disk_.erase(it);
  }
  auto prefix = encodeHead(key, head);
  auto size = prefix.size() + body.size();
  // The head is never empty, so a disk capacity of 0 ends here for any answer.
  if (size > diskCapacity_) return;
  fs::create_directories(*directory_, ec);
  auto file = fileNameFor(key);
  auto path = fs::path(*directory_) / file;
  auto temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    out.write(reinterpret_cast<const char*>(body.data()),
              static_cast<std::streamsize>(body.size()));
    if (!out) {
      fs::remove(temp, ec);
      return;
    }
  }
  // The inner block has closed the stream by now. Writing under another name and renaming keeps a
  // half-written file from appearing under the final name.
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    return;
  }
  disk_.insert_or_assign(key, DiskEntry{file, size, order});
  diskUsage_ += size;
  trimDiskLocked();
}

void URLCache::trimMemoryLocked() {
  // With a capacity of 1000 and entries of 400 (order 3), 500 (order 5) and 300 (order 6), the
  // usage of 1200 drops to 800 once order 3 goes. Each round scans the whole map.
  while (memoryUsage_ > memoryCapacity_ && !memory_.empty()) {
    auto oldest = std::min_element(
        memory_.begin(), memory_.end(),
        [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    memoryUsage_ -= oldest->second.size;
    memory_.erase(oldest);
  }
}

void URLCache::trimDiskLocked() {
  std::error_code ec;
  while (diskUsage_ > diskCapacity_ && !disk_.empty()) {
    auto oldest = std::min_element(disk_.begin(), disk_.end(), [](const auto& a, const auto& b) {
      return a.second.order < b.second.order;
    });
    fs::remove(fs::path(*directory_) / oldest->second.file, ec);
    diskUsage_ -= oldest->second.size;
    disk_.erase(oldest);
  }
}

void URLCache::removeCachedResponse(const URLRequest& request) {
  auto key = keyFor(request);
  std::lock_guard lock(mutex_);
  // Without this, a waiting disk write would bring the removed answer back. The method isn't
  // checked, so a POST request for the same URL also clears the GET entry.
  pendingDisk_.erase(key);
  if (auto it = memory_.find(key); it != memory_.end()) {
    memoryUsage_ -= it->second.size;
    memory_.erase(it);
  }
  if (auto it = disk_.find(key); it != disk_.end()) {
    std::error_code ec;
    fs::remove(fs::path(*directory_) / it->second.file, ec);
    diskUsage_ -= it->second.size;
    disk_.erase(it);
  }
}

void URLCache::removeAllCachedResponses() {
  std::lock_guard lock(mutex_);
  pendingDisk_.clear();
  memory_.clear();
  memoryUsage_ = 0;
  std::error_code ec;
  // Only indexed files are deleted; the directory and other files in it stay. `disk_` has entries
  // only when a directory is set, so the dereference holds.
  for (const auto& [key, entry] : disk_) fs::remove(fs::path(*directory_) / entry.file, ec);
  disk_.clear();
  diskUsage_ = 0;
}

std::size_t URLCache::currentMemoryUsage() const {
  std::lock_guard lock(mutex_);
  return memoryUsage_;
}

std::size_t URLCache::currentDiskUsage() const {
  std::lock_guard lock(mutex_);
  return diskUsage_;
}

}  // namespace platform
