/*
 * Turns a file URL into a small JSON record and back. Writing stats the path and stores it with
 * the device and inode numbers; resolving checks the record's shape, stats the stored path again
 * and compares both numbers to tell whether the same item still stands there. The path alone
 * decides where the result points, so an item that has moved is not followed.
 */
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/URL.hpp"

namespace platform {
namespace {

// Cocoa code of data that is not in the expected format.
constexpr long kCorruptFile = 259;

void fill(Error* error, long code, std::string message) {
  if (error) *error = Error(NSCocoaErrorDomain, code, std::move(message));
}

}  // namespace

std::optional<Data> URL::bookmarkData(Error* error) const {
  if (!isFileURL()) {
    fill(error, NSFileReadUnknownError, "Only file URLs can be bookmarked.");
    return std::nullopt;
  }
  struct stat st {};
  std::string p = path();
  if (::stat(p.c_str(), &st) != 0) {
    fill(
        error, NSFileReadNoSuchFileError,
        "The file “" + lastPathComponent() + "” couldn’t be opened because there is no such file.");
    return std::nullopt;
  }
  // Both numbers are widened to unsigned 64 bits, since resolving accepts only unsigned JSON
  // numbers.
  nlohmann::json record = {{"path", p},
                           {"device", static_cast<std::uint64_t>(st.st_dev)},
                           {"inode", static_cast<std::uint64_t>(st.st_ino)}};
  return dataFromString(record.dump());
}

std::optional<URL> URL::resolvingBookmarkData(const Data& data, bool& isStale, Error* error) {
  isStale = false;
  auto record = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
  // The type checks come before the get calls, which throw on a wrong type. An inode of -1 or 2.5
  // fails here.
  bool wellFormed = !record.is_discarded() && record.is_object() && record.contains("path") &&
                    record["path"].is_string() && record.contains("device") &&
                    record["device"].is_number_unsigned() && record.contains("inode") &&
                    record["inode"].is_number_unsigned();
  std::string p = wellFormed ? record["path"].get<std::string>() : std::string();
  // A relative path or one holding NUL names another item than it reads as.
  if (!wellFormed || (!p.empty() && (p.front() != '/' || p.find('\0') != std::string::npos))) {
    fill(error, kCorruptFile, "The bookmark data isn’t in the correct format.");
    return std::nullopt;
  }
  struct stat st {};
  // An empty path passes the format check and is reported as a missing file instead.
  if (p.empty() || ::stat(p.c_str(), &st) != 0) {
    fill(error, NSFileNoSuchFileError, "The file doesn’t exist.");
    return std::nullopt;
  }
  // An item replaced at the same path, say inode 41 before and 57 now, still resolves, but as
  // stale.
  isStale = static_cast<std::uint64_t>(st.st_dev) != record["device"].get<std::uint64_t>() ||
            static_cast<std::uint64_t>(st.st_ino) != record["inode"].get<std::uint64_t>();
  return fileURLWithPath(p, S_ISDIR(st.st_mode));
}

}  // namespace platform
