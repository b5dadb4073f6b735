/*
 * Builds an error in the URL domain from a numeric code, pairing it with a fixed text from a table
 * and, when known, the URL that failed.
 */
#include "Platform/Foundation/URLErrors.hpp"

namespace platform {

// A code without a row is still accepted: the error keeps the code and its text is empty, so
// callers can tell errors apart by code but can't count on a text.
Error makeURLError(long code, const std::optional<std::string>& failingURL) {
  struct Row {
    long code;
    const char* text;
  };
  static constexpr Row kRows[] = {
      {NSURLErrorCancelled, "cancelled"},
      {NSURLErrorBadURL, "bad URL"},
      {NSURLErrorTimedOut, "The request timed out."},
      {NSURLErrorUnsupportedURL, "unsupported URL"},
      {NSURLErrorCannotFindHost, "A server with the specified hostname could not be found."},
      {NSURLErrorCannotConnectToHost, "Could not connect to the server."},
      {NSURLErrorNetworkConnectionLost, "The network connection was lost."},
      {NSURLErrorHTTPTooManyRedirects, "too many HTTP redirects"},
      {NSURLErrorNotConnectedToInternet, "The Internet connection appears to be offline."},
      {NSURLErrorBadServerResponse, "bad server response"},
      {NSURLErrorCannotDecodeContentData, "cannot decode raw data"},
      {NSURLErrorDataNotAllowed, "A data connection is not currently allowed."},
      {NSURLErrorAppTransportSecurityRequiresSecureConnection,
       "The resource could not be loaded because the App Transport Security policy requires the "
       "use of a secure connection."},
      {NSURLErrorDataLengthExceedsMaximum, "resource exceeds maximum size"},
      {NSURLErrorSecureConnectionFailed,
       "An SSL error has occurred and a secure connection to the server cannot be made."},
      {NSURLErrorServerCertificateUntrusted,
       "The certificate for this server is invalid. You might be connecting to a server that is "
       "pretending to be the server, which could put your confidential information at risk."},
      {NSURLErrorCannotCreateFile, "cannot create file"},
      {NSURLErrorCannotWriteToFile, "cannot write to file"},
  };
  std::string text;
  // The scan doesn't stop at a match, so if a code were listed twice the later row would win.
  // NSURLErrorTimedOut, for example, gives "The request timed out."
  for (const auto& row : kRows) {
    if (row.code == code) text = row.text;
  }
  Error error(NSURLErrorDomain, code, text);
  // Without a URL the key is left out, not set to an empty string.
  if (failingURL) error.userInfo[NSURLErrorFailingURLStringErrorKey] = *failingURL;
  return error;
}

}  // namespace platform
