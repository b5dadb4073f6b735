/*
 * Builds, prints and compares error values. The constructor makes sure there is a description,
 * which the debug text and the comparison then use.
 */
#include "Platform/Foundation/Error.hpp"

namespace platform {

Error::Error(std::string domain_, long code_, std::string description)
    : domain(std::move(domain_)), code(code_), localizedDescription(std::move(description)) {
  if (localizedDescription.empty()) {
    // Reads the member `domain`, since the parameter has been moved from. NSURLErrorDomain with
    // -1001 ends in "(NSURLErrorDomain error -1001.)".
    localizedDescription = "The operation couldn\u2019t be completed. (" + domain + " error " +
                           std::to_string(code) + ".)";
  }
}

std::string Error::debugDescription() const {
  std::string text = "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" +
                     localizedDescription + "\"";
  if (userInfo.empty()) return text;
  text += " UserInfo={";
  // Empty before the first pair, so commas stand only between pairs.
  const char* separator = "";
  for (const auto& [key, value] : userInfo) {
    text += separator + key + "=" + value;
    separator = ", ";
  }
  return text + "}";
}

bool operator==(const Error& a, const Error& b) {
  // Equal when both are null or shared, otherwise compared by value down the chain.
  bool sameUnderlying =
      a.underlyingError == b.underlyingError ||
      (a.underlyingError && b.underlyingError && *a.underlyingError == *b.underlyingError);
  return a.domain == b.domain && a.code == b.code &&
         a.localizedDescription == b.localizedDescription && a.userInfo == b.userInfo &&
         a.localizedFailureReason == b.localizedFailureReason &&
         a.localizedRecoverySuggestion == b.localizedRecoverySuggestion &&
         a.localizedRecoveryOptions == b.localizedRecoveryOptions && sameUnderlying;
}

}  // namespace platform
