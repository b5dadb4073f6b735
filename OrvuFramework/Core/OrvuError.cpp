/*
 * Turns a catalogue case, a given text and code, or an existing error value into the one error
 * form that hosts receive. Platform errors go through a small code table into the catalogue, while
 * errors already in the host form pass through unchanged. The cause is kept as a platform error,
 * so converting back and forth preserves the chain.
 */
#include "OrvuFramework/Core/OrvuError.hpp"

#include <optional>
#include <utility>

namespace orvu {

namespace {

// Platform error codes that have a catalogue case of their own.
struct CodeMapping {
  long code;
  OrvuErrorDefined::Case defined;
};

// Several codes may share a case, as the last three do. The scan takes the first match, so a
// second row for the same code would have no effect.
constexpr CodeMapping kPlatformCodes[] = {
    {-999, OrvuErrorDefined::urlErrorCancelled},
    {-1002, OrvuErrorDefined::unsupportedUrl},
    {-1003, OrvuErrorDefined::cannotFindHost},
    {-1005, OrvuErrorDefined::connectionLost},
    {-1008, OrvuErrorDefined::resourceUnavilable},
    {-1009, OrvuErrorDefined::connectionOffline},
    {-1102, OrvuErrorDefined::noPermissionToReadFile},
    {-1200, OrvuErrorDefined::secureConnectionFailed},
    {-1202, OrvuErrorDefined::serverCertificateUntrusted},
    {-11800, OrvuErrorDefined::unknownError},
    {-11819, OrvuErrorDefined::mediaServicesWereReset},
    {-11835, OrvuErrorDefined::contentIsNotAuthorised},
    {-11839, OrvuErrorDefined::decoderTemporarilyUnavailable},
    {-11848, OrvuErrorDefined::incompatibleAsset},
    {-12889, OrvuErrorDefined::licenseRequestNetworkError},
    {-16833, OrvuErrorDefined::licenseRequestNetworkError},
    {-19152, OrvuErrorDefined::licenseRequestNetworkError},
};

// For example, -1009 gives connectionOffline, while -1001 has no row and gives nullopt, which
// leaves the error's own text in use.
std::optional<OrvuErrorDefined> caseForPlatformCode(long code) {
  for (const auto& mapping : kPlatformCodes) {
    if (mapping.code == code) return mapping.defined;
  }
  return std::nullopt;
}

}  // namespace

OrvuError::OrvuError(OrvuErrorDefined defined)
    : message(defined.errorDescription()), code(defined.code()) {}

OrvuError::OrvuError(std::string message_, std::int64_t code_)
    : message(std::move(message_)), code(code_) {}

OrvuError::OrvuError(const AnyError& error) {
  if (const OrvuError* given = error.orvuError()) {
    message = given->message;
    code = given->code;
    // The platform form has a fixed code of 1, so an error with code 7 keeps 7 in `code` while its
    // underlying error shows 1.
    underlyingError = std::make_shared<const platform::Error>(given->asPlatformError());
    return;
  }
  // The variant holds one of two types, so this pointer is set once the OrvuError branch has been
  // ruled out.
  const platform::Error& given = *error.platformError();
  underlyingError = std::make_shared<const platform::Error>(given);
  if (auto defined = caseForPlatformCode(given.code)) {
    message = defined->errorDescription();
    code = defined->code();
  } else {
    message = given.localizedDescription;
    code = given.code;
  }
}

platform::Error OrvuError::asPlatformError() const {
  platform::Error error("OrvuFramework.OrvuError", 1, message);
  error.underlyingError = underlyingError;
  return error;
}

}  // namespace orvu
