/*
 * Runs a program, or this test executable again with one test selected, as a child process and
 * turns its end into an exit status, a signal or a failure text. The start functions give a pid or
 * -1, and waitForChildProcess accepts either, so the two can be chained without a check between
 * them. Waiting also reaps the child, so a pid is good for one wait. The helpers that return text
 * use an empty string for success.
 */
#include "tests/support/ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace testsupport {

// The failure text is used only when the child left neither an exit status nor a signal.
std::string ChildEnd::describe() const {
  if (exitStatus) return "exit status " + std::to_string(*exitStatus);
  if (signal) return "signal " + std::to_string(*signal);
  return failure;
}

int startChildProcess(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment, const std::string& errorFile,
                      const std::string& outputFile) {
  if (argv.empty()) return -1;
  std::vector<std::string> env = environment;
  // The inherited variables go after the caller's, so a lookup that stops at the first match, as
  // glibc's getenv does, finds the caller's value.
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  // These pointers refer into env's own strings, so env must not grow or change from here until
  // the spawn. The same holds for args and argp.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  // The redirections take place in the child only. An empty file name leaves that stream as
  // inherited from this process.
  for (const auto& [fd, file] :
       {std::pair{STDERR_FILENO, &errorFile}, std::pair{STDOUT_FILENO, &outputFile}}) {
    if (!file->empty())
      ::posix_spawn_file_actions_addopen(&actions, fd, file->c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
  }
  pid_t child = 0;
  // The first argument is used as a path, with no search through PATH. An error comes back as the
  // return value, not through errno.
  int spawned = ::posix_spawn(&child, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? child : -1;
}

// Needs the pid of a child not yet reaped; kill would take -1 as every process it may signal.
// SIGKILL cannot be caught, and the wait that follows keeps the child from staying a zombie.
void killChildProcess(int pid) {
  int status = 0;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

ChildEnd waitForChildProcess(int pid, int boundSeconds) {
  ChildEnd end;
  if (pid < 0) {
    end.failure = "could not start the child process";
    return end;
  }
  // A bounded wait: poll the child's pidfd, then reap it.
  int status = 0;
  // A pidfd becomes readable when the process ends, which gives poll something to wait on with a
  // limit. If it cannot be opened, the plain waitpid below waits without one.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd ready{pidfd, POLLIN, 0};
    int polled = ::poll(&ready, 1, boundSeconds * 1000);
    ::close(pidfd);
    // Zero means the time ran out and a negative value that poll failed. Both end the child, which
    // killChildProcess also reaps, so waitpid must not follow.
    if (polled <= 0) {
      killChildProcess(pid);
      end.failure = "child process did not finish";
      return end;
    }
  }
  if (::waitpid(pid, &status, 0) != pid) {
    end.failure = "could not reap the child process";
  } else if (WIFEXITED(status)) {
    end.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  } else {
    end.failure = "child process ended in an unknown way";
  }
  return end;
}

int startTestInChildProcess(const std::string& testName, const std::string& envVar,
                            const std::string& value, const std::string& errorFile) {
  // As in an app, an exception that escapes the child's test ends the
  // process instead of being caught by the test framework.
  return startChildProcess({"/proc/self/exe", "--gtest_filter=" + testName,
                            "--gtest_also_run_disabled_tests", "--gtest_catch_exceptions=0"},
                           {envVar + "=" + value}, errorFile);
}

std::string runTestInChildProcessWithoutReports(const std::string& testName,
                                                const std::string& envVar, const std::string& value,
                                                int boundSeconds) {
  std::error_code ec;
  // The name holds this process's pid, which keeps parallel test processes apart; calls within one
  // process share the file.
  auto errorFile = std::filesystem::temp_directory_path(ec) /
                   ("child-stderr-" + std::to_string(::getpid()) + ".txt");
  auto end = waitForChildProcess(
      startTestInChildProcess(testName, envVar, value, errorFile.string()), boundSeconds);
  std::string printed;
  {
    // Read only after the child has ended, and closed by the inner scope before the file is
    // removed.
    std::ifstream in(errorFile, std::ios::binary);
    printed.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::remove(errorFile, ec);
  std::string failure;
  if (!end.succeeded()) {
    failure = end.failure.empty() ? "child process failed: " + end.describe() : end.failure;
  } else if (printed.find("Sanitizer") != std::string::npos ||
             printed.find("runtime error:") != std::string::npos) {
    // A sanitizer may print a report and let the program go on to exit 0, so the printed text
    // decides as well.
    failure = "child process exited 0 after a sanitizer's report";
  }
  if (!failure.empty()) failure += "\n" + printed.substr(0, 4000);
  return failure;
}

ChildEnd runTestInChild(const std::string& testName, const std::string& envVar,
                        const std::string& value, int boundSeconds) {
  return waitForChildProcess(startTestInChildProcess(testName, envVar, value), boundSeconds);
}

std::string runTestInChildProcess(const std::string& testName, const std::string& envVar,
                                  const std::string& value, int boundSeconds) {
  auto end = runTestInChild(testName, envVar, value, boundSeconds);
  if (end.succeeded()) return {};
  return end.failure.empty() ? "child process failed: " + end.describe() : end.failure;
}

}  // namespace testsupport
