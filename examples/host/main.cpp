// The example host: starts the loopback video service (nothing leaves the
// machine), makes assets the way this build can, and walks the library's main
// roads one after the other, printing what happens. Exits 0 only when every
// road ended as expected and the service found no protocol violation.
// Its home, a fresh folder in the temporary directory, is removed at exit
// unless it is started as "host --keep".
// "host --child <argument>" is another start of the host that a road runs.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/OrvuFramework.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Foundation/Home.hpp"
#include "examples/host/CrashReportRoad.hpp"
#include "examples/host/Host.hpp"
#include "examples/host/Roads.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/VideoService.hpp"

namespace {

// The run's home, removed at exit unless kept.
std::string home;

void removeHome() {
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

// A fresh home for the run, so every run starts like a first launch.
bool useFreshHome(bool keep) {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvu-demo-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  home = pattern;
  // Registered before the library sets to work, so it runs after whatever
  // the library does at exit.
  if (!keep) std::atexit(removeHome);
  setenv("ORVU_HOME", pattern.c_str(), 1);
  std::filesystem::create_directories(platform::Home::documents());
  std::cout << "home: " << pattern << (keep ? " (kept at exit)" : " (removed at exit)") << "\n";
  return true;
}

// Walks `road`; an exception that escapes it fails the road and no other.
bool walk(const host::Road& road, host::Host& host, testsupport::VideoService& service) {
  try {
    return road.walk(host, service);
  } catch (const std::exception& error) {
    host::Host::say(std::string("FAILED: the road threw: ") + error.what());
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return host::runChildRole(argv[2]);
  const bool keep = argc == 2 && std::string(argv[1]) == "--keep";
  if (argc > 1 && !keep) {
    std::cerr << "usage: host [--keep]\n";
    return 2;
  }
  std::cout << "OrvuFramework " << orvu::LibraryInfo::version() << " example host\n";
  std::cout << "Not available on this platform:\n";
  for (const auto& line : orvu::LibraryInfo::missingOnThisPlatform())
    std::cout << "  - " << line << "\n";

  if (!useFreshHome(keep)) {
    std::cerr << "cannot make a temporary home\n";
    return 1;
  }
  // Media time runs on a clock the host moves, so a film plays in moments.
  platform::Clock::useManual();
  testsupport::LoopbackServer::trustTestCA();
  testsupport::VideoService service;
  if (!service.start()) {
    std::cerr << "the loopback video service could not start\n";
    return 1;
  }
  std::cout << "video service: " << service.server().urlString() << "\n";
  if (!service.writeMetadataStore(platform::Home::documents().string())) {
    std::cerr << "cannot write the metadata store\n";
    return 1;
  }

  auto host = std::make_shared<host::Host>(service);
  host->attach();
  // Another start of the host is this program again, on the same home.
  const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
  host->setChildRunner([self](const std::string& argument) {
    return testsupport::waitForChildProcess(
        testsupport::startChildProcess({self, "--child", argument}, {}));
  });

  host::Host::traceLibraryLines();

  int failed = 0;
  auto all = host::roads();
  for (std::size_t i = 0; i < all.size(); ++i) {
    host::Host::print("\n[" + std::to_string(i + 1) + "/" + std::to_string(all.size()) + "] " +
                      all[i].name);
    bool ok = walk(all[i], *host, service);
    host->waitUntilServiceQuiet();
    host::Host::print(ok ? "  => passed" : "  => FAILED");
    if (!ok) ++failed;
  }
  orvu::LogOutput::setSink(nullptr);

  auto violations = service.violations();
  std::cout << "\nSummary: " << all.size() - failed << " of " << all.size()
            << " roads passed; protocol violations (licence and analytics): " << violations.size()
            << "; crash logs received: " << service.crashLogs().size() << "\n";
  for (const auto& v : violations) std::cout << "  violation: " << v << "\n";
  return failed == 0 && violations.empty() ? 0 : 1;
}
