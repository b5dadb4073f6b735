#include "tests/support/ConnectionThreads.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace testsupport {

void ConnectionThreads::enqueue(std::function<void()> connection) {
  accepted_();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  // Threads of connections that have ended are joined as new ones come.
  std::erase_if(running_, [](Running& r) {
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
  std::vector<Running> running;
  {
    std::lock_guard lock(mutex_);
    running.swap(running_);
  }
  for (auto& r : running) r.thread.join();
}

void ConnectionThreads::endWaitingConnections(int port) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = std::atoi(entry.path().filename().c_str());
    // A descriptor of our own keeps the socket looked at from being closed
    // and its number reused meanwhile.
    int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) continue;
    sockaddr_in local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    bool accepted = ::getsockname(own, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
                    local.sin_family == AF_INET && ntohs(local.sin_port) == port &&
                    local.sin_addr.s_addr == htonl(INADDR_LOOPBACK) &&
                    ::getpeername(own, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0;
    if (accepted) ::shutdown(own, SHUT_RD);
    ::close(own);
  }
}

}  // namespace testsupport
