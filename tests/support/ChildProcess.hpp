#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// How a child process ended.
struct ChildEnd {
  // Set when it exited, with its exit status.
  std::optional<int> exitStatus;
  // Set when a signal ended it, with the signal's number.
  std::optional<int> signal;
  // When it did not end on its own: it could not start, could not be reaped,
  // or outlived its bound and was killed.
  std::string failure;

  bool succeeded() const { return exitStatus == 0; }
  // "exit status 1", "signal 6", or the failure.
  std::string describe() const;
};

// Starts `argv` (the program first) with this process's environment and
// `environment` ("NAME=value" entries) before it: its process id, or -1.
// With `errorFile`, the child's standard error goes to that file; with
// `outputFile`, its standard output to that one.
int startChildProcess(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment,
                      const std::string& errorFile = {}, const std::string& outputFile = {});
// Waits at most `boundSeconds` for a started child (killing it after that)
// and tells how it ended.
ChildEnd waitForChildProcess(int pid, int boundSeconds = 60);
// Ends a started child with SIGKILL and reaps it.
void killChildProcess(int pid);

// Runs one test of this executable in a second process (the same binary, so
// the library's shared instances start fresh there, as after a relaunch), with
// `envVar` set to `value`. As in an app, an exception that escapes the test
// ends that process. Waits at most `boundSeconds` and tells how it ended.
ChildEnd runTestInChild(const std::string& testName, const std::string& envVar,
                        const std::string& value, int boundSeconds = 60);

// The same, for a child that must succeed: an empty text when it exited 0,
// else what went wrong.
std::string runTestInChildProcess(const std::string& testName, const std::string& envVar,
                                  const std::string& value, int boundSeconds = 60);

// The same, and fails too when the child printed a sanitizer's report: a
// thread that fails while the process exits may leave its exit status at 0,
// the other threads having finished the exit first.
std::string runTestInChildProcessWithoutReports(const std::string& testName,
                                                const std::string& envVar, const std::string& value,
                                                int boundSeconds = 60);

// Starts the same child without waiting for it: its process id, or -1.
int startTestInChildProcess(const std::string& testName, const std::string& envVar,
                            const std::string& value, const std::string& errorFile = {});

}  // namespace testsupport
