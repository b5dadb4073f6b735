#pragma once

#include <string>

namespace testsupport {

// Runs one test of this executable in a second process (the same binary, so
// the library's shared instances start fresh there, as after a relaunch), with
// `envVar` set to `value`. Waits at most `boundSeconds`. Returns an empty text
// on success, else what went wrong.
std::string runTestInChildProcess(const std::string& testName, const std::string& envVar,
                                  const std::string& value, int boundSeconds = 60);

// Starts the same child without waiting for it: its process id, or -1.
int startTestInChildProcess(const std::string& testName, const std::string& envVar,
                            const std::string& value);
// Ends a started child with SIGKILL and reaps it.
void killChildProcess(int pid);

}  // namespace testsupport
