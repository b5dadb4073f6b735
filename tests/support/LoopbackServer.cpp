#include "tests/support/LoopbackServer.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "Platform/Foundation/HTTPHeaderFields.hpp"
#include "Platform/Foundation/URLSessionConfiguration.hpp"
#include "tests/support/ConnectionThreads.hpp"

namespace testsupport {
namespace {

using platform::HTTPHeaderFields;
// Caps both the delay before an answer and the trickle after a filler, so neither holds a
// connection's thread longer even if stop() is not called.
constexpr double kMaxDelaySeconds = 30;
constexpr std::size_t kKeepAliveMaxCount = 100000;
constexpr time_t kKeepAliveSeconds = 30;

// Key material made once per process; never freed, so servers may use it until exit.
struct Identity {
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;
};

// Members stay null or empty from the step of makeAuthority() that failed: start() tests the
// server's pair, and an empty caFile means that no file was written. The file holds the CA's
// certificate, not its key.
struct Authority {
  Identity ca;
  Identity server;
  std::string caFile;
};

// The context names issuer and subject because values such as "hash" and "keyid:always" are worked
// out from those certificates. X509_add_ext() stores a copy, so the extension is freed here either
// way.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for `key`, signed by `issuer` (self-signed when null).
X509* makeCertificate(EVP_PKEY* key, const char* commonName, const Identity* issuer) {
  X509* cert = X509_new();
  // Versions are counted from zero: 2 stands for X.509 version 3, the first with extensions.
  X509_set_version(cert, 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // With the top bit clear the serial number fits in 16 bytes; otherwise its DER encoding would
  // need a zero byte in front to stay positive.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  // Valid from an hour ago, so a clock slightly behind still accepts it, until 7 * 24 * 3600 =
  // 604800 seconds from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Loopback Test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // A self-signed certificate is its own issuer, so its subject name has to be filled in before it
  // is copied as the issuer's name.
  X509* issuerCert = issuer ? issuer->cert : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
  // Hashed from the public key, which must be set by now. The CA needs this identifier too, as
  // "keyid:always" reads it from the issuer when the server's certificate is made.
  bool ok = addExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
  if (issuer) {
    ok = ok && addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE") &&
         addExtension(cert, issuerCert, NID_key_usage, "critical,digitalSignature") &&
         addExtension(cert, issuerCert, NID_ext_key_usage, "serverAuth") &&
         addExtension(cert, issuerCert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
         addExtension(cert, issuerCert, NID_authority_key_identifier, "keyid:always");
  } else {
    ok = ok && addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE") &&
         addExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  // Signing comes last because the signature covers every field and extension set above.
  // X509_sign() returns the signature's size, so 0 means failure.
  if (!ok || X509_sign(cert, issuer ? issuer->key : key, EVP_sha256()) == 0) {
    X509_free(cert);
    return nullptr;
  }
  return cert;
}

// Made on first use and removed at exit. mkdtemp() replaces the six X in place; on failure the
// text is emptied, which callers take as no directory. The string is never freed, so the exit
// handler can still read it.
const std::string& temporaryDirectory() {
  static auto* dir = [] {
    auto base = std::filesystem::temp_directory_path() / "loopback-ca-XXXXXX";
    auto* path = new std::string(base.string());
    if (!mkdtemp(path->data())) path->clear();
    std::atexit([] {
      std::error_code ec;
      if (!temporaryDirectory().empty()) std::filesystem::remove_all(temporaryDirectory(), ec);
    });
    return path;
  }();
  return *dir;
}

// Does not return null: each early return hands back what was made so far, and callers test the
// members they need.
Authority* makeAuthority(const char* name, const char* fileName) {
  auto* authority = new Authority;
  authority->ca.key = EVP_EC_gen("P-256");
  authority->server.key = EVP_EC_gen("P-256");
  if (!authority->ca.key || !authority->server.key) return authority;
  authority->ca.cert = makeCertificate(authority->ca.key, name, nullptr);
  if (!authority->ca.cert) return authority;
  authority->server.cert = makeCertificate(authority->server.key, "127.0.0.1", &authority->ca);
  const auto& dir = temporaryDirectory();
  if (dir.empty()) return authority;
  auto path = (std::filesystem::path(dir) / fileName).string();
  if (std::FILE* f = std::fopen(path.c_str(), "w")) {
    // The path is recorded only after the certificate was written, so a failed write leaves caFile
    // empty.
    if (PEM_write_X509(f, authority->ca.cert) == 1) authority->caFile = path;
    std::fclose(f);
  }
  return authority;
}

// The filler of trickled answers, written in pieces of this size.
constexpr std::size_t kFillerPiece = 64 * 1024;
// The pause between single trickled bytes; stop() can cut it short.
constexpr auto kTricklePause = std::chrono::milliseconds(5);

// The first call makes both authorities, whichever is asked for, and static initialization lets
// threads race here. Clear text has no identity of its own, so start() deals with it before
// calling this.
const Authority& authority(LoopbackServer::Trust trust) {
  static const Authority* test = makeAuthority("Loopback Test CA", "test-ca.pem");
  static const Authority* other = makeAuthority("Loopback Other CA", "other-ca.pem");
  return trust == LoopbackServer::Trust::testCA ? *test : *other;
}

LoopbackRequest record(const httplib::Request& req) {
  LoopbackRequest out;
  out.method = req.method;
  auto question = req.target.find('?');
  // Split from the target as it was sent: "/a?b=1" gives the path "/a" and the query "b=1".
  // Without a question mark, find() returns npos and substr() takes the whole target.
  out.path = req.target.substr(0, question);
  if (question != std::string::npos) out.query = req.target.substr(question + 1);
  for (const auto& [name, value] : req.headers) {
    // httplib adds these for its own bookkeeping; they were not sent.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    out.headers.emplace_back(name, value);
  }
  out.body = req.body;
  return out;
}

LoopbackAnswer notFound() {
  LoopbackAnswer answer;
  answer.status = 404;
  answer.body = "not found";
  return answer;
}

bool pathMatches(const std::string& pattern, const std::string& path) {
  if (!pattern.empty() && pattern.back() == '*') {
    return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  }
  return pattern == path;
}

}  // namespace

// The first match in recorded order wins; headerCount() tells whether there were more.
std::optional<std::string> LoopbackRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (HTTPHeaderFields::sameName(n, name)) return v;
  }
  return std::nullopt;
}

std::size_t LoopbackRequest::headerCount(std::string_view name) const {
  return static_cast<std::size_t>(std::count_if(headers.begin(), headers.end(), [&](const auto& f) {
    return HTTPHeaderFields::sameName(f.first, name);
  }));
}

LoopbackAnswer LoopbackAnswer::redirect(int status, std::string location) {
  LoopbackAnswer answer;
  answer.status = status;
  answer.headers = {{"Location", std::move(location)}};
  answer.body = "moved";
  return answer;
}

// What the connection threads share; `mutex` guards all of it. `hungUp` gains a path for each
// trickled answer its client gave up, and `answered` grows once an answer's delay is over, before
// httplib sends it.
struct LoopbackServer::Shared {
  mutable std::mutex mutex;
  std::condition_variable stopped;
  bool stopping = false;
  std::vector<Route> routes;
  std::vector<LoopbackRequest> journal;
  std::vector<std::string> hungUp;
  std::size_t acceptedConnections = 0;
  double delayEveryAnswer = 0;
  std::size_t answered = 0;

  // Writes body and filler, then trickles; true when the client hung up first.
  bool trickle(httplib::DataSink& sink, const std::string& body, std::size_t filler) {
    if (!body.empty() && !sink.write(body.data(), body.size())) return true;
    const std::string piece(kFillerPiece, 'x');
    while (filler > 0) {
      // A filler of 100000 bytes goes out as one piece of 65536 and one of 34464.
      auto size = std::min(filler, piece.size());
      if (!sink.write(piece.data(), size)) return true;
      filler -= size;
    }
    auto limit = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(kMaxDelaySeconds));
    std::unique_lock lock(mutex);
    while (!stopping && std::chrono::steady_clock::now() < limit) {
      // The write may block on a slow client, so the mutex is let go meanwhile; other requests and
      // stop() need it.
      lock.unlock();
      bool written = sink.write("x", 1);
      lock.lock();
      if (!written) return true;
      stopped.wait_for(lock, kTricklePause, [&] { return stopping; });
    }
    // Ended by stop() or by the time limit, so this does not count as a hang-up.
    return false;
  }
};

LoopbackServer::LoopbackServer(Trust trust) : trust_(trust), shared_(std::make_shared<Shared>()) {}

LoopbackServer::~LoopbackServer() {
  stop();
}

const std::string& LoopbackServer::caFile() {
  return authority(Trust::testCA).caFile;
}

const std::string& LoopbackServer::otherCAFile() {
  return authority(Trust::otherCA).caFile;
}

void LoopbackServer::trustTestCA() {
  platform::URLSessionConfiguration::setDefaultCAFile(caFile());
}

// A second call without a stop() between changes nothing and returns true. After stop() the server
// can start again: routes, journal and counters are kept, but the system chooses the port anew.
bool LoopbackServer::start() {
  if (server_) return true;
  // A client that hangs up mid-answer must not end the process.
  static const bool ignoresBrokenPipes = [] {
    ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignoresBrokenPipes;
  std::unique_ptr<httplib::Server> server;
  if (trust_ == Trust::clearText) {
    server = std::make_unique<httplib::Server>();
  } else {
    const auto& identity = authority(trust_).server;
    if (!identity.cert || !identity.key) return false;
    server = std::make_unique<httplib::SSLServer>(identity.cert, identity.key);
  }
  if (!server->is_valid()) return false;
  // Connections stay open for the next request, as a production server's do;
  // stop() ends those still waiting.
  server->set_keep_alive_max_count(kKeepAliveMaxCount);
  server->set_keep_alive_timeout(kKeepAliveSeconds);
  // An answer's header and body go out at once, not held for an
  // acknowledgement on a connection in use.
  server->set_tcp_nodelay(true);
  // httplib calls this when it begins to listen and deletes the queue itself. The callback holds
  // the shared state and not this object.
  server->new_task_queue = [shared = shared_] {
    return new ConnectionThreads([shared] {
      std::lock_guard lock(shared->mutex);
      ++shared->acceptedConnections;
    });
  };
  server->set_payload_max_length(64 * 1024 * 1024);
  httplib::Server::Handler handler = [this](const httplib::Request& req, httplib::Response& res) {
    handle(&req, &res);
  };
  // One pattern for all paths leaves the choice of route to find(), so routes can be added or
  // replaced while the server runs.
  const std::string any = "(.*)";
  server->Get(any, handler);
  server->Post(any, handler);
  server->Put(any, handler);
  server->Patch(any, handler);
  server->Delete(any, handler);
  server->Options(any, handler);
  // Binding comes before the queue is lengthened, which looks the socket up by its port, and both
  // come before the thread below starts to accept.
  port_ = server->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return false;
  ConnectionThreads::queueEveryConnectionAttempt(port_);
  {
    std::lock_guard lock(shared_->mutex);
    // Left set from an earlier stop(), the flag would make delayed answers go out at once and end
    // trickles straight after their filler.
    shared_->stopping = false;
  }
  server_ = std::move(server);
  // The thread holds a bare pointer to the server, so stop() has to join it before destroying the
  // server.
  thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
  // stop() only takes effect once the accept loop runs, so wait for it (bounded).
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return server_->is_running();
}

void LoopbackServer::stop() {
  if (!server_) return;
  {
    std::lock_guard lock(shared_->mutex);
    // Changed under the mutex, so a thread cannot test the flag, miss the notification and then
    // sleep through its whole delay.
    shared_->stopping = true;
  }
  shared_->stopped.notify_all();
  // Accepting ends first, so that no new connection appears after the idle ones are shut. Without
  // that second call the join would wait for kept-alive connections to time out, since the
  // server's thread joins theirs before it returns.
  server_->stop();
  ConnectionThreads::endWaitingConnections(port_);
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

std::string LoopbackServer::origin() const {
  return (trust_ == Trust::clearText ? "http://127.0.0.1:" : "https://127.0.0.1:") +
         std::to_string(port_);
}

std::string LoopbackServer::urlString(std::string_view pathAndQuery) const {
  std::string text = origin();
  // "a" and "/a" give the same text, and an empty argument gives the origin with a slash.
  if (pathAndQuery.empty() || pathAndQuery.front() != '/') text += '/';
  text += pathAndQuery;
  return text;
}

platform::URL LoopbackServer::url(std::string_view pathAndQuery) const {
  return *platform::URL::string(urlString(pathAndQuery));
}

void LoopbackServer::route(std::string path, Handler handler) {
  // An empty method stands for every method.
  route("", std::move(path), std::move(handler));
}

void LoopbackServer::route(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(shared_->mutex);
  auto& routes = shared_->routes;
  // Registering the same method and path again replaces the route, so a test can change an answer
  // midway. A request already being handled keeps the handler it was given.
  std::erase_if(routes, [&](const Route& r) { return r.method == method && r.path == path; });
  routes.push_back(Route{std::move(method), std::move(path), std::move(handler)});
}

void LoopbackServer::answer(std::string path, LoopbackAnswer answer) {
  route(std::move(path), [answer](const LoopbackRequest&) { return answer; });
}

void LoopbackServer::script(std::string path, std::vector<Step> steps) {
  // An empty script answers 404; it also guarantees that there is a step to index below.
  if (steps.empty()) steps.push_back(Step{notFound(), 1});
  struct State {
    std::mutex mutex;
    std::vector<Step> steps;
    std::size_t index = 0;
    int used = 0;
  };
  auto state = std::make_shared<State>();
  state->steps = std::move(steps);
  route(std::move(path), [state](const LoopbackRequest&) {
    std::lock_guard lock(state->mutex);
    // Moves on when the current step has been used up, but never past the last, which repeats.
    // With counts 2 and 1, requests one and two get the first answer, and the third and all later
    // ones the second. A step with a count of 0 is skipped unless it is last.
    while (state->index + 1 < state->steps.size() &&
           state->used >= state->steps[state->index].times) {
      ++state->index;
      state->used = 0;
    }
    ++state->used;
    return state->steps[state->index].answer;
  });
}

// Returns a copy of the handler, so it runs without the mutex and may itself call methods of this
// server that take it.
LoopbackServer::Handler LoopbackServer::find(const LoopbackRequest& request) const {
  std::lock_guard lock(shared_->mutex);
  const Route* best = nullptr;
  auto better = [&](const Route& r) {
    if (!best) return true;
    bool rMethod = !r.method.empty(), bMethod = !best->method.empty();
    if (rMethod != bMethod) return rMethod;
    return r.path.size() > best->path.size();
  };
  for (const auto& r : shared_->routes) {
    if (!r.method.empty() && r.method != request.method) continue;
    if (!pathMatches(r.path, request.path)) continue;
    if (better(r)) best = &r;
  }
  return best ? best->handler : Handler();
}

void LoopbackServer::handle(const void* rawRequest, void* rawResponse) {
  const auto& req = *static_cast<const httplib::Request*>(rawRequest);
  auto& res = *static_cast<httplib::Response*>(rawResponse);
  auto request = record(req);
  request.arrivedAt = std::chrono::steady_clock::now();
  std::size_t entry;
  {
    std::lock_guard lock(shared_->mutex);
    // The position is kept and not a reference, because requests on other threads may grow the
    // journal and move its elements.
    entry = shared_->journal.size();
    shared_->journal.push_back(request);
  }
  auto handler = find(request);
  LoopbackAnswer answer = handler ? handler(request) : notFound();

  {
    std::unique_lock lock(shared_->mutex);
    // The answer's own delay and the general one add up, within the cap: 20 and 15 seconds wait
    // 30. The wait releases the mutex, and stop() ends it early.
    const double seconds = answer.delaySeconds + shared_->delayEveryAnswer;
    if (seconds > 0) {
      auto delay = std::chrono::duration<double>(std::min(seconds, kMaxDelaySeconds));
      shared_->stopped.wait_for(lock, delay, [&] { return shared_->stopping; });
    }
    // Taken when the delay is over, before httplib sends anything; a trickled answer may go on
    // long after this.
    shared_->journal[entry].answeredAt = std::chrono::steady_clock::now();
    ++shared_->answered;
  }
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers) res.set_header(name, value);
  if (answer.closeConnection) {
    // Promise a body, then fail to provide it: the connection is dropped.
    res.set_content_provider(answer.body.size() + 1, answer.contentType,
                             [](size_t, size_t, httplib::DataSink&) { return false; });
    return;
  }
  if (answer.fillerThenTrickle) {
    // httplib calls this provider after handle() has returned, so it captures copies and the
    // shared state, nothing that lives on this stack.
    res.set_chunked_content_provider(
        answer.contentType, [shared = shared_, path = request.path, body = answer.body,
                             filler = *answer.fillerThenTrickle](size_t, httplib::DataSink& sink) {
          if (shared->trickle(sink, body, filler)) {
            std::lock_guard lock(shared->mutex);
            shared->hungUp.push_back(path);
            return false;
          }
          sink.done();
          return true;
        });
    return;
  }
  res.set_content(answer.body, answer.contentType);
}

std::vector<LoopbackRequest> LoopbackServer::journal(std::size_t from) const {
  std::lock_guard lock(shared_->mutex);
  const auto& all = shared_->journal;
  // A start at or past the end gives an empty list, so a test can pass an earlier journal size to
  // see just what came since.
  if (from >= all.size()) return {};
  return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
}

std::vector<LoopbackRequest> LoopbackServer::requests(std::string_view path) const {
  std::vector<LoopbackRequest> out;
  // journal() hands over a copy, so its entries can be moved out. Paths are compared whole,
  // without the query and with no star.
  for (auto& r : journal()) {
    if (r.path == path) out.push_back(std::move(r));
  }
  return out;
}

std::size_t LoopbackServer::requestCount(std::string_view path) const {
  return requests(path).size();
}

void LoopbackServer::delayEveryAnswer(double seconds) {
  std::lock_guard lock(shared_->mutex);
  shared_->delayEveryAnswer = seconds;
}

std::size_t LoopbackServer::answeredCount() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->answered;
}

std::size_t LoopbackServer::acceptedConnections() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->acceptedConnections;
}

std::size_t LoopbackServer::hangUps(std::string_view path) const {
  std::lock_guard lock(shared_->mutex);
  // Counts trickled answers only; a client that leaves during another kind of answer is not
  // recorded.
  return static_cast<std::size_t>(std::count(shared_->hungUp.begin(), shared_->hungUp.end(), path));
}

}  // namespace testsupport
