#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Foundation/URLSession.hpp"
#include "tests/network/Fetch.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/TempHome.hpp"

using namespace networktest;
using testsupport::LoopbackAnswer;
using testsupport::LoopbackServer;

namespace {

LoopbackAnswer answerWith(int status, std::string body) {
  LoopbackAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

// Tasks one after another go over one kept-alive connection whatever their
// method, status, redirect or session; a session that trusts other roots
// opens its own and leaves the first one in place.
TEST(URLSessionConnections, TasksUnderTheSameTrustShareOneConnectionAcrossSessions) {
  LoopbackServer::trustTestCA();
  LoopbackServer server;
  ASSERT_TRUE(server.start());
  server.answer("/a", answerWith(200, "a"));
  server.answer("/missing", answerWith(404, "no"));
  server.answer("/from", LoopbackAnswer::redirect(302, "/a"));
  struct Case {
    const char* method;
    const char* path;
    int status;
    std::string text;
  };
  const Case cases[] = {
      {"GET", "/a", 200, "a"}, {"POST", "/a", 200, "a"},   {"GET", "/missing", 404, "no"},
      {"HEAD", "/a", 200, ""}, {"GET", "/from", 200, "a"}, {"PUT", "/a", 200, "a"},
      {"GET", "/a", 200, "a"},
  };
  auto send = [&](const std::shared_ptr<URLSession>& session, const Case& c) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    URLRequest request(server.url(c.path));
    request.httpMethod = c.method;
    if (request.httpMethod == "POST" || request.httpMethod == "PUT")
      request.httpBody = dataFromString("body");
    auto got = fetch(session, request);
    ASSERT_TRUE(got.arrived);
    EXPECT_FALSE(got.error);
    EXPECT_EQ(got.status(), c.status);
    EXPECT_EQ(got.text(), c.text);
  };

  auto session = URLSession::make(URLSessionConfiguration::defaultConfiguration());
  for (const auto& c : cases) send(session, c);
  EXPECT_EQ(server.journal().size(), std::size(cases) + 1);  // the redirect's second request
  EXPECT_EQ(server.acceptedConnections(), 1u);

  auto other = URLSession::make(URLSessionConfiguration::defaultConfiguration());
  send(other, cases[0]);
  send(other, cases[1]);
  EXPECT_EQ(server.acceptedConnections(), 1u);

  // The same roots from a file of their own are other TLS settings.
  testsupport::TempHome folder;
  const auto ownRoots = folder.path() / "roots.pem";
  std::filesystem::copy_file(LoopbackServer::caFile(), ownRoots);
  auto configuration = URLSessionConfiguration::defaultConfiguration();
  configuration.caFile = ownRoots.string();
  auto separate = URLSession::make(configuration);
  send(separate, cases[0]);
  send(separate, cases[1]);
  EXPECT_EQ(server.acceptedConnections(), 2u);
  send(session, cases[0]);
  send(other, cases[0]);
  EXPECT_EQ(server.acceptedConnections(), 2u);
}

// A service that comes back with a new CA: the CA file set afterwards
// reaches the next task of a session made before, and no connection opened
// under the earlier roots serves a task under the new ones.
TEST(URLSessionConnections, ACAFileSetLaterReachesTheNextTaskOfAnEarlierSession) {
  LoopbackServer::trustTestCA();
  LoopbackServer kept;
  ASSERT_TRUE(kept.start());
  kept.answer("/a", answerWith(200, "kept"));
  auto session = URLSession::make(URLSessionConfiguration::defaultConfiguration());
  ASSERT_EQ(fetch(session, kept.url("/a")).text(), "kept");
  ASSERT_EQ(kept.acceptedConnections(), 1u);

  LoopbackServer restarted(LoopbackServer::Trust::otherCA);
  ASSERT_TRUE(restarted.start());
  restarted.answer("/a", answerWith(200, "restarted"));
  ASSERT_EQ(fetch(session, restarted.url("/a")).code(), NSURLErrorServerCertificateUntrusted);

  URLSessionConfiguration::setDefaultCAFile(LoopbackServer::otherCAFile());
  auto got = fetch(session, restarted.url("/a"));
  EXPECT_FALSE(got.error) << got.code();
  EXPECT_EQ(got.text(), "restarted");

  // The kept-alive connection to the first server was opened under the test
  // CA: a new one is opened, and its certificate is not trusted now.
  const auto heard = kept.journal().size();
  EXPECT_EQ(fetch(session, kept.url("/a")).code(), NSURLErrorServerCertificateUntrusted);
  EXPECT_EQ(kept.acceptedConnections(), 2u);
  EXPECT_EQ(kept.journal().size(), heard);

  // A configuration's own CA file wins over the process-wide one.
  auto configuration = URLSessionConfiguration::defaultConfiguration();
  configuration.caFile = LoopbackServer::caFile();
  EXPECT_EQ(fetch(URLSession::make(configuration), kept.url("/a")).text(), "kept");

  LoopbackServer::trustTestCA();
  EXPECT_EQ(fetch(session, kept.url("/a")).text(), "kept");
  EXPECT_EQ(fetch(session, restarted.url("/a")).code(), NSURLErrorServerCertificateUntrusted);
}

}  // namespace
