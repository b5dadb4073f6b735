#include "Platform/Foundation/CallStack.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

struct Frame {
  std::string module;  // base name only: a full path can hold the user's home
  std::string symbol;
  std::uintptr_t symbolAddress = 0;
  std::uintptr_t moduleBase = 0;
};

std::string demangled(const char* name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string result = status == 0 && text ? text : name;
  std::free(text);
  return result;
}

Frame describe(void* returnAddress) {
  Frame frame;
  // The return address may lie past the end of a call to a function that
  // does not return (a throw): look up the call itself.
  auto* lookup = static_cast<char*>(returnAddress) - 1;
  Dl_info info{};
  if (::dladdr(lookup, &info) == 0) return frame;
  if (info.dli_fname) {
    std::string_view path = info.dli_fname;
    auto slash = path.rfind('/');
    frame.module = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  }
  frame.moduleBase = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  if (info.dli_sname) {
    frame.symbol = demangled(info.dli_sname);
    frame.symbolAddress = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
  }
  return frame;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Where a throw becomes a terminate: the runtime's entry points (a
// sanitizer's interceptor carries the name inside its own).
bool onTerminatePath(const Frame& frame) {
  for (std::string_view name :
       {"__cxa_throw", "__cxa_rethrow", "__cxa_call_terminate", "std::terminate",
        "__cxxabiv1::__terminate", "std::rethrow_exception", "_Unwind_"}) {
    if (frame.symbol.find(name) != std::string::npos) return true;
  }
  return false;
}

// The stand-ins' own module, the runtime's, the C library's (backtrace) and
// a sanitizer's.
bool inTerminateMachinery(const Frame& frame, const std::string& ownModule) {
  if (frame.module == ownModule) return true;
  for (std::string_view runtime :
       {"libstdc++", "libgcc_s", "libc.so", "libasan", "libubsan", "libtsan", "liblsan"}) {
    if (startsWith(frame.module, runtime)) return true;
  }
  return false;
}

}  // namespace

std::string CallStack::frameText(std::size_t index, void* returnAddress) {
  const auto frame = describe(returnAddress);
  const auto address = reinterpret_cast<std::uintptr_t>(returnAddress);
  const char* module = frame.module.empty() ? "???" : frame.module.c_str();
  const char* symbol = frame.symbol.empty() ? "???" : frame.symbol.c_str();
  const auto offset = frame.symbol.empty() ? 0 : address - frame.symbolAddress;
  const auto inModule = frame.moduleBase ? address - frame.moduleBase : 0;
  std::string text(frame.module.size() * 2 + frame.symbol.size() + 96, '\0');
  int written = std::snprintf(text.data(), text.size(),
                              "%zu %s 0x%016" PRIxPTR " %s + %" PRIuPTR " [%s+0x%" PRIxPTR "]",
                              index, module, address, symbol, offset, module, inModule);
  text.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return text;
}

std::vector<std::string> CallStack::symbolsFromThrowSite() {
  std::array<void*, 256> addresses{};
  const int count = ::backtrace(addresses.data(), static_cast<int>(addresses.size()));
  // This function's own module, to know the frames of the handler itself.
  const auto own = describe(reinterpret_cast<char*>(&CallStack::symbolsFromThrowSite) + 1).module;
  std::size_t first = 0;
  std::size_t ownFrames = 0;
  for (int i = 0; i < count; ++i) {
    const auto frame = describe(addresses[i]);
    if (!inTerminateMachinery(frame, own)) break;
    if (onTerminatePath(frame)) first = static_cast<std::size_t>(i) + 1;
    if (frame.module == own && ownFrames == static_cast<std::size_t>(i)) ++ownFrames;
  }
  // Without the runtime's names, at least this module's frames stay out.
  if (first == 0) first = ownFrames;
  std::vector<std::string> symbols;
  for (std::size_t i = first; i < static_cast<std::size_t>(count); ++i) {
    symbols.push_back(frameText(i - first, addresses[i]));
  }
  return symbols;
}

}  // namespace platform
