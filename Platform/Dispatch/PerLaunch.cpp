/*
 * Numbers the launches and tells each thread which one it works in: the launch set by a Scope if
 * there is one, otherwise the latest.
 */
#include "Platform/Dispatch/PerLaunch.hpp"

#include <atomic>
#include <vector>

namespace platform {
namespace {

std::atomic<std::uint64_t> latest{0};
thread_local std::optional<std::uint64_t> tlsLaunch;

struct Clearers {
  std::mutex mutex;
  std::vector<std::function<void()>> list;
};

Clearers& clearers() {
  static auto* instance = new Clearers;  // read by relaunches until exit
  return *instance;
}

}  // namespace

std::uint64_t Launch::current() {
  return tlsLaunch ? *tlsLaunch : latest.load();
}

void Launch::relaunchForTesting() {
  // Comes first, so that a thread with no bound launch already runs the callbacks in the new one.
  latest.fetch_add(1);
  std::vector<std::function<void()>> list;
  {
    auto& all = clearers();
    std::lock_guard lock(all.mutex);
    // The callbacks run from a copy, with the mutex released, so one of them may call
    // atRelaunch().
    list = all.list;
  }
  for (const auto& clear : list) clear();
}

void Launch::atRelaunch(std::function<void()> clear) {
  auto& all = clearers();
  std::lock_guard lock(all.mutex);
  all.list.push_back(std::move(clear));
}

Launch::Scope::Scope(std::uint64_t launch) : previous_(tlsLaunch) {
  tlsLaunch = launch;
}

Launch::Scope::~Scope() {
  tlsLaunch = previous_;
}

}  // namespace platform
