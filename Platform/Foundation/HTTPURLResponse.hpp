#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Foundation/HTTPHeaderFields.hpp"
#include "Platform/Foundation/URL.hpp"

namespace platform {

// The answer of an HTTP exchange: final URL (after redirects), status and header fields.
struct HTTPURLResponse {
  HTTPURLResponse(URL url, int statusCode, HTTPHeaderFields headers = {})
      : url(std::move(url)), statusCode(statusCode), headers(std::move(headers)) {}

  URL url;
  int statusCode = 0;
  HTTPHeaderFields headers;

  std::optional<std::string> value(std::string_view forHTTPHeaderField) const {
    return headers.value(forHTTPHeaderField);
  }
  std::map<std::string, std::string> allHeaderFields() const { return headers.dictionary(); }
  // Content-Length, or -1 when the server did not give one.
  std::int64_t expectedContentLength() const;
  // The media type of Content-Type in lower case, without parameters.
  std::optional<std::string> mimeType() const;
  // The charset parameter of Content-Type, if any.
  std::optional<std::string> textEncodingName() const;
};

}  // namespace platform
