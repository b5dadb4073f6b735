#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Foundation/Data.hpp"

namespace platform {

struct Error;

// A URL of the library's own. It keeps every part as written: the scheme and
// host are never lower-cased or percent-decoded, because custom schemes such
// as "lumenoMain" are compared case-sensitively. Parsing follows the generic
// syntax (scheme ":" ["//" authority] path ["?" query] ["#" fragment]).
class URL {
 public:
  // None for an empty text, white space, control characters, or a malformed
  // scheme or port.
  static std::optional<URL> string(std::string_view text);
  // A reference resolved against `base` (relative references, "..", "?q").
  static std::optional<URL> string(std::string_view text, const URL& base);
  // A relative path is taken from the working directory.
  static URL fileURLWithPath(std::string_view path, bool isDirectory = false);

  const std::string& absoluteString() const { return text_; }
  // Empty when the text has none.
  const std::string& scheme() const { return scheme_; }
  std::optional<std::string> host() const;
  std::optional<int> port() const { return port_; }
  std::optional<std::string> user() const;
  // The path with percent escapes decoded (as a file system path needs it).
  std::string path() const;
  const std::string& percentEncodedPath() const { return path_; }
  std::optional<std::string> query() const;
  std::optional<std::string> fragment() const;

  std::string lastPathComponent() const;
  // The part after the last "." of the last path component; empty if none.
  std::string pathExtension() const;
  URL appendingPathComponent(std::string_view component) const;
  URL deletingLastPathComponent() const;
  URL appendingPathExtension(std::string_view ext) const;
  bool isFileURL() const { return scheme_ == "file"; }
  bool hasDirectoryPath() const { return !path_.empty() && path_.back() == '/'; }

  friend bool operator==(const URL& a, const URL& b) { return a.text_ == b.text_; }

  // Bookmarks of file URLs: a small record of the item's path and identity
  // (device and inode). Making one fails when nothing exists at the path.
  std::optional<Data> bookmarkData(Error* error = nullptr) const;
  // The URL a bookmark points at (a folder gives a folder URL). Fails when the
  // data is no bookmark (a path that is relative or holds NUL included) or
  // nothing exists at its path; `isStale` is set when another item now stands
  // at the path.
  static std::optional<URL> resolvingBookmarkData(const Data& data, bool& isStale,
                                                  Error* error = nullptr);

  static std::string percentDecode(std::string_view text);
  // Escapes everything outside the unreserved set and `keep`.
  static std::string percentEncode(std::string_view text, std::string_view keep = "/");

 private:
  URL() = default;
  static std::optional<URL> parse(std::string_view text);
  void rebuild();

  std::string text_;
  std::string scheme_;
  bool hasAuthority_ = false;
  std::string userInfo_;
  bool hasUserInfo_ = false;
  std::string host_;
  std::optional<int> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace platform
