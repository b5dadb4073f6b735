#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Foundation/URL.hpp"

namespace httplib {
class Server;
}

namespace testsupport {

// One request as the server received it: header fields exactly as sent (a
// doubled field shows up twice), path and query undecoded.
struct LoopbackRequest {
  std::string method;
  std::string path;
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When it arrived, and when its route's answer was ready to send (unset
  // while the route works on it).
  std::chrono::steady_clock::time_point arrivedAt;
  std::optional<std::chrono::steady_clock::time_point> answeredAt;

  // The first value of `name` (case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
  std::size_t headerCount(std::string_view name) const;
};

// What a route answers.
struct LoopbackAnswer {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string contentType = "application/octet-stream";
  // Seconds to wait before answering (at most 30); cut short when the server stops.
  double delaySeconds = 0;
  // Sends the status and header fields, then drops the connection mid-body.
  bool closeConnection = false;
  // When set: `body`, then this many filler bytes, then one more byte every
  // few milliseconds until the client hangs up (at most 30 s), all without a
  // declared length. hangUps(path) counts the answers the client cut short.
  std::optional<std::size_t> fillerThenTrickle;

  // A redirect to `location` (absolute, or a path on the same server).
  static LoopbackAnswer redirect(int status, std::string location);
};

// An HTTPS server on 127.0.0.1 with an ephemeral port, for end-to-end tests.
// Its certificate (for IP 127.0.0.1 and DNS localhost) is issued by a test CA
// made once per process with OpenSSL and written to a temporary directory;
// Trust::otherCA serves a certificate of a second, untrusted CA; Trust::clearText
// speaks plain HTTP (its URLs start with "http://"). Routes can be
// added and changed while it runs; every request is journaled, and every
// connection it accepts is counted. Connections are kept alive for further
// requests. It stops in its destructor.
// Threading: every member is safe to call from any thread; handlers run on
// the server's threads.
class LoopbackServer {
 public:
  enum class Trust { testCA, otherCA, clearText };
  using Handler = std::function<LoopbackAnswer(const LoopbackRequest&)>;
  struct Step {
    LoopbackAnswer answer;
    int times = 1;
  };

  explicit LoopbackServer(Trust trust = Trust::testCA);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Returns false when the server could not be set up.
  bool start();
  void stop();

  int port() const { return port_; }
  // "https://127.0.0.1:<port>" ("http://" in clear text), without a path.
  std::string origin() const;
  // The origin followed by `pathAndQuery` ("/" when it does not start with one).
  std::string urlString(std::string_view pathAndQuery = "/") const;
  platform::URL url(std::string_view pathAndQuery = "/") const;

  // A route for every method, or for one. `path` is matched against the
  // request path without its query; a path ending in "*" matches by prefix.
  // Method routes win over any-method routes, then the longest path wins.
  // Unrouted requests get 404.
  void route(std::string path, Handler handler);
  void route(std::string method, std::string path, Handler handler);
  // Always the same answer.
  void answer(std::string path, LoopbackAnswer answer);
  // Holds every answer `seconds` longer, as a slow network would: requests
  // that do not wait on one another then arrive before each other's answers.
  void delayEveryAnswer(double seconds);
  // Each step answers `times` requests in turn; the last step keeps answering.
  void script(std::string path, std::vector<Step> steps);

  // The requests in the order they arrived, from the `from`th on.
  std::vector<LoopbackRequest> journal(std::size_t from = 0) const;
  std::vector<LoopbackRequest> requests(std::string_view path) const;
  std::size_t requestCount(std::string_view path) const;
  // Requests whose answer was ready to send, on any path.
  std::size_t answeredCount() const;
  // Connections accepted so far; a client that keeps its connection sends
  // several requests over one.
  std::size_t acceptedConnections() const;
  // Trickled answers on `path` whose client hung up before the server stopped them.
  std::size_t hangUps(std::string_view path) const;

  // The test CA (PEM file), made on first use.
  static const std::string& caFile();
  // The CA of Trust::otherCA servers (PEM file), made on first use.
  static const std::string& otherCAFile();
  // Makes sessions from the default configuration trust the test CA.
  static void trustTestCA();

 private:
  struct Route {
    std::string method;
    std::string path;
    Handler handler;
  };
  struct Shared;

  void handle(const void* request, void* response);
  Handler find(const LoopbackRequest& request) const;

  Trust trust_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::shared_ptr<Shared> shared_;
};

}  // namespace testsupport
