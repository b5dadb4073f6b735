/*
 * Looks for "://" in the text, widens each hit to both sides until it has a whole link, and
 * returns the first link whose path has the wanted extension. A hit without a scheme before it or
 * text after it is passed over. The search position moves forward on every round, so the loop
 * ends.
 */
#include "OrvuFramework/Streaming/URLDetector.hpp"

#include <cstddef>
#include <string_view>

namespace orvu {
namespace {

constexpr bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool isSchemeCharacter(char c) {
  return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-';
}
constexpr bool endsLink(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '"' ||
         c == '\'' || c == '<' || c == '>';
}
constexpr bool isTrailingPunctuation(char c) {
  return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == ')';
}
constexpr char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The extension of the link's last path element; `rest` is the text after
// "://" (authority, path, query, fragment).
std::string_view pathExtension(std::string_view rest) {
  const std::size_t pathStart = rest.find_first_of("/?#");
  // Without a path, the dots of a host such as "h.m3u8" must not count as an extension.
  if (pathStart == std::string_view::npos || rest[pathStart] != '/') return {};
  std::string_view path = rest.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  // As the platform reads a path: trailing slashes end no element.
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::string_view last = path.substr(path.rfind('/') + 1);
  const std::size_t dot = last.rfind('.');
  // A name whose only dot comes first, such as ".m3u8", has no extension.
  if (dot == std::string_view::npos || dot == 0) return {};
  return last.substr(dot + 1);
}

}  // namespace

std::optional<std::string> URLDetector::firstLink(std::string_view text, std::string_view wanted) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t separator = text.find("://", from);
    if (separator == std::string_view::npos) return std::nullopt;
    std::size_t start = separator;
    while (start > from && isSchemeCharacter(text[start - 1])) --start;
    while (start < separator && !isLetter(text[start])) ++start;
    std::size_t end = separator + 3;
    while (end < text.size() && !endsLink(text[end])) ++end;
    while (end > separator + 3 && isTrailingPunctuation(text[end - 1])) --end;
    if (start == separator || end == separator + 3) {
      from = separator + 1;
      continue;
    }
    // An empty `wanted` matches a link whose path has no extension.
    if (equalsIgnoringCase(pathExtension(text.substr(separator + 3, end - separator - 3)),
                           wanted)) {
      return std::string(text.substr(start, end - start));
    }
    // A "://" inside this link, as in its query, is not tried as a link of its own.
    from = end;
  }
}

}  // namespace orvu
