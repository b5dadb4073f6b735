/*
 * Turns a numeric URL error code into an error value by looking it up in a fixed table, with a
 * generic sentence for codes the table lacks.
 */
#include "Platform/Foundation/URLTransportError.hpp"

namespace platform {

URLSessionError makeURLError(int code) {
  struct Row {
    int code;
    const char* text;
  };
  // A code without a row still yields a usable error, so a missing entry costs only the specific
  // wording.
  static constexpr Row kRows[] = {
      {urlerror::cancelled, "cancelled"},
      {urlerror::badURL, "bad URL"},
      {urlerror::timedOut, "The request timed out."},
      {urlerror::unsupportedURL, "unsupported URL"},
      {urlerror::cannotFindHost, "A server with the specified hostname could not be found."},
      {urlerror::cannotConnectToHost, "Could not connect to the server."},
      {urlerror::networkConnectionLost, "The network connection was lost."},
      {urlerror::httpTooManyRedirects, "too many HTTP redirects"},
      {urlerror::notConnectedToInternet, "The Internet connection appears to be offline."},
      {urlerror::badServerResponse, "bad server response"},
      {urlerror::cannotDecodeContentData, "cannot decode raw data"},
      {urlerror::dataNotAllowed, "A data connection is not currently allowed."},
      {urlerror::secureConnectionFailed,
       "An SSL error has occurred and a secure connection to the server cannot be made."},
      {urlerror::serverCertificateUntrusted,
       "The certificate for this server is invalid. You might be connecting to a server that is "
       "pretending to be the server, which could put your confidential information at risk."},
      {urlerror::cannotCreateFile, "cannot create file"},
      {urlerror::cannotWriteToFile, "cannot write to file"},
  };
  // The first matching row wins: -1001 gives "The request timed out."
  for (const auto& row : kRows) {
    if (row.code == code) return {urlerror::domain, code, row.text};
  }
  // The escaped bytes are the UTF-8 form of a curly apostrophe. The code -1 has no row, so its
  // text ends in "(NSURLErrorDomain error -1.)".
  return {urlerror::domain, code,
          "The operation couldn\xE2\x80\x99t be completed. (" + std::string(urlerror::domain) +
              " error " + std::to_string(code) + ".)"};
}

}  // namespace platform
