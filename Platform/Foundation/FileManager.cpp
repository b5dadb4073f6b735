/*
 * Wraps POSIX calls and std::filesystem so that failures come back as false or none with an
 * optional FileError. Plain writes go straight to the target, while atomic writes fill a locked
 * temporary file and rename it into place. The sweep of interrupted writes relies on the same name
 * pattern and the same lock to tell abandoned files from live ones, so the three must change
 * together. Descriptors are held by a small owner that closes them on every return.
 */
#include "Platform/Foundation/FileManager.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Always returns false, so a caller can fill the error and return in one statement. `code` arrives
// by value, so later calls cannot change the errno being reported.
bool fail(FileError* error, int code, const std::string& what, const fs::path& path) {
  if (error) *error = {code, what + " " + path.string() + ": " + std::strerror(code)};
  return false;
}

bool fail(FileError* error, const std::error_code& ec, const std::string& what,
          const fs::path& path) {
  // An error code of value 0 would read as success, so it is reported as EIO.
  return fail(error, ec.value() ? ec.value() : EIO, what, path);
}

// Closes on scope exit; keeps errno of the failure being reported.
struct Fd {
  // Negative means nothing is owned. Code that closes the descriptor by hand must set this back to
  // -1, or the destructor closes the number again.
  int fd = -1;
  ~Fd() {
    if (fd >= 0) {
      int saved = errno;
      ::close(fd);
      errno = saved;
    }
  }
};

// On false, errno still holds the reason from write(), which callers report.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write() may accept fewer bytes than asked, so each round continues after those already
    // taken.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

constexpr std::size_t kTemporarySuffix = 7;  // "." and mkostemp's six characters

// The name of the file a temporary file of an atomic write stands for, or
// none when `name` is not one.
std::optional<std::string_view> writtenFileName(std::string_view name) {
  // The shortest match has nine characters: the leading dot, a name of one character and the
  // suffix.
  if (name.size() < 2 + kTemporarySuffix || name.front() != '.') return std::nullopt;
  auto suffix = name.substr(name.size() - kTemporarySuffix);
  if (suffix.front() != '.') return std::nullopt;
  for (char c : suffix.substr(1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
  // ".state.json.Ab12Cd" has 18 characters; dropping the first and the last seven leaves the ten
  // of "state.json".
  return name.substr(1, name.size() - 1 - kTemporarySuffix);
}

// Makes a finished rename durable.
void syncDirectory(const fs::path& directory) {
  // A bare file name has an empty parent path, which stands for the current directory.
  Fd dir{::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  // Best effort: the rename has already happened, so a failure here does not change the caller's
  // result.
  if (dir.fd >= 0) ::fsync(dir.fd);
}

}  // namespace

FileManager& FileManager::defaultManager() {
  static auto* manager = new FileManager;  // used by background queues until exit
  return *manager;
}

bool FileManager::fileExists(const Path& path) const {
  bool isDirectory = false;
  return fileExists(path, isDirectory);
}

bool FileManager::fileExists(const Path& path, bool& isDirectory) const {
  struct stat st {};
  // stat() follows symbolic links, so a link whose target is gone counts as missing. `isDirectory`
  // is left untouched then.
  if (::stat(path.c_str(), &st) != 0) return false;
  isDirectory = S_ISDIR(st.st_mode);
  return true;
}

std::optional<FileManager::Attributes> FileManager::attributesOfItem(const Path& path,
                                                                     FileError* error) const {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    fail(error, errno, "cannot read attributes of", path);
    return std::nullopt;
  }
  Attributes attributes;
  attributes.size = static_cast<std::uint64_t>(st.st_size);
  attributes.isDirectory = S_ISDIR(st.st_mode);
  // Seconds and nanoseconds are joined into one value: 10 s and 500000000 ns give 10.5.
  attributes.modificationDate = {static_cast<double>(st.st_mtim.tv_sec) +
                                 static_cast<double>(st.st_mtim.tv_nsec) / 1e9};
  return attributes;
}

bool FileManager::createDirectory(const Path& path, bool withIntermediateDirectories,
                                  FileError* error) const {
  std::error_code ec;
  if (withIntermediateDirectories) {
    fs::create_directories(path, ec);
  } else {
    fs::create_directory(path, ec);
  }
  if (ec) return fail(error, ec, "cannot create directory", path);
  bool isDirectory = false;
  // Confirms that a directory really stands at the path, so a plain file of that name is a
  // failure.
  if (!fileExists(path, isDirectory) || !isDirectory) {
    return fail(error, EEXIST, "cannot create directory", path);
  }
  return true;
}

bool FileManager::removeItem(const Path& path, FileError* error) const {
  std::error_code ec;
  // Looks at the link itself, not its target, so a dangling link can be removed too.
  if (!fs::exists(fs::symlink_status(path, ec))) {
    return fail(error, ec ? ec.value() : ENOENT, "cannot remove", path);
  }
  fs::remove_all(path, ec);
  if (ec) return fail(error, ec, "cannot remove", path);
  return true;
}

bool FileManager::moveItem(const Path& source, const Path& destination, FileError* error) const {
  std::error_code ec;
  // rename() would silently replace an existing file, hence the check first. A dangling link at
  // the destination counts as existing.
  if (fs::exists(fs::symlink_status(destination, ec))) {
    return fail(error, EEXIST, "cannot move onto existing", destination);
  }
  // rename() does not cross file systems; such a move fails and the source stays where it is.
  if (::rename(source.c_str(), destination.c_str()) != 0) {
    return fail(error, errno, "cannot move", source);
  }
  return true;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const Path& path,
                                                                         FileError* error) const {
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) {
    fail(error, ec, "cannot list", path);
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // A failed increment also ends the loop, so only `ec` tells a broken listing from a complete
  // one.
  if (ec) {
    fail(error, ec, "cannot list", path);
    return std::nullopt;
  }
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<FileManager::Bytes> FileManager::contents(const Path& path, FileError* error) const {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st {};
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
    fail(error, errno, "cannot read", path);
    return std::nullopt;
  }
  // Opening a directory for reading succeeds, so it has to be turned away here.
  if (S_ISDIR(st.st_mode)) {
    fail(error, EISDIR, "cannot read", path);
    return std::nullopt;
  }
  Bytes bytes;
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    // Reads until end of file instead of trusting the size from fstat(), so a file that grows
    // meanwhile is still read to its end.
    ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(error, errno, "cannot read", path);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

bool FileManager::write(const Path& path, std::span<const std::uint8_t> bytes,
                        FileError* error) const {
  // O_TRUNC empties an existing file before the first byte is written, so a failure part way
  // leaves it incomplete. The process umask narrows mode 0666.
  Fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (file.fd < 0 || !writeAll(file.fd, bytes)) return fail(error, errno, "cannot write", path);
  return true;
}

bool FileManager::writeAtomically(const Path& path, std::span<const std::uint8_t> bytes,
                                  FileError* error) const {
  // A path ending in "/" names no file to replace.
  if (path.filename().empty()) return fail(error, EINVAL, "cannot write", path);
  auto directory = path.parent_path();
  // The same directory keeps the rename within one file system. `writtenFileName` parses this
  // pattern back.
  const std::string pattern = (directory / ("." + path.filename().string() + ".XXXXXX")).string();
  std::string temp;
  Fd file;
  // The temporary file is locked while it is written and renamed: a sweep
  // of interrupted writes, in this process or another, leaves it alone. A
  // sweep may take it between its creation and its lock; then it has no link
  // left and another one is made. Where files cannot be locked, sweeps
  // leave every temporary file alone.
  for (int attempt = 0; file.fd < 0; ++attempt) {
    // mkostemp overwrites the X's in place, so each attempt needs a fresh copy.
    temp = pattern;
    file.fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (file.fd < 0) return fail(error, errno, "cannot create a temporary file for", path);
    int locked;
    while ((locked = ::flock(file.fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat st {};
    // A link count of 0 means a sweep unlinked the file before the lock was taken. If locking or
    // fstat() fails, the write goes on with this file.
    if (locked != 0 || ::fstat(file.fd, &st) != 0 || st.st_nlink > 0) break;
    ::close(file.fd);
    file.fd = -1;
    // Attempts count from 0, so the tenth loss in a row gives up.
    if (attempt == 9) return fail(error, ENOENT, "cannot keep a temporary file for", path);
  }
  // The bytes must reach the disk before the rename, or a crash could leave the new name on
  // incomplete data.
  bool written = writeAll(file.fd, bytes) && ::fsync(file.fd) == 0;
  int code = errno;
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    // `code` is settled before unlink() can overwrite errno.
    if (written) code = errno;
    ::unlink(temp.c_str());
    return fail(error, code, "cannot write", path);
  }
  // Closing releases the lock once the file has its place; the bytes are
  // already on disk.
  ::close(file.fd);
  // Keeps the destructor from closing a number that another thread may have been given since.
  file.fd = -1;
  syncDirectory(directory);
  return true;
}

std::vector<FileManager::Path> FileManager::removeInterruptedWrites(
    const Path& directory, std::string_view fileName) const {
  std::vector<Path> removed;
  std::error_code ec;
  for (fs::directory_iterator it(directory, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    auto name = it->path().filename().string();
    auto written = writtenFileName(name);
    if (!written || (!fileName.empty() && *written != fileName)) continue;
    std::error_code ignored;
    // is_regular_file() follows links, so links are ruled out separately.
    if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
    // A live writer holds the lock of its temporary file until it is renamed.
    Fd file{::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    // Never waits: a held lock means a live writer, and its file is skipped.
    if (file.fd < 0 || ::flock(file.fd, LOCK_EX | LOCK_NB) != 0) continue;
    // Still the file that was locked, not one renamed or made since.
    struct stat opened {};
    struct stat named {};
    // If the writer renamed its file between the open and the lock, the old name is gone or
    // belongs to another inode, and nothing is removed.
    if (::fstat(file.fd, &opened) != 0 || ::lstat(it->path().c_str(), &named) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
      continue;
    // A file that cannot be unlinked is left out of the result without an error.
    if (::unlink(it->path().c_str()) == 0) removed.push_back(it->path());
  }
  return removed;
}

bool FileManager::replaceItem(const Path& original, const Path& replacement,
                              FileError* error) const {
  if (::rename(replacement.c_str(), original.c_str()) != 0) {
    return fail(error, errno, "cannot replace", original);
  }
  // Syncs the directory that holds `original`, where the new entry now stands.
  syncDirectory(original.parent_path());
  return true;
}

}  // namespace platform
