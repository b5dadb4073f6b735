#include <gtest/gtest.h>

#include "Platform/Foundation/URLSession.hpp"
#include "tests/network/Fetch.hpp"
#include "tests/support/LoopbackServer.hpp"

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

// One session's tasks, one after another, go over one kept-alive connection
// whatever their method, status or redirect; another session opens its own
// and leaves the first one's in place.
TEST(URLSessionConnections, ASessionsTasksShareOneConnectionThatNoOtherSessionUses) {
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
  EXPECT_EQ(server.acceptedConnections(), 2u);
  send(session, cases[0]);
  EXPECT_EQ(server.acceptedConnections(), 2u);
}

}  // namespace
