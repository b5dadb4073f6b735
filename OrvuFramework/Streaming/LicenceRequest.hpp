#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Streaming/LicenceRequestContent.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/URLRequest.hpp"

namespace orvu {

// Makes the HTTP request that asks the licence server for the licence of one
// key: a POST of {"token": base64 of the licence fields}, where the licence
// fields carry the key request as JSON text. Stateless; safe on any thread.
struct LicenceRequest {
  static constexpr double kTimeoutInterval = 60;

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
  // without a content id (3521), a text that is not UTF-8 (3117). The
  // answer is bounded by AnswerLimits::licence.
  static std::variant<platform::URLRequest, OrvuError> make(
      const std::optional<std::string>& endpoint, const LicenceRequestContent& content,
      const std::string& acceptLanguage);
};

}  // namespace orvu
