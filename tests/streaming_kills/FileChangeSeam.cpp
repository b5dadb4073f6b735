#include "tests/streaming_kills/FileChangeSeam.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <string>

namespace killseam {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> armed{false};
std::atomic<int> seen{0};
std::mutex mutex;  // guards the settings below
int target = 0;
At action = At::kill;
int failure = 0;
std::vector<fs::path> folders;

// The path a call names, made absolute against its folder descriptor, with
// the links of its folder resolved (the name itself may be a link).
fs::path absolute(int folder, const char* path) {
  if (!path) return {};
  fs::path named(path);
  if (!named.is_absolute()) {
    std::string base;
    if (folder == AT_FDCWD) {
      char cwd[PATH_MAX];
      if (::getcwd(cwd, sizeof cwd)) base = cwd;
    } else {
      char target[PATH_MAX];
      auto link = "/proc/self/fd/" + std::to_string(folder);
      auto length = ::readlink(link.c_str(), target, sizeof target - 1);
      if (length > 0) base.assign(target, static_cast<std::size_t>(length));
    }
    named = fs::path(base) / named;
  }
  named = named.lexically_normal();
  std::error_code ignored;
  auto parent = fs::weakly_canonical(named.parent_path(), ignored);
  return parent.empty() ? named : parent / named.filename();
}

bool isUnder(const fs::path& path, const fs::path& folder) {
  auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// A path a call names: its folder descriptor and the name as given.
struct Named {
  int folder;
  const char* path;
};

// Whether the call may go on; false with errno set when it must fail.
// Disarmed, it looks at nothing.
bool pass(std::initializer_list<Named> names) {
  if (!armed.load(std::memory_order_acquire)) return true;
  std::unique_lock lock(mutex);
  bool watched = false;
  for (const auto& name : names) {
    auto path = absolute(name.folder, name.path);
    for (const auto& folder : folders) watched = watched || isUnder(path, folder);
  }
  if (!watched || ++seen != target) return true;
  if (action == At::kill) {
    ::kill(::getpid(), SIGKILL);
    for (;;) ::pause();  // the signal ends the process before this call goes on
  }
  errno = failure;
  return false;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

void arm(int n, At what, std::vector<fs::path> watched, int error) {
  std::lock_guard lock(mutex);
  seen = 0;
  target = n;
  action = what;
  failure = error;
  folders.clear();
  // As the calls name them: through /proc and getcwd, links resolved.
  for (const auto& folder : watched) {
    std::error_code ignored;
    auto real = fs::weakly_canonical(folder, ignored);
    folders.push_back(real.empty() ? folder.lexically_normal() : real);
  }
  armed.store(true, std::memory_order_release);
}

void disarm() {
  armed.store(false, std::memory_order_release);
}

int counted() {
  return seen.load();
}

}  // namespace killseam

// The interposed calls: this executable exports its symbols, so they stand
// in for the C library's in every library of the process.
extern "C" {

int unlink(const char* path) noexcept {
  static auto real = killseam::next<int (*)(const char*)>("unlink");
  if (!killseam::pass({{AT_FDCWD, path}})) return -1;
  return real(path);
}

int unlinkat(int folder, const char* path, int flags) noexcept {
  static auto real = killseam::next<int (*)(int, const char*, int)>("unlinkat");
  if (!killseam::pass({{folder, path}})) return -1;
  return real(folder, path, flags);
}

int rmdir(const char* path) noexcept {
  static auto real = killseam::next<int (*)(const char*)>("rmdir");
  if (!killseam::pass({{AT_FDCWD, path}})) return -1;
  return real(path);
}

int remove(const char* path) noexcept {
  static auto real = killseam::next<int (*)(const char*)>("remove");
  if (!killseam::pass({{AT_FDCWD, path}})) return -1;
  return real(path);
}

int rename(const char* from, const char* to) noexcept {
  static auto real = killseam::next<int (*)(const char*, const char*)>("rename");
  if (!killseam::pass({{AT_FDCWD, from}, {AT_FDCWD, to}})) return -1;
  return real(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
  static auto real = killseam::next<int (*)(int, const char*, int, const char*)>("renameat");
  if (!killseam::pass({{fromFolder, from}, {toFolder, to}})) return -1;
  return real(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
              unsigned int flags) noexcept {
  static auto real =
      killseam::next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  if (!killseam::pass({{fromFolder, from}, {toFolder, to}})) return -1;
  return real(fromFolder, from, toFolder, to, flags);
}

}  // extern "C"
