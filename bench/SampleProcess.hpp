#pragma once

#include <sys/wait.h>

#include <cstring>
#include <string>

namespace bench {

// What the benchmarks that take each sample in a fresh process of their own
// (started with popen) share: quoting for its command and how it ended.

// `text` as one word of a shell command.
inline std::string quoted(const std::string& text) {
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// How a sample process that did not exit 0 ended, from its status as pclose
// gives it (a shell that did not exec it reports a signal as 128 and more).
inline std::string endOf(int status) {
  int signal = 0;
  if (status == -1) return "could not be waited for";
  if (WIFSIGNALED(status)) signal = WTERMSIG(status);
  if (WIFEXITED(status) && WEXITSTATUS(status) > 128) signal = WEXITSTATUS(status) - 128;
  if (signal) return "died of signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  return "ended with status " + std::to_string(status);
}

}  // namespace bench
