#include "OrvuFramework/Telemetry/CrashDetector.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvuFramework/Telemetry/CrashTimeFormat.hpp"
#include "OrvuFramework/UIPlayer/CaptionText.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/Exception.hpp"
#include "Platform/Foundation/Utf8.hpp"

namespace orvu {
namespace {

using DelegateList = std::vector<WeakCrashDetectorDelegate>;

struct DetectorState {
  std::mutex mutex;
  DelegateList delegates;  // guarded by mutex
  // A copy of the list for the handler, swapped whole after each change: a
  // crashing thread reads it without `mutex`, which its own thread may hold.
  // Nothing that can throw runs under `publishedMutex`, so no thread crashes
  // holding it.
  std::mutex publishedMutex;
  std::shared_ptr<const DelegateList> published =
      std::make_shared<DelegateList>();  // guarded by publishedMutex
  std::atomic<bool> handlerInstalled = false;
  std::atomic<platform::UncaughtExceptionHandler> previousHandler = nullptr;
  std::atomic<double> launchTime = std::numeric_limits<double>::quiet_NaN();
};

DetectorState& state() {
  static auto* instance = new platform::PerLaunch<DetectorState>;
  return instance->get();
}

// Set while this thread runs the handler: a failure inside it only chains.
// Per thread, so that another thread's crash still gets its record while
// the first one's is being saved.
thread_local bool handling = false;

std::string validUtf8(std::string_view text) {
  return platform::isValidUtf8(text) ? std::string(text) : utf8(utf16(text));
}

CrashInfo makeRecord(const platform::Exception& exception, double now) {
  CrashInfo record;
  record.type = CrashInfo::CrashType::exception;
  record.isMainThread = platform::DispatchQueue::isMainThread();
  record.isDebug = false;
  record.deviceType = "mobile-iOS";
  record.name = validUtf8(exception.name);
  if (exception.reason) record.reason = validUtf8(*exception.reason);
  record.appInfo = CrashAppInfo::current();
  std::string stack;
  for (const auto& frame : exception.callStackSymbols) {
    if (!stack.empty()) stack += '\r';
    stack += validUtf8(frame);
  }
  record.callStack = std::move(stack);
  record.sysTime = CrashTimeFormat::iso8601(now);
  record.crashTime = CrashTimeFormat::epochSeconds(now);
  record.localTime = CrashTimeFormat::localTime(now);
  record.frameworkLaunchTime = CrashTimeFormat::epochSeconds(CrashDetector::frameworkLaunchTime());
  return record;
}

// The live delegates in list order, from the published copy.
std::vector<std::shared_ptr<CrashDetectorDelegate>> liveDelegates(DetectorState& detector) {
  std::shared_ptr<const DelegateList> list;
  {
    std::lock_guard lock(detector.publishedMutex);
    list = detector.published;
  }
  std::vector<std::shared_ptr<CrashDetectorDelegate>> live;
  for (const auto& entry : *list) {
    if (auto delegate = entry.delegate.lock()) live.push_back(std::move(delegate));
  }
  return live;
}

// With the lock held, after a change of the list.
void publish(DetectorState& detector) {
  std::shared_ptr<const DelegateList> list = std::make_shared<DelegateList>(detector.delegates);
  std::lock_guard lock(detector.publishedMutex);
  detector.published.swap(list);
}

}  // namespace

bool CrashDetector::handlerInstalled() {
  return state().handlerInstalled.load();
}

void CrashDetector::add(const std::shared_ptr<CrashDetectorDelegate>& delegate) {
  if (!delegate) return;
  auto& detector = state();
  const auto hash = delegate->hash();
  std::lock_guard lock(detector.mutex);
  std::erase_if(detector.delegates, [](const auto& entry) { return entry.delegate.expired(); });
  bool listed = std::any_of(detector.delegates.begin(), detector.delegates.end(),
                            [&](const auto& entry) { return entry.hash == hash; });
  if (!listed) detector.delegates.push_back({delegate, hash});
  publish(detector);
  if (!detector.delegates.empty() && !detector.handlerInstalled) {
    detector.handlerInstalled = true;
    detector.previousHandler = platform::setUncaughtExceptionHandler(&handleUncaughtException);
  }
}

void CrashDetector::remove(const std::shared_ptr<CrashDetectorDelegate>& delegate) {
  auto& detector = state();
  const auto hash = delegate ? std::optional(delegate->hash()) : std::nullopt;
  std::lock_guard lock(detector.mutex);
  std::erase_if(detector.delegates,
                [&](const auto& entry) { return entry.delegate.expired() || entry.hash == hash; });
  publish(detector);
  if (detector.delegates.empty() && detector.handlerInstalled) {
    detector.handlerInstalled = false;
    // The saved handler stays: a handler chained to ours still reaches it.
    platform::setUncaughtExceptionHandler(detector.previousHandler.load());
  }
}

double CrashDetector::frameworkLaunchTime() {
  auto& launch = state().launchTime;
  double fixed = launch.load();
  if (!std::isnan(fixed)) return fixed;
  const double now = platform::Clock::wallNow();
  // The first caller fixes it; a racing one takes the winner's value.
  return launch.compare_exchange_strong(fixed, now) ? now : fixed;
}

void CrashDetector::handleUncaughtException(const platform::Exception& exception) {
  auto& detector = state();
  const auto previous = detector.previousHandler.load();
  if (std::exchange(handling, true)) {
    if (previous) previous(exception);
    std::abort();
  }
  if (detector.handlerInstalled) {
    try {
      const auto record = makeRecord(exception, platform::Clock::wallNow());
      for (const auto& delegate : liveDelegates(detector)) {
        try {
          delegate->save(record);
        } catch (...) {
          // One failing delegate leaves the others their record.
        }
      }
    } catch (...) {
      // No record could be built: the previous handler still runs.
    }
  }
  handling = false;
  if (previous) previous(exception);
}

}  // namespace orvu
