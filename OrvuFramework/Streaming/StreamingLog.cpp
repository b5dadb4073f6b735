/*
 * Passes each streaming log line to the sink that is set, or to the library's log helpers when
 * there is none. One mutex guards the sink; write copies the sink under it and calls the copy
 * after release.
 */
#include "OrvuFramework/Streaming/StreamingLog.hpp"

#include <mutex>

#include "OrvuFramework/Core/Lumeno.hpp"

#include "Platform/Dispatch/PerLaunch.hpp"

namespace orvu {

namespace {

std::mutex& sinkMutex() {
  // Never destroyed, so a thread still logging at process exit finds a valid mutex.
  static auto* mutex = new std::mutex;
  return *mutex;
}

StreamingLog::Sink& currentSink() {
  static auto* sink = new platform::PerLaunch<StreamingLog::Sink>;
  return sink->get();
}

// The library's own log helpers: the level threshold, the debug switch and
// the output sink all apply.
void defaultSink(const StreamingLog::Line& line) {
  using Level = StreamingLog::Level;
  switch (line.level) {
    case Level::debug:
      return debugLog(line.text);
    case Level::info:
      return log(line.text, Lumeno::LogLevel::info);
    case Level::warning:
      return log(line.text, Lumeno::LogLevel::warning);
    case Level::error:
      return log(line.text, Lumeno::LogLevel::error);
  }
}

}  // namespace

void StreamingLog::write(const Line& line) {
  Sink sink;
  {
    // The copy lets a sink call write or setSink itself without deadlocking.
    std::lock_guard lock(sinkMutex());
    sink = currentSink();
  }
  if (sink) {
    sink(line);
  } else {
    defaultSink(line);
  }
}

void StreamingLog::write(const std::vector<Line>& lines) {
  for (const auto& line : lines) write(line);
}

void StreamingLog::setSink(Sink sink) {
  std::lock_guard lock(sinkMutex());
  currentSink() = std::move(sink);
}

}  // namespace orvu
