#include "Platform/Foundation/Exception.hpp"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <typeinfo>

#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/CallStack.hpp"

namespace platform {
namespace {
// The handler of the current launch.
std::atomic<UncaughtExceptionHandler>& installedHandler() {
  static auto* handler = new PerLaunch<std::atomic<UncaughtExceptionHandler>>;
  return handler->get();
}

// The runtime's terminate handler before ours.
std::atomic<std::terminate_handler> runtimeTerminate = nullptr;

std::string typeName(const std::type_info* type) {
  if (!type) return "unknown";
  int status = 0;
  char* text = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string name = status == 0 && text ? text : type->name();
  std::free(text);
  return name;
}

// An exception that escapes reaches the installed handler, then the process
// aborts. A terminate without an exception (or with no handler installed)
// goes the runtime's own way.
[[noreturn]] void onTerminate() {
  auto current = std::current_exception();
  auto handler = installedHandler().load();
  if (current && handler) {
    Exception exception;
    exception.callStackSymbols = CallStack::symbolsFromThrowSite();
    exception.name = typeName(abi::__cxa_current_exception_type());
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      exception.reason = error.what();
    } catch (...) {
    }
    handler(exception);
    std::abort();
  }
  if (auto runtime = runtimeTerminate.load()) runtime();
  std::abort();
}

void hookTerminate() {
  static std::once_flag once;
  std::call_once(once, [] { runtimeTerminate = std::set_terminate(&onTerminate); });
}
}  // namespace

UncaughtExceptionHandler getUncaughtExceptionHandler() {
  return installedHandler().load();
}

UncaughtExceptionHandler setUncaughtExceptionHandler(UncaughtExceptionHandler handler) {
  if (handler) hookTerminate();
  return installedHandler().exchange(handler);
}

void raiseUncaughtException(const Exception& exception) {
  if (auto handler = installedHandler().load()) handler(exception);
}

}  // namespace platform
