#pragma once

#include <string>

namespace platform {

// Stand-in for the platform error value until the shared one is available:
// a domain, a code and a readable description.
struct URLTransportError {
  std::string domain;
  int code = 0;
  std::string localizedDescription;
};

// The error type handed to URL session completions.
using URLSessionError = URLTransportError;

// The URL error domain and the codes this session produces.
namespace urlerror {
inline constexpr const char* domain = "NSURLErrorDomain";
inline constexpr int unknown = -1;
inline constexpr int cancelled = -999;
inline constexpr int badURL = -1000;
inline constexpr int timedOut = -1001;
inline constexpr int unsupportedURL = -1002;
inline constexpr int cannotFindHost = -1003;
inline constexpr int cannotConnectToHost = -1004;
inline constexpr int networkConnectionLost = -1005;
inline constexpr int httpTooManyRedirects = -1007;
inline constexpr int notConnectedToInternet = -1009;
inline constexpr int badServerResponse = -1011;
inline constexpr int cannotDecodeContentData = -1016;
inline constexpr int dataNotAllowed = -1020;
inline constexpr int secureConnectionFailed = -1200;
inline constexpr int serverCertificateUntrusted = -1202;
inline constexpr int cannotCreateFile = -3000;
inline constexpr int cannotWriteToFile = -3003;
}  // namespace urlerror

// An error of the URL error domain with the platform's wording for `code`.
URLSessionError makeURLError(int code);

}  // namespace platform
