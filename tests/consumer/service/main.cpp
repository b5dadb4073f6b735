// The loopback video service in a process of its own, for a host program
// built outside the tree (see kUsage).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "tests/support/LoopbackServer.hpp"
#include "tests/support/VideoService.hpp"

namespace {

constexpr const char* kUsage =
    "usage: consumer_video_service [--slow-captions <seconds>] <documents folder> <token>\n"
    "\n"
    "Serves the loopback HTTPS video service on 127.0.0.1 with a test CA of its own:\n"
    "writes the stored metadata of its videos into <documents folder> (a host's\n"
    "$ORVU_HOME/Documents), expects <token> on licence requests, and prints three\n"
    "lines: its origin, the CA file a client must trust and the fps video's id.\n"
    "Serves until its standard input closes, or SIGINT (Ctrl-C), SIGTERM or SIGHUP;\n"
    "then removes the CA's folder from the temporary directory and exits 0, or 1\n"
    "when it saw a licence or analytics protocol violation or no licence request.\n"
    "With --slow-captions it answers the fps video's caption files <seconds> late\n"
    "(0 to 30), as a slow server would.\n";

// Written by the signal handler, read by the serve loop: the handler does
// nothing but this write, and the loop ends by the normal exit path, which
// removes the CA's folder.
int signalPipe[2] = {-1, -1};

extern "C" void onEndSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

// SIGINT (Ctrl-C), SIGTERM and SIGHUP (the terminal closed) end the serve
// loop. A second SIGINT or SIGTERM ends the process as usual (the handler
// resets itself); SIGHUP stays caught, since a closing terminal can send it
// twice, and the second must not cut the clean-up short.
bool catchEndSignals() {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct {
    int signal;
    int flags;
  } const caught[] = {
      {SIGINT, static_cast<int>(SA_RESTART | SA_RESETHAND)},
      {SIGTERM, static_cast<int>(SA_RESTART | SA_RESETHAND)},
      {SIGHUP, SA_RESTART},
  };
  for (const auto& [signal, flags] : caught) {
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    if (::sigaction(signal, &action, nullptr) != 0) return false;
  }
  return true;
}

// The seconds of --slow-captions: a number from 0 to 30, none otherwise.
std::optional<double> captionDelay(const char* text) {
  char* end = nullptr;
  errno = 0;
  const double seconds = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !(seconds >= 0 && seconds <= 30))
    return std::nullopt;
  return seconds;
}

// Until standard input reaches its end (or fails) or an end signal arrives.
void serveUntilEnd() {
  pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
  char buffer[4096];
  for (;;) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) return;
    if (watched[0].revents != 0) {
      const auto got = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using testsupport::VideoService;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUsage;
    return 0;
  }
  std::optional<double> slowCaptions;
  if (argc == 5 && std::strcmp(argv[1], "--slow-captions") == 0) {
    slowCaptions = captionDelay(argv[2]);
    if (!slowCaptions) {
      std::cerr << "--slow-captions takes seconds from 0 to 30, not \"" << argv[2] << "\"\n";
      return 2;
    }
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) {
    std::cerr << kUsage;
    return 2;
  }
  // Before the CA's folder exists, so that no signal can leave it behind.
  if (!catchEndSignals()) {
    std::cerr << "the video service could not catch SIGINT, SIGTERM and SIGHUP: "
              << std::strerror(errno) << "\n";
    return 1;
  }
  VideoService service;
  if (!service.start() || !service.writeMetadataStore(argv[1])) {
    std::cerr << "the video service could not start\n";
    return 1;
  }
  if (slowCaptions) service.delayCaptions(*slowCaptions);
  service.expectCredentials(
      {testsupport::LicenceProtocolExpectation::CredentialForm::token, argv[2], std::nullopt});
  std::cout << service.server().origin() << "\n"
            << testsupport::LoopbackServer::caFile() << "\n"
            << VideoService::kFpsVideo << std::endl;

  serveUntilEnd();
  service.stop();
  const auto licences = service.licenceRequests(VideoService::kLicencePaths[0]);
  const auto violations = service.violations();
  for (const auto& violation : violations) std::cerr << "violation: " << violation << "\n";
  std::cerr << "licence requests: " << licences << "\n";
  return violations.empty() && licences > 0 ? 0 : 1;
}
