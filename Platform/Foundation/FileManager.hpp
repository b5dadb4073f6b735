#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/FileError.hpp"

namespace platform {

// File operations whose failures are values: each returns false or none and,
// when `error` is given, fills it. Safe from any thread; stateless.
class FileManager {
 public:
  using Path = std::filesystem::path;
  using Bytes = std::vector<std::uint8_t>;

  struct Attributes {
    std::uint64_t size = 0;
    bool isDirectory = false;
    Date modificationDate;
  };

  static FileManager& defaultManager();

  bool fileExists(const Path& path) const;
  bool fileExists(const Path& path, bool& isDirectory) const;
  std::optional<Attributes> attributesOfItem(const Path& path, FileError* error = nullptr) const;

  // Succeeds when the directory already exists.
  bool createDirectory(const Path& path, bool withIntermediateDirectories,
                       FileError* error = nullptr) const;
  // Removes a file or a whole directory tree; fails when nothing is there.
  bool removeItem(const Path& path, FileError* error = nullptr) const;
  // Fails when `destination` exists (as the platform's move does).
  bool moveItem(const Path& source, const Path& destination, FileError* error = nullptr) const;
  // Names of the entries, sorted.
  std::optional<std::vector<std::string>> contentsOfDirectory(const Path& path,
                                                              FileError* error = nullptr) const;

  std::optional<Bytes> contents(const Path& path, FileError* error = nullptr) const;
  // Writes in place (creating or truncating the file).
  bool write(const Path& path, std::span<const std::uint8_t> bytes,
             FileError* error = nullptr) const;
  // Readers see either the old file or the whole new one: the bytes go to a
  // temporary file in the same directory (".<name>.XXXXXX"), are flushed to
  // disk, and the file is renamed over `path`. The temporary file is locked
  // (flock) until it has been renamed. New files are private to the user
  // (mode 0600).
  bool writeAtomically(const Path& path, std::span<const std::uint8_t> bytes,
                       FileError* error = nullptr) const;
  // Removes the temporary files that atomic writes into `directory` left
  // when their process ended; never one that a write still running, in this
  // process or another, holds locked. Only those of `fileName` when it is
  // given. Returns what it removed.
  std::vector<Path> removeInterruptedWrites(const Path& directory,
                                            std::string_view fileName = {}) const;
  // Puts `replacement` in the place of `original` in one rename (both must be
  // on one file system); `replacement` is gone afterwards.
  bool replaceItem(const Path& original, const Path& replacement, FileError* error = nullptr) const;
};

}  // namespace platform
