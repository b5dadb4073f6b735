#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";

// Codes of the URL error domain.
inline constexpr long NSURLErrorCancelled = -999;
inline constexpr long NSURLErrorTimedOut = -1001;
inline constexpr long NSURLErrorUnsupportedURL = -1002;
inline constexpr long NSURLErrorCannotFindHost = -1003;
inline constexpr long NSURLErrorCannotConnectToHost = -1004;
inline constexpr long NSURLErrorNetworkConnectionLost = -1005;
inline constexpr long NSURLErrorHTTPTooManyRedirects = -1007;
inline constexpr long NSURLErrorNotConnectedToInternet = -1009;
inline constexpr long NSURLErrorBadServerResponse = -1011;
inline constexpr long NSURLErrorDataNotAllowed = -1020;
inline constexpr long NSURLErrorAppTransportSecurityRequiresSecureConnection = -1022;
inline constexpr long NSURLErrorFileDoesNotExist = -1100;
inline constexpr long NSURLErrorDataLengthExceedsMaximum = -1103;
inline constexpr long NSURLErrorSecureConnectionFailed = -1200;
inline constexpr long NSURLErrorServerCertificateUntrusted = -1202;

// File codes of the cocoa error domain.
inline constexpr long NSFileNoSuchFileError = 4;
inline constexpr long NSFileReadUnknownError = 256;
inline constexpr long NSFileReadNoPermissionError = 257;
inline constexpr long NSFileReadNoSuchFileError = 260;
inline constexpr long NSFileWriteUnknownError = 512;
inline constexpr long NSFileWriteNoPermissionError = 513;
inline constexpr long NSFileWriteFileExistsError = 516;
inline constexpr long NSFileWriteOutOfSpaceError = 640;

// The platform's error value: a domain, a code and texts for people. A plain
// copyable value; the underlying error, when there is one, is shared.
struct Error {
  std::string domain;
  long code = 0;
  std::string localizedDescription;
  std::map<std::string, std::string> userInfo;
  std::optional<std::string> localizedFailureReason;
  std::optional<std::string> localizedRecoverySuggestion;
  std::optional<std::vector<std::string>> localizedRecoveryOptions;
  std::shared_ptr<const Error> underlyingError;

  Error() = default;
  // Without a description, the generic one: "The operation couldn’t be
  // completed. (<domain> error <code>.)".
  Error(std::string domain, long code, std::string localizedDescription = {});

  // For developers: "Error Domain=<domain> Code=<code> \"<description>\"",
  // then " UserInfo={key=value, ...}" when there is user info.
  std::string debugDescription() const;

  friend bool operator==(const Error&, const Error&);
};

}  // namespace platform
