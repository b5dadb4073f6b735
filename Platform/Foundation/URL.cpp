/*
 * Splits URL text into its parts, resolves references against a base, and derives new URLs by
 * editing the path. The parts are kept as written, still percent-encoded; path() decodes when
 * asked. parse fills the parts and keeps the original text, while operations that change a part
 * work on a copy and must finish with rebuild, which composes the text again and adjusts paths
 * that would otherwise be read differently.
 */
#include "Platform/Foundation/URL.hpp"

#include <cctype>
#include <filesystem>
#include <vector>

namespace platform {
namespace {

bool isSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The dot-segment removal of the generic syntax.
std::string removeDotSegments(std::string_view input) {
  // Kept segments form a stack from which ".." removes the last: "/a/b/../c" becomes "/a/c". Empty
  // segments are kept, so doubled slashes survive.
  std::vector<std::string> out;
  bool absolute = !input.empty() && input.front() == '/';
  std::string_view rest = absolute ? input.substr(1) : input;
  bool trailingSlash = false;
  while (true) {
    auto slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    bool last = slash == std::string_view::npos;
    if (seg == ".") {
      trailingSlash = last;
    } else if (seg == "..") {
      // With nothing left to remove, ".." is dropped, so "/../a" becomes "/a".
      if (!out.empty()) out.pop_back();
      // A dot segment at the very end names a directory, so "/a/b/.." becomes "/a/" with its
      // slash.
      trailingSlash = last;
    } else {
      out.emplace_back(seg);
      trailingSlash = false;
    }
    if (last) break;
    rest = rest.substr(slash + 1);
  }
  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) result += '/';
    result += out[i];
  }
  if (trailingSlash && (result.empty() || result.back() != '/')) result += '/';
  return result;
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    // Spaces, control characters and DEL must arrive percent-encoded. Bytes above 0x7F are
    // accepted.
    if (u <= 0x20 || u == 0x7f) return std::nullopt;
  }
  URL url;
  std::string_view rest = text;
  // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  auto colon = rest.find(':');
  if (colon != std::string_view::npos && colon > 0 &&
      std::isalpha(static_cast<unsigned char>(rest[0]))) {
    bool ok = true;
    for (size_t i = 0; i < colon; ++i) ok = ok && isSchemeChar(rest[i]);
    auto firstDelim = rest.find_first_of("/?#");
    // A colon after the first delimiter belongs to a later part, so "a/b:c" has no scheme.
    // "localhost:80" does have one, "localhost", with the path "80".
    if (ok && (firstDelim == std::string_view::npos || colon < firstDelim)) {
      url.scheme_ = std::string(rest.substr(0, colon));
      rest = rest.substr(colon + 1);
    }
  }
  // The fragment is cut off before the query, because a "?" after "#" belongs to the fragment:
  // "a#b?c" has no query.
  auto hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.fragment_ = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  auto question = rest.find('?');
  if (question != std::string_view::npos) {
    url.query_ = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  if (rest.substr(0, 2) == "//") {
    url.hasAuthority_ = true;
    rest = rest.substr(2);
    auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // The last "@" separates the host, so "u@v@h" has the user info "u@v" and the host "h".
    auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
      url.hasUserInfo_ = true;
      url.userInfo_ = std::string(authority.substr(0, at));
      authority = authority.substr(at + 1);
    }
    std::string_view hostPart = authority;
    std::string_view portPart;
    bool hasPort = false;
    // A bracketed IPv6 address contains colons of its own, so only a colon directly after "]"
    // starts a port: "[::1]:80" gives the host "[::1]" and port 80.
    if (!authority.empty() && authority.front() == '[') {
      auto close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      hostPart = authority.substr(0, close + 1);
      std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after.front() != ':') return std::nullopt;
        portPart = after.substr(1);
        hasPort = true;
      }
    } else if (auto pc = authority.rfind(':'); pc != std::string_view::npos) {
      hostPart = authority.substr(0, pc);
      portPart = authority.substr(pc + 1);
      hasPort = true;
    }
    // A colon with nothing after it is accepted and leaves the port unset.
    if (hasPort && !portPart.empty()) {
      // Five digits at most keep the sum well inside an int; 99999 is then caught by the range
      // test below.
      if (portPart.size() > 5) return std::nullopt;
      int port = 0;
      for (char c : portPart) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        port = port * 10 + (c - '0');
      }
      if (port > 65535) return std::nullopt;
      url.port_ = port;
    }
    url.host_ = std::string(hostPart);
  }
  url.path_ = std::string(rest);
  url.text_ = std::string(text);
  return url;
}

void URL::rebuild() {
  // A path that the text would read as part of an authority, as an authority
  // or as a scheme gets a prefix that keeps its meaning.
  if (hasAuthority_ && !path_.empty() && path_.front() != '/') path_.insert(0, "/");
  // For example, "//x" becomes "/.//x", which still names the same path once dot segments are
  // removed.
  if (!hasAuthority_ && path_.starts_with("//")) path_.insert(0, "/.");
  // For example, "a:b" becomes "./a:b"; otherwise "a" would be read as the scheme.
  if (scheme_.empty() && !hasAuthority_ &&
      path_.substr(0, path_.find('/')).find(':') != std::string::npos)
    path_.insert(0, "./");
  std::string t;
  if (!scheme_.empty()) t += scheme_ + ":";
  if (hasAuthority_) {
    t += "//";
    if (hasUserInfo_) t += userInfo_ + "@";
    t += host_;
    if (port_) t += ":" + std::to_string(*port_);
    // Else the host's last colon would read as the start of a port.
    else if (!host_.empty() && host_.front() != '[' && host_.find(':') != std::string::npos)
      t += ":";
  }
  t += path_;
  if (query_) t += "?" + *query_;
  if (fragment_) t += "#" + *fragment_;
  text_ = std::move(t);
}

std::optional<URL> URL::string(std::string_view text) {
  return parse(text);
}

// Resolves `text` against `base`. The parts come from the reference as far as it has them, and
// from the base before that point.
std::optional<URL> URL::string(std::string_view text, const URL& base) {
  auto ref = parse(text);
  if (!ref) {
    if (!text.empty()) return std::nullopt;
    ref = base;  // an empty reference is the base without its fragment
    ref->fragment_.reset();
    ref->rebuild();
    return ref;
  }
  // A reference with its own scheme is complete and takes nothing from the base.
  if (!ref->scheme_.empty()) {
    ref->path_ = removeDotSegments(ref->path_);
    ref->rebuild();
    return ref;
  }
  URL out = base;
  // The base's fragment is never inherited, even when the reference has none.
  out.fragment_ = ref->fragment_;
  if (ref->hasAuthority_) {
    out.hasAuthority_ = true;
    out.hasUserInfo_ = ref->hasUserInfo_;
    out.userInfo_ = ref->userInfo_;
    out.host_ = ref->host_;
    out.port_ = ref->port_;
    out.path_ = removeDotSegments(ref->path_);
    out.query_ = ref->query_;
  } else if (ref->path_.empty()) {
    if (ref->query_) out.query_ = ref->query_;
  } else {
    if (ref->path_.front() == '/') {
      out.path_ = removeDotSegments(ref->path_);
    } else {
      std::string merged;
      if (base.hasAuthority_ && base.path_.empty()) {
        merged = "/" + ref->path_;
      } else {
        auto slash = base.path_.rfind('/');
        // The reference replaces everything after the base's last slash: "/a/b" with "../c" merges
        // to "/a/../c" and reduces to "/c".
        merged = (slash == std::string::npos ? "" : base.path_.substr(0, slash + 1)) + ref->path_;
      }
      out.path_ = removeDotSegments(merged);
    }
    out.query_ = ref->query_;
  }
  out.rebuild();
  return out;
}

URL URL::fileURLWithPath(std::string_view path, bool isDirectory) {
  URL url;
  url.scheme_ = "file";
  url.hasAuthority_ = true;
  // A relative path is taken from the working directory.
  std::string full(path);
  std::error_code ec;
  // If the working directory cannot be read, the path stays as given and rebuild puts a slash in
  // front of it.
  if (!full.empty() && full.front() != '/')
    if (auto cwd = std::filesystem::current_path(ec); !ec) full = (cwd / full).string();
  // "?", "#" and "%" are not in the kept set, so a file name holding them cannot start a query or
  // a fragment: "/a b?" becomes "/a%20b%3F".
  url.path_ = percentEncode(full, "/-._~!$&'()*+,;=:@");
  if (isDirectory && (url.path_.empty() || url.path_.back() != '/')) url.path_ += '/';
  url.rebuild();
  return url;
}

std::optional<std::string> URL::host() const {
  if (!hasAuthority_ || (host_.empty() && !isFileURL())) return std::nullopt;
  if (host_.empty()) return std::nullopt;
  return host_;
}

std::optional<std::string> URL::user() const {
  if (!hasUserInfo_) return std::nullopt;
  // Anything from the first colon on, such as a password, is left out. The name is not
  // percent-decoded.
  return userInfo_.substr(0, userInfo_.find(':'));
}

std::string URL::path() const {
  std::string decoded = percentDecode(path_);
  // A directory's closing slash is dropped, so "/a/" gives "/a", but the root stays "/".
  if (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
  return decoded;
}

std::optional<std::string> URL::query() const {
  return query_;
}
std::optional<std::string> URL::fragment() const {
  return fragment_;
}

std::string URL::lastPathComponent() const {
  std::string p = path();
  if (p == "/") return p;
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string URL::pathExtension() const {
  std::string last = lastPathComponent();
  auto dot = last.rfind('.');
  // A leading dot marks a hidden file and a final dot has nothing after it, so ".profile" and "a."
  // have no extension, while "a.tar.gz" has "gz".
  if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) return {};
  return last.substr(dot + 1);
}

URL URL::appendingPathComponent(std::string_view component) const {
  URL out = *this;
  if (out.path_.empty() || out.path_.back() != '/') out.path_ += '/';
  // The slash is not kept here, so the component stays a single segment: "a/b" is added as
  // "a%2Fb".
  out.path_ += percentEncode(component, "-._~!$&'()*+,;=:@");
  out.rebuild();
  return out;
}

URL URL::deletingLastPathComponent() const {
  URL out = *this;
  std::string p = path_;
  // The closing slash is removed first, so that "/a/b/" loses "b" and becomes "/a/".
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  out.path_ = slash == std::string::npos ? std::string("../") : p.substr(0, slash + 1);
  out.rebuild();
  return out;
}

URL URL::appendingPathExtension(std::string_view ext) const {
  URL out = *this;
  bool dir = out.hasDirectoryPath() && out.path_.size() > 1;
  // The extension belongs to the name, so the directory slash comes off and goes back on
  // afterwards: "/a/" with "txt" becomes "/a.txt/".
  if (dir) out.path_.pop_back();
  out.path_ += "." + percentEncode(ext, "-._~");
  if (dir) out.path_ += '/';
  out.rebuild();
  return out;
}

std::string URL::percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape that is cut short or has other characters than hex digits stays as it is, as "%4"
    // and "%zz" do. "+" is not turned into a space.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      // Each escape yields one byte, so "%41" gives 4 * 16 + 1 = 65, "A". The result may therefore
      // be invalid UTF-8 or contain NUL.
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes. "%" is
// escaped unless `keep` lists it, so text that is already encoded gets encoded again: "%20"
// becomes "%2520".
std::string URL::percentEncode(std::string_view text, std::string_view keep) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' ||
        keep.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

}  // namespace platform
