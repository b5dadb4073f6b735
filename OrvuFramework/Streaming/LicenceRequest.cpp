/*
 * Chooses the licence server and builds the POST that asks it for a licence. make checks the
 * address and the credentials first and then nests the data: the key request becomes JSON text,
 * that text becomes one of the licence fields, and the JSON of those fields goes in base64 into
 * the outer body. The problems it finds come back as an OrvuError in the variant, not as an
 * exception.
 */
#include "OrvuFramework/Streaming/LicenceRequest.hpp"

#include <nlohmann/json.hpp>

#include "OrvuFramework/Core/AnswerLimits.hpp"
#include "OrvuFramework/Core/LibraryInfo.hpp"
#include "OrvuFramework/Core/Utilities.hpp"
#include "Platform/Foundation/Base64.hpp"
#include "Platform/Foundation/JSONSerialization.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"

namespace orvu {

namespace {

// Shared by the failures for which no defined case is used: no server, an unusable address, text
// that cannot be written. Only the message tells them apart.
constexpr std::int64_t kCannotSendCode = 3117;

// The key request: what the key session asks for (fps) or which key of which
// content (cbcsi). The fps key id is deliberately not sent.
nlohmann::json keyRequest(const LicenceRequestContent& content) {
  if (content.tech == Tech::fps) {
    return {{"spc", platform::Base64::encode(content.spc)}, {"assetId", ""}};
  }
  return {{"keyId", content.keyId}, {"contentId", content.contentId}};
}

// Has to pass before make dereferences playbackInfo, which an otp is then known to have.
// Credentials are checked ahead of the content id, so a cbcsi request lacking both answers
// unexpectedCredentialError.
std::optional<OrvuError> credentialProblem(const LicenceRequestContent& content) {
  const Credentials& credentials = content.credentials;
  bool missingPlaybackInfo = credentials.tokenType == TokenType::otp &&
                             (!credentials.playbackInfo || credentials.playbackInfo->empty());
  if (credentials.token.empty() || missingPlaybackInfo) {
    return OrvuError(OrvuErrorDefined::unexpectedCredentialError);
  }
  if (content.tech == Tech::cbcsi && content.contentId.empty()) {
    return OrvuError(OrvuErrorDefined::contentIdNotFound);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> LicenceRequest::endpoint(
    const std::optional<std::string>& licenseServer,
    const std::optional<std::vector<std::string>>& fallbackLicenseServers, bool isRetry,
    std::int64_t retryAttempt) {
  if (!isRetry) return licenseServer;
  // Attempts count from 1: with two fallback servers, attempts 1 and 2 pick entries 0 and 1, while
  // 0 and 3 give none. The test for values below 1 stands before the cast, which would turn a
  // negative number into a huge unsigned one.
  if (!fallbackLicenseServers || retryAttempt < 1 ||
      static_cast<std::uint64_t>(retryAttempt) > fallbackLicenseServers->size()) {
    return std::nullopt;
  }
  return (*fallbackLicenseServers)[static_cast<std::size_t>(retryAttempt - 1)];
}

std::variant<platform::URLRequest, OrvuError> LicenceRequest::make(
    const std::optional<std::string>& endpoint, const LicenceRequestContent& content,
    const std::string& acceptLanguage) {
  if (!endpoint || endpoint->empty()) {
    return OrvuError("No licence server is known for this video", kCannotSendCode);
  }
  auto url = platform::URL::string(*endpoint);
  if (!url || !isHttpsURL(*url)) {
    return OrvuError("The licence server address is not a valid https URL", kCannotSendCode);
  }
  if (auto problem = credentialProblem(content)) return *problem;

  // Both layers are written compactly; the writer refuses text that is not
  // UTF-8 rather than sending something the server would misread.
  auto keyRequestText = platform::JSONSerialization::data(keyRequest(content));
  nlohmann::json fields = {{"signature", ""},
                           {"tech", std::string(content.tech.rawValue())},
                           {"licenseRequest", keyRequestText.value_or("")}};
  const Credentials& credentials = content.credentials;
  if (credentials.tokenType == TokenType::otp) {
    fields["otp"] = credentials.token;
    fields["playbackInfo"] = *credentials.playbackInfo;
  } else {
    fields["jwt"] = credentials.token;
  }
  if (content.tech == Tech::fps && content.sessionLicense) {
    fields["sessionLicense"] = *content.sessionLicense;
  }
  // An optional field without a value is left out altogether, not sent as null.
  if (content.bundleIdentifier) fields["packageName"] = "ios:" + *content.bundleIdentifier;
  if (content.analyticsSessionId) fields["tyId"] = *content.analyticsSessionId;
  auto fieldsText = platform::JSONSerialization::data(fields);
  // Checks both layers, since a key request that could not be written stands in the fields as an
  // empty text and the fields alone would still be written without complaint.
  if (!keyRequestText || !fieldsText) {
    return OrvuError("The licence request could not be written", kCannotSendCode);
  }

  platform::Data fieldsBytes = platform::dataFromString(*fieldsText);
  nlohmann::json body = {{"token", platform::Base64::encode(fieldsBytes)}};

  // Moves the URL out of the local optional, so `url` must not be read after this.
  platform::URLRequest request(
      std::move(*url), platform::URLRequest::CachePolicy::useProtocolCachePolicy, kTimeoutInterval);
  request.httpMethod = "POST";
  request.setValue("application/json", "Content-Type");
  request.setValue("application/json", "Accept");
  request.setValue(LibraryInfo::sdkHeader(), "orvu-sdk");
  request.setValue(acceptLanguage, "accept-language");
  // Pretty-printed, as the platform's writer does for the outer document; the
  // base64 text is plain ASCII, so this cannot fail.
  request.httpBody = platform::dataFromString(body.dump(2));
  request.maximumBodyLength = AnswerLimits::licence;
  // The flag is true from system version 14.5.0 on and false below it.
  request.assumesHTTP3Capable =
      platform::ProcessInfo::isOperatingSystemAtLeast(platform::OperatingSystemVersion{14, 5, 0});
  return request;
}

}  // namespace orvu
