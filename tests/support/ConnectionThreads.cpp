/*
 * Runs the connections of a server on threads of their own and reaches that server's sockets by
 * walking the process's open descriptors in /proc, which ties it to Linux. The thread list is
 * shared under one mutex: finished threads are joined when a new connection comes, the rest at
 * shutdown. The two port functions use the same walk and differ in which sockets they act on,
 * connected or listening.
 */
#include "tests/support/ConnectionThreads.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace testsupport {

void ConnectionThreads::enqueue(std::function<void()> connection) {
  accepted_();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  // Threads of connections that have ended are joined as new ones come.
  std::erase_if(running_, [](Running& r) {
    // The flag is set as the thread's last step, so the join below waits for a thread about to
    // exit and not for a connection in use.
    if (!*r.done) return false;
    r.thread.join();
    return true;
  });
  running_.push_back({std::thread([connection = std::move(connection), done] {
                        connection();
                        *done = true;
                      }),
                      done});
}

void ConnectionThreads::shutdown() {
  // The list is swapped out so that joining, which may last as long as a connection, happens
  // without the mutex. A second call finds an empty list and returns.
  std::vector<Running> running;
  {
    std::lock_guard lock(mutex_);
    running.swap(running_);
  }
  for (auto& r : running) r.thread.join();
}

namespace {

// Hands `use` each socket of this process bound to 127.0.0.1:`port`, through
// a descriptor of our own: it keeps the socket from being closed and its
// number reused meanwhile.
void forEachSocketOn(int port, const std::function<void(int)>& use) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = std::atoi(entry.path().filename().c_str());
    int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // A descriptor closed since the directory was read cannot be duplicated and is passed over.
    if (own < 0) continue;
    sockaddr_in local{};
    socklen_t localSize = sizeof local;
    if (::getsockname(own, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
        local.sin_family == AF_INET && ntohs(local.sin_port) == port &&
        local.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) {
      use(own);
    }
    ::close(own);
  }
}

}  // namespace

void ConnectionThreads::endWaitingConnections(int port) {
  forEachSocketOn(port, [](int socket) {
    sockaddr_in peer{};
    socklen_t peerSize = sizeof peer;
    // A listening socket has no peer, so getpeername() fails for it and it is left alone.
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0)
      ::shutdown(socket, SHUT_RD);
  });
}

void ConnectionThreads::queueEveryConnectionAttempt(int port) {
  forEachSocketOn(port, [](int socket) {
    int listening = 0;
    socklen_t size = sizeof listening;
    // Calling listen() again on a socket that already listens just replaces its queue length.
    if (::getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening)
      ::listen(socket, SOMAXCONN);
  });
}

}  // namespace testsupport
