#include "OrvuFramework/Telemetry/CrashDetector.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/Exception.hpp"

namespace orvu {
namespace {

struct DetectorState {
  std::mutex mutex;
  std::vector<std::weak_ptr<CrashDetectorDelegate>> delegates;
  bool handlerInstalled = false;
  platform::UncaughtExceptionHandler previousHandler = nullptr;
};

DetectorState& state() {
  static auto* instance = new platform::PerLaunch<DetectorState>;
  return instance->get();
}

void handleUncaughtException(const platform::Exception& exception) {
  CrashInfo record;
  record.type = CrashInfo::CrashType::exception;
  record.isMainThread = platform::DispatchQueue::isMainThread();
  record.deviceType = "mobile-iOS";
  record.name = exception.name;
  record.reason = exception.reason;
  std::string stack;
  for (const auto& frame : exception.callStackSymbols) {
    if (!stack.empty()) stack += '\r';
    stack += frame;
  }
  record.callStack = stack;

  std::vector<std::shared_ptr<CrashDetectorDelegate>> delegates;
  platform::UncaughtExceptionHandler previous;
  {
    auto& detector = state();
    std::lock_guard lock(detector.mutex);
    for (const auto& entry : detector.delegates) {
      if (auto delegate = entry.lock()) delegates.push_back(std::move(delegate));
    }
    previous = detector.previousHandler;
  }
  for (const auto& delegate : delegates) delegate->save(record);
  if (previous) previous(exception);
}

}  // namespace

bool CrashDetector::handlerInstalled() {
  auto& detector = state();
  std::lock_guard lock(detector.mutex);
  return detector.handlerInstalled;
}

void CrashDetector::add(const std::shared_ptr<CrashDetectorDelegate>& delegate) {
  if (!delegate) return;
  auto& detector = state();
  std::lock_guard lock(detector.mutex);
  std::erase_if(detector.delegates, [](const auto& entry) { return entry.expired(); });
  bool listed = std::any_of(detector.delegates.begin(), detector.delegates.end(),
                            [&](const auto& entry) { return entry.lock() == delegate; });
  if (!listed) detector.delegates.push_back(delegate);
  if (!detector.delegates.empty() && !detector.handlerInstalled) {
    detector.previousHandler = platform::setUncaughtExceptionHandler(&handleUncaughtException);
    detector.handlerInstalled = true;
  }
}

void CrashDetector::remove(const std::shared_ptr<CrashDetectorDelegate>& delegate) {
  auto& detector = state();
  std::lock_guard lock(detector.mutex);
  std::erase_if(detector.delegates, [&](const auto& entry) {
    auto live = entry.lock();
    return !live || live == delegate;
  });
  if (detector.delegates.empty() && detector.handlerInstalled) {
    platform::setUncaughtExceptionHandler(detector.previousHandler);
    detector.previousHandler = nullptr;
    detector.handlerInstalled = false;
  }
}

}  // namespace orvu
