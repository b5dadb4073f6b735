#include "tests/support/ChildProcess.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace testsupport {

int startTestInChildProcess(const std::string& testName, const std::string& envVar,
                            const std::string& value) {
  std::vector<std::string> env = {envVar + "=" + value};
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=" + testName;
  std::string alsoDisabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), alsoDisabled.data(), nullptr};

  pid_t child = 0;
  if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return child;
}

void killChildProcess(int pid) {
  int status = 0;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

std::string runTestInChildProcess(const std::string& testName, const std::string& envVar,
                                  const std::string& value, int boundSeconds) {
  pid_t child = startTestInChildProcess(testName, envVar, value);
  if (child < 0) return "could not start the child process";
  // A bounded wait: poll the child's pidfd, then reap it.
  int status = 0;
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (pidfd >= 0) {
    pollfd ready{pidfd, POLLIN, 0};
    int polled = ::poll(&ready, 1, boundSeconds * 1000);
    ::close(pidfd);
    if (polled <= 0) {
      killChildProcess(child);
      return "child process did not finish";
    }
  }
  if (::waitpid(child, &status, 0) != child) return "could not reap the child process";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child process failed";
  return {};
}

}  // namespace testsupport
