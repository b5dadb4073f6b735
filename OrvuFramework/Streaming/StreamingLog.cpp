#include "OrvuFramework/Streaming/StreamingLog.hpp"

#include <iostream>
#include <mutex>

#include "Platform/Foundation/ProcessInfo.hpp"

namespace orvu {

namespace {

std::mutex& sinkMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

StreamingLog::Sink& currentSink() {
  static auto* sink = new StreamingLog::Sink;
  return *sink;
}

void defaultSink(const StreamingLog::Line& line) {
  using Level = StreamingLog::Level;
  switch (line.level) {
    case Level::info:
      return;
    case Level::debug:
      if (!platform::ProcessInfo::environment("Lumeno_Debug_Logging")) return;
      break;
    case Level::warning:
    case Level::error:
      break;
  }
  std::cerr << "[orvu] " << line.text << '\n';
}

}  // namespace

void StreamingLog::write(const Line& line) {
  Sink sink;
  {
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
