// The loopback video service in a process of its own, for a host program
// built outside the tree (see kUsage).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tests/support/LoopbackServer.hpp"
#include "tests/support/VideoService.hpp"

namespace {

constexpr const char* kUsage =
    "usage: consumer_video_service [--slow-captions <seconds>] <documents folder> <token>\n"
    "       (options may stand before, between or after the other two)\n"
    "\n"
    "Serves the loopback HTTPS video service on 127.0.0.1 with a test CA of its own:\n"
    "writes the stored metadata of its videos into <documents folder> (a host's\n"
    "$ORVU_HOME/Documents), expects <token> on licence requests, and prints three\n"
    "lines: its origin, the CA file a client must trust and the fps video's id.\n"
    "Serves until its standard input closes, or SIGINT (Ctrl-C), SIGTERM or SIGHUP;\n"
    "then removes the CA's folder from the temporary directory and exits 0, or 1\n"
    "when it saw a licence or analytics protocol violation or no licence request.\n"
    "With --slow-captions it answers the fps video's caption files <seconds> late\n"
    "(a whole number from 0 to 30), as a slow server would.\n";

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

// The seconds of --slow-captions: a whole number from 0 to 30 in decimal
// digits only ("0x10", "1e1", "-1" and "" are none).
std::optional<int> captionDelay(std::string_view text) {
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int seconds = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (read.ec != std::errc() || seconds > 30) return std::nullopt;
  return seconds;
}

// What the command line asks for; its options may stand anywhere.
struct CommandLine {
  bool help = false;
  std::optional<int> slowCaptions;
  std::vector<std::string> operands;  // the documents folder and the token
};

// The command line, or why it is refused (the usage when nothing else says it).
std::variant<CommandLine, std::string> readCommandLine(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      line.help = true;
    } else if (argument == "--slow-captions") {
      const char* value = i + 1 < argc ? argv[++i] : nullptr;
      line.slowCaptions = value ? captionDelay(value) : std::nullopt;
      if (!line.slowCaptions)
        return std::string("--slow-captions takes whole seconds from 0 to 30") +
               (value ? ", not \"" + std::string(value) + "\"" : "") + "\n";
    } else if (argument.starts_with("-")) {
      return "unknown option " + std::string(argument) + "\n" + kUsage;
    } else {
      line.operands.emplace_back(argument);
    }
  }
  if (!line.help && line.operands.size() != 2) return kUsage;
  return line;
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
  // Read whole before anything is made: a refused command line leaves nothing.
  const auto read = readCommandLine(argc, argv);
  if (const auto* refusal = std::get_if<std::string>(&read)) {
    std::cerr << *refusal;
    return 2;
  }
  const auto& line = std::get<CommandLine>(read);
  if (line.help) {
    std::cout << kUsage;
    return 0;
  }
  const std::string& documents = line.operands[0];
  const std::string& token = line.operands[1];
  // Before the CA's folder exists, so that no signal can leave it behind.
  if (!catchEndSignals()) {
    std::cerr << "the video service could not catch SIGINT, SIGTERM and SIGHUP: "
              << std::strerror(errno) << "\n";
    return 1;
  }
  VideoService service;
  if (!service.start() || !service.writeMetadataStore(documents)) {
    std::cerr << "the video service could not start\n";
    return 1;
  }
  if (line.slowCaptions) service.delayCaptions(*line.slowCaptions);
  service.expectCredentials(
      {testsupport::LicenceProtocolExpectation::CredentialForm::token, token, std::nullopt});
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
