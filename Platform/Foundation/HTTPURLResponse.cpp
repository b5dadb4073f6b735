/*
 * Derives length, media type and charset from the raw header values on each call. Values are
 * trimmed of spaces and tabs first, and a missing or unusable header gives -1 or none.
 */
#include "Platform/Foundation/HTTPURLResponse.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace platform {
namespace {

std::string trim(std::string_view text) {
  auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::int64_t HTTPURLResponse::expectedContentLength() const {
  auto text = headers.value("Content-Length");
  if (!text) return -1;
  auto value = trim(*text);
  std::int64_t length = -1;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
  // The whole text must be one non-negative number: "12abc", "-5" and a value too large for 64
  // bits all give -1.
  if (ec != std::errc() || end != value.data() + value.size() || length < 0) return -1;
  return length;
}

std::optional<std::string> HTTPURLResponse::mimeType() const {
  auto type = headers.value("Content-Type");
  if (!type) return std::nullopt;
  // "Text/HTML ; charset=UTF-8" gives "text/html"; without a semicolon the whole value is taken.
  auto media = lower(trim(std::string_view(*type).substr(0, type->find(';'))));
  if (media.empty()) return std::nullopt;
  return media;
}

std::optional<std::string> HTTPURLResponse::textEncodingName() const {
  auto type = headers.value("Content-Type");
  if (!type) return std::nullopt;
  std::string_view rest(*type);
  while (true) {
    auto semi = rest.find(';');
    if (semi == std::string_view::npos) return std::nullopt;
    // The first pass drops the media type, each later one the parameter just checked.
    rest = rest.substr(semi + 1);
    auto param = trim(rest.substr(0, rest.find(';')));
    auto eq = param.find('=');
    if (eq != std::string::npos && lower(trim(param.substr(0, eq))) == "charset") {
      auto value = trim(std::string_view(param).substr(eq + 1));
      // The size check keeps a lone quote from counting as both ends.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      // An empty charset ends the search; later parameters are not tried.
      if (value.empty()) return std::nullopt;
      return lower(value);
    }
  }
}

}  // namespace platform
