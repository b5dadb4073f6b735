#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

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

// A session's transfers all started together open their connections at
// once: the server takes every one at its first attempt. A dropped attempt
// is tried again only after 1, 3, 7, 15, 31 and 63 s, which a request
// waiting behind it then waits too.
TEST(URLSessionConnections, ABurstOfConnectionsIsTakenAtTheFirstAttemptEach) {
  LoopbackServer server(LoopbackServer::Trust::clearText);
  ASSERT_TRUE(server.start());
  constexpr int kBurst = 64;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int> sockets;
  for (int i = 0; i < kBurst; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockets.push_back(fd);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  // Every one connects, dropped attempts too once tried again (bounded).
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int connected = 0;
  for (int fd : sockets) {
    pollfd writable{fd, POLLOUT, 0};
    while (std::chrono::steady_clock::now() < limit && ::poll(&writable, 1, 100) == 0) {
    }
    connected += (writable.revents & POLLOUT) != 0;
  }
  EXPECT_EQ(connected, kBurst);
  int triedAgain = 0;
  for (int fd : sockets) {
    tcp_info info{};
    socklen_t size = sizeof info;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size), 0);
    triedAgain += info.tcpi_total_retrans > 0;
    ::close(fd);
  }
  EXPECT_EQ(triedAgain, 0) << "of " << kBurst << " connections";
}

}  // namespace
