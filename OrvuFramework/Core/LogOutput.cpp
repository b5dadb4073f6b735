/*
 * Sends each line to the sink or to standard output, with one mutex guarding both the choice and
 * the write.
 */
#include "OrvuFramework/Core/LogOutput.hpp"

#include <cstdio>
#include <mutex>

#include "Platform/Dispatch/PerLaunch.hpp"

namespace orvu {
namespace {

struct Output {
  std::mutex mutex;
  LogOutput::Sink sink;
};

Output& output() {
  static auto* instance = new platform::PerLaunch<Output>;
  return instance->get();
}

}  // namespace

// The sink runs with the mutex held, so it must not call writeLine() or setSink() itself.
void LogOutput::writeLine(std::string_view line) {
  auto& out = output();
  std::lock_guard lock(out.mutex);
  if (out.sink) {
    out.sink(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void LogOutput::setSink(Sink sink) {
  auto& out = output();
  std::lock_guard lock(out.mutex);
  out.sink = std::move(sink);
}

}  // namespace orvu
