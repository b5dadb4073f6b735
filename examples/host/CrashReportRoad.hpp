#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "examples/host/Host.hpp"

namespace host {

// A first start of the host dies of an exception thrown by its playback
// delegate, which the library calls; the library keeps the crash, and the
// next start hands it to the video service's crash route. Both starts are
// other processes on the host's home, started through Host::runChild: the
// host's own process has its crash handler installed, so its entry points
// upload nothing. A second crash is then reported by a next start that
// switches analytics off, so that each of its entry points asks for an
// upload: the service still receives the record once.
bool crashReport(Host& host, testsupport::VideoService& service);

// The crash records in the library's store file, read from the disk (the
// suite this process opened does not see what other starts wrote); none
// when the file holds none.
std::optional<nlohmann::json> storedCrashLogs();

// What a start of the host run by a road does: "crash" dies as described,
// "next-start <service origin> <CA file>" calls one entry point of the
// library and waits until the stored crashes are accepted; "next-start-off"
// does the same after switching analytics off and calling four entry points. The process's
// exit status: 0 when it did what it should.
int runChildRole(const std::string& argument);

}  // namespace host
