/*
 * Judges what a licence exchange brought back and turns it into a usable LicenceResponse or one
 * OrvuError, together with log lines for the caller to write. evaluate works from the outside in:
 * no body, no HTTP status, a status other than 200, a body that is not a JSON object, and last a
 * licence that is missing or empty. Two tables map known transport codes and statuses to defined
 * errors; a code outside them is passed on as it is. The optional parts of a good answer are read
 * leniently, so a malformed one is left out without failing the licence.
 */
#include "OrvuFramework/Streaming/LicenceResponse.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/Base64.hpp"
#include "Platform/Foundation/JSONSerialization.hpp"

namespace orvu {

namespace {

using Level = StreamingLog::Level;
using Outcome = LicenceResponse::Outcome;

// Used only when there is neither a body nor a transport error to take a code from.
constexpr std::int64_t kUnknownFailureCode = 3117;

struct StatusMapping {
  long status;
  OrvuErrorDefined::Case defined;
};

// Consulted only when the answer does not bring both a message and a code of its own.
constexpr StatusMapping kStatuses[] = {
    {400, OrvuErrorDefined::licenseRequestFailed},
    {401, OrvuErrorDefined::licenseRequestUnauthorized},
    {403, OrvuErrorDefined::licenseRequestForbidden},
    {404, OrvuErrorDefined::licenseRequestNotFound},
    {405, OrvuErrorDefined::licenseRequestMethodNotAllowed},
    {408, OrvuErrorDefined::licenseRequestTimeout},
    {429, OrvuErrorDefined::licenseRequestTooManyRequests},
    {500, OrvuErrorDefined::licenseRequestServerError},
    {501, OrvuErrorDefined::licenseRequestNotImplemented},
    {502, OrvuErrorDefined::licenseRequestBadGateway},
    {503, OrvuErrorDefined::licenseRequestServiceUnavailable},
    {504, OrvuErrorDefined::licenseRequestGatewayTimeout},
};

// The licence family sends offline and connection-lost to the general cases.
struct TransportMapping {
  long code;
  OrvuErrorDefined::Case defined;
};

// Matched by the code alone; the error's domain is not compared. LicenceExchange::send produces
// -1001 itself when its wait runs out.
constexpr TransportMapping kTransportCodes[] = {
    {-1001, OrvuErrorDefined::licenseRequestNSURLErrorTimedOut},
    {-1005, OrvuErrorDefined::connectionLost},
    {-1009, OrvuErrorDefined::connectionOffline},
    {-1011, OrvuErrorDefined::licenseRequestNSURLErrorBadServerResponse},
    {-1020, OrvuErrorDefined::licenseRequestNSURLErrorDataNotAllowed},
};

OrvuError transportFailure(const std::optional<platform::Error>& error) {
  const std::string prefix = "License Request Failed with message - ";
  if (!error) return OrvuError(prefix + "Unknown", kUnknownFailureCode);
  for (const auto& mapping : kTransportCodes) {
    if (mapping.code == error->code) return OrvuError(mapping.defined);
  }
  // For example, code -1003 is not in the table, so the error keeps -1003 and carries the
  // platform's description after the prefix.
  return OrvuError(prefix + error->localizedDescription, error->code);
}

OrvuError statusFailure(long status) {
  for (const auto& mapping : kStatuses) {
    if (mapping.status == status) return OrvuError(mapping.defined);
  }
  // A status such as 418 has no entry and becomes the error code itself.
  return OrvuError("License Request Failed", status);
}

// None for text that does not parse and also for valid JSON of another kind, such as an array,
// because the readers below look fields up by name.
std::optional<nlohmann::json> answerObject(const platform::Data& body) {
  auto parsed = platform::JSONSerialization::jsonObject(platform::stringFromData(body));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

// The answer as the log may show it: the licence and the session licence are
// secrets of the viewer and never reach a log line.
std::string renderWithoutLicences(nlohmann::json answer) {
  // The parameter is a copy, so the caller's object keeps its licence. Another secret field added
  // to the answer would have to be erased here too.
  answer.erase("license");
  answer.erase("sessionLicense");
  // Without indentation the text stays on one line. Bytes that are not UTF-8 are replaced, as the
  // default strict handler would throw while merely preparing a log text.
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// At most kLoggedAnswerLimit bytes, cut on a character boundary, and how
// much was left out.
std::string capped(std::string text) {
  constexpr std::size_t limit = LicenceResponse::kLoggedAnswerLimit;
  if (text.size() <= limit) return text;
  // The byte at `cut` is the first one dropped. If it is the third byte of a three-byte character,
  // the loop steps back twice to the lead byte and the whole character is left out.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // Counted before the resize, while the full size is still known. The note comes on top of the
  // limit, so the returned text is longer than the limit itself.
  std::size_t left = text.size() - cut;
  text.resize(cut);
  return text + " [" + std::to_string(left) + " more bytes not logged]";
}

// An absent key, a null and a value of another type all give none, so callers have a single case
// to handle.
std::optional<std::string> text(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Signed and unsigned JSON integers within int64; fractions and texts do not count.
std::optional<std::int64_t> integer(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  // The unsigned test has to come first, because is_number_integer is true for unsigned values as
  // well. 9223372036854775807 passes, while 9223372036854775808 gives none where the cast would
  // have made it negative.
  if (found->is_number_unsigned()) {
    auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (found->is_number_integer()) return found->get<std::int64_t>();
  return std::nullopt;
}

std::optional<LicenceResponse::ResumePosition> resumePosition(const nlohmann::json& object) {
  auto found = object.find("lastResumeTime");
  if (found == object.end() || !found->is_object()) return std::nullopt;
  auto seconds = integer(*found, "resumeTime");
  auto threshold = integer(*found, "syncDelta");
  // Both numbers or nothing: a position without its threshold is dropped.
  if (!seconds || !threshold) return std::nullopt;
  return LicenceResponse::ResumePosition{*seconds, *threshold};
}

Outcome failure(OrvuError error, std::vector<StreamingLog::Line> lines = {}) {
  return Outcome{std::move(error), std::move(lines)};
}

}  // namespace

Outcome LicenceResponse::evaluate(Tech tech, const std::optional<platform::Data>& body,
                                  std::optional<long> httpStatus,
                                  const std::optional<platform::Error>& transportError) {
  // The body alone decides whether this is a transport failure. A status that came without a body
  // is not used, and a transport error that came beside a body is not read.
  if (!body) {
    return failure(transportFailure(transportError), {{Level::error, "throw: network failed"}});
  }
  // Parsed before the status is looked at, since a refusal may explain itself in the same kind of
  // object as a success.
  auto object = answerObject(*body);
  if (!httpStatus) return failure(OrvuError(OrvuErrorDefined::httpResponseNotParsed));

  if (*httpStatus != 200) {
    std::vector<StreamingLog::Line> lines{
        {Level::error,
         "status: " + (object ? capped(renderWithoutLicences(*object)) : std::string("none"))}};
    if (object) {
      auto message = text(*object, "message");
      // The server's own words win over the status table. A 403 with the message "Expired" and
      // code 6021 gives exactly that error; if the code is missing or is a text, the same answer
      // gives licenseRequestForbidden.
      auto code = integer(*object, "code");
      if (message && code) return failure(OrvuError(*message, *code), std::move(lines));
    }
    return failure(statusFailure(*httpStatus), std::move(lines));
  }

  if (!object) return failure(OrvuError(OrvuErrorDefined::responseNotSerilized));
  std::optional<platform::Data> licence;
  if (auto encoded = text(*object, "license")) licence = platform::Base64::decode(*encoded);
  // An empty licence unlocks nothing; it fails like a missing one instead of
  // passing as a success that only fails later, far from its cause.
  if (!licence || licence->empty()) {
    // Only the error and the log line depend on the tech; the check itself is the same for both.
    if (tech == Tech::fps) {
      return failure(OrvuError(OrvuErrorDefined::noCKCReturnedByKSM),
                     {{Level::error, "throw: requestContentKeyFromKeySecurityModule"}});
    }
    return failure(OrvuError(OrvuErrorDefined::noLicenseKeyReturned));
  }

  LicenceResponse response;
  response.licence = std::move(*licence);
  response.annotationCode = text(*object, "annotationCode");
  response.sessionLicense = text(*object, "sessionLicense");
  response.lastResumeTime = resumePosition(*object);
  // Unlike the status line above, this text is not capped.
  response.renderingWithoutLicence = renderWithoutLicences(*object);
  return Outcome{std::move(response), {}};
}

}  // namespace orvu
