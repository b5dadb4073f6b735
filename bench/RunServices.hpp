#pragma once

#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "tests/support/VideoService.hpp"

namespace bench {

// The loopback services that a benchmark keeps for its whole run, stopped
// (their connection threads joined) before `main` returns. An exit handler or
// a static's destructor would stop them too late: the HTTP library frees what
// its connection threads read requests with in exit handlers of its own,
// registered at a service's first request, a route's own function-local
// statics go the same way, and a connection thread's OpenSSL clean-up must
// not run after the process's. So a benchmark that keeps a service has a main
// of its own, runBenchmarks, instead of benchmark_main's.

struct RunServiceList {
  std::mutex mutex;
  std::vector<testsupport::VideoService*> services;
};

inline RunServiceList& runServiceList() {
  static auto* list = new RunServiceList;  // never destroyed: read up to main's return
  return *list;
}

// `service`, started, lives until the run ends.
inline void stopAtRunEnd(testsupport::VideoService& service) {
  auto& list = runServiceList();
  std::lock_guard lock(list.mutex);
  list.services.push_back(&service);
}

// Stops every service given to stopAtRunEnd; no route runs after it.
inline void stopRunServices() {
  auto& list = runServiceList();
  std::vector<testsupport::VideoService*> services;
  {
    std::lock_guard lock(list.mutex);
    services.swap(list.services);
  }
  for (auto* service : services) service->stop();
}

// benchmark_main's main, then stopRunServices().
inline int runBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  stopRunServices();
  return 0;
}

}  // namespace bench
