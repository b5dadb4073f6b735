#include <gtest/gtest.h>

#include "Platform/Foundation/URLSession.hpp"
#include "tests/network/Fetch.hpp"
#include "tests/support/LoopbackServer.hpp"

using namespace networktest;
using testsupport::LoopbackAnswer;
using testsupport::LoopbackServer;

namespace {

constexpr const char* kInsecureLoad =
    "The resource could not be loaded because the App Transport Security policy requires the use "
    "of a secure connection.";

LoopbackAnswer ok(std::string body) {
  LoopbackAnswer a;
  a.body = std::move(body);
  return a;
}

// A request that starts on https follows a redirect only to https; one off
// https ends with the platform's insecure-load error before anything is sent
// in clear text, the body of a 307 or 308 included. A request that starts on
// http may follow either way.
TEST(SecureRedirects, HttpsNeverFollowsARedirectOffHttps) {
  LoopbackServer::trustTestCA();
  LoopbackServer secure;
  LoopbackServer clear(LoopbackServer::Trust::clearText);
  ASSERT_TRUE(secure.start());
  ASSERT_TRUE(clear.start());
  secure.answer("/target", ok("over https"));
  clear.answer("/target", ok("in clear text"));
  auto session = URLSession::make(URLSessionConfiguration::defaultConfiguration());

  struct Row {
    std::string name;
    LoopbackServer& from;
    std::string location;
    std::string arrives;  // empty: refused
  };
  std::string clearTarget = clear.urlString("/target");
  const std::vector<Row> rows = {
      {"https to https", secure, secure.urlString("/target"), "over https"},
      {"https to http", secure, clearTarget, ""},
      {"https to HTTP in capitals", secure, "HTTP" + clearTarget.substr(4), ""},
      {"http to https", clear, secure.urlString("/target"), "over https"},
      {"http to http", clear, clearTarget, "in clear text"},
  };
  std::size_t clearTextExpected = 0;
  for (int status : {301, 302, 303, 307, 308}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name + ", " + std::to_string(status));
      std::string path = "/moved-" + std::to_string(status);
      row.from.answer(path, LoopbackAnswer::redirect(status, row.location));
      URLRequest request(row.from.url(path));
      request.httpMethod = "POST";
      request.httpBody = dataFromString("token=secret");
      auto result = fetch(session, request);
      ASSERT_TRUE(result.arrived);
      if (row.arrives.empty()) {
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, NSURLErrorAppTransportSecurityRequiresSecureConnection);
        EXPECT_EQ(result.error->localizedDescription, kInsecureLoad);
        EXPECT_FALSE(result.body);
        EXPECT_FALSE(result.response);
      } else {
        ASSERT_FALSE(result.error) << result.error->code;
        EXPECT_EQ(result.text(), row.arrives);
      }
      if (&row.from == &clear) ++clearTextExpected;
      if (row.arrives == "in clear text") ++clearTextExpected;
    }
  }
  // The clear-text server saw only the requests that started on http.
  EXPECT_EQ(clear.journal().size(), clearTextExpected);
}

}  // namespace
