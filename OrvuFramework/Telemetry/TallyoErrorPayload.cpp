#include "OrvuFramework/Telemetry/TallyoErrorPayload.hpp"

#include "OrvuFramework/Core/OrvuError.hpp"

namespace orvu::TallyoErrorPayload {

bool isLibraryCode(long long code) {
  return (code >= 2001 && code <= 2999) || (code >= 3101 && code <= 3999);
}

nlohmann::json make(const OrvuError& error) {
  nlohmann::json payload = {{"message", error.message}};
  if (!isLibraryCode(error.code)) {
    payload["ios"] = error.code;
    return payload;
  }
  payload["orvu"] = error.code;
  const auto& underlying = error.underlyingError;
  if (!underlying) return payload;
  payload["ios"] = underlying->code;
  // Texts that are not UTF-8 are written with replacement characters when
  // the document is sent, so no value here can stop an update.
  payload["userInfo"] = underlying->userInfo;
  if (underlying->localizedRecoveryOptions) {
    payload["recoveryOptions"] = *underlying->localizedRecoveryOptions;
  }
  if (underlying->localizedFailureReason) {
    payload["failureReason"] = *underlying->localizedFailureReason;
  }
  if (underlying->localizedRecoverySuggestion) {
    payload["recoverySuggestion"] = *underlying->localizedRecoverySuggestion;
  }
  return payload;
}

}  // namespace orvu::TallyoErrorPayload
