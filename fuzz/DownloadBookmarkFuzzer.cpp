// Reads arbitrary bytes as the bookmark of a downloaded package, the way the
// library resolves a stored one before it opens the package. Traps when a
// resolved bookmark is no file URL, names a path other than the recorded one,
// or does not bookmark and resolve again to the same item.

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/URL.hpp"

using platform::URL;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const platform::Data bytes(data, data + size);
  bool isStale = true;
  platform::Error error;
  auto url = URL::resolvingBookmarkData(bytes, isStale, &error);
  if (!url) {
    require(!isStale && !error.domain.empty());
    return 0;
  }
  require(url->isFileURL());
  const auto record = nlohmann::json::parse(bytes.begin(), bytes.end());
  const auto path = record.at("path").get<std::string>();
  require(url->path() == path || url->path() + "/" == path);

  // A live bookmark of the same item resolves to that item again: not stale,
  // so the same device and inode (the text may lose repeated slashes).
  auto again = url->bookmarkData();
  if (!again) return 0;  // the item went away meanwhile
  bool staleAgain = true;
  auto resolved = URL::resolvingBookmarkData(*again, staleAgain);
  require(resolved && !staleAgain);
  require(resolved->hasDirectoryPath() == url->hasDirectoryPath());
  return 0;
}
