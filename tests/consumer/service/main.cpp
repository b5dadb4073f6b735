// The loopback video service in a process of its own, for a host program
// built outside the tree (see kUsage).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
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
    "when it saw a licence or analytics protocol violation, or no licence request\n"
    "at its first licence server (\"/licence\"; its fallback servers do not count).\n"
    "A second Ctrl-C cuts that short: it removes the CA's folder and exits 130.\n"
    "With --slow-captions it answers the fps video's caption files <seconds> late\n"
    "(a whole number from 0 to 30), as a slow server would.\n";

// Written by the signal handler, read by the serve loop: the loop ends by the
// normal exit path, which removes the CA's folder.
int signalPipe[2] = {-1, -1};

// The CA's folder and its files, listed once the service has started, so that
// the handler can remove them without allocating. Never freed: a handler on
// another thread may read it until the process has gone.
struct CaFolder {
  std::string path;
  std::vector<std::string> files;
};
std::atomic<const CaFolder*> caFolder{nullptr};
// Set by the first end signal, so the handler knows a repeat.
std::atomic<bool> ending{false};

// What a clean-up cut short by a second Ctrl-C exits with, as a shell reports Ctrl-C.
constexpr int kCutShortStatus = 128 + SIGINT;

extern "C" void onEndSignal(int signal) {
  const int saved = errno;
  // A second Ctrl-C is someone who will not wait: it ends the process at once,
  // taking the CA's folder itself. Repeated SIGTERM and SIGHUP come from
  // programs (timeout sends its signal twice) and a closing terminal, so they
  // let the clean-up run.
  const CaFolder* folder = caFolder.load();
  if (ending.exchange(true) && signal == SIGINT && folder) {
    for (const auto& file : folder->files) ::unlink(file.c_str());
    ::rmdir(folder->path.c_str());
    ::_exit(kCutShortStatus);
  }
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

// SIGINT (Ctrl-C), SIGTERM and SIGHUP (the terminal closed) end the serve
// loop; they stay caught, so that a repeat cannot end the process with the
// default action and leave the CA's folder behind.
bool catchEndSignals() {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(signal, &action, nullptr) != 0) return false;
  }
  return true;
}

// Lists the CA's folder for a second Ctrl-C; until then, one is held as a
// repeated SIGTERM is.
void listCaFolder() {
  const std::string& caFile = testsupport::LoopbackServer::caFile();
  if (caFile.empty()) return;
  auto* folder = new CaFolder;
  const auto path = std::filesystem::path(caFile).parent_path();
  folder->path = path.string();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path, error))
    folder->files.push_back(entry.path().string());
  caFolder.store(folder);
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
  listCaFolder();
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
