#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Streaming/LicenceRequestContent.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/URL.hpp"

namespace orvu {

// The HTTP request that asks the licence server for the licence of one key:
// a POST of {"token": base64 of the licence fields}, where the licence fields
// carry the key request as JSON text. A plain value, safe on any thread.
struct LicenceRequest {
  static constexpr double kTimeoutInterval = 60;

  platform::URL url;
  std::string httpMethod = "POST";
  // In the order they are set; each name once.
  std::vector<std::pair<std::string, std::string>> headers;
  platform::Data httpBody;
  double timeoutInterval = kTimeoutInterval;
  // Recorded for systems that know the mark; no effect on the transfer here.
  bool assumesHTTP3Capable = false;

  // The server a request goes to: while retrying, the fallback server at
  // position `retryAttempt` - 1; otherwise the primary. None when that entry
  // does not exist.
  static std::optional<std::string> endpoint(
      const std::optional<std::string>& licenseServer,
      const std::optional<std::vector<std::string>>& fallbackLicenseServers, bool isRetry,
      std::int64_t retryAttempt);

  // Builds the request, or says why it cannot be sent: no server (3117), a
  // server that is not an https URL (3117, credentials never travel in clear
  // text), no token or an otp without playback info (3513), a cbcsi request
  // without a content id (3521), a text that is not UTF-8 (3117).
  static std::variant<LicenceRequest, OrvuError> make(const std::optional<std::string>& endpoint,
                                                      const LicenceRequestContent& content,
                                                      const std::string& acceptLanguage);

  // The value of the first header with this name (case-insensitive).
  std::optional<std::string> value(std::string_view headerField) const;
};

}  // namespace orvu
