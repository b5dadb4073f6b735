// A host built against an installed OrvuFramework: the umbrella header
// compiles on its own and a few public calls link and answer.
#include <cstdio>
#include <string>

#include "OrvuFramework/OrvuFramework.hpp"

namespace {

int failures = 0;

void expect(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "consumer: %s\n", what);
    ++failures;
  }
}

}  // namespace

int main() {
  expect(orvu::LibraryInfo::version() == ORVU_EXPECTED_VERSION,
         "the library's version differs from the package's");
  expect(orvu::LibraryInfo::sdkHeader() == std::string("OrvuFramework/") + ORVU_EXPECTED_VERSION,
         "unexpected sdk header");

  orvu::Lumeno::setLogLevel(orvu::Lumeno::LogLevel::error);
  expect(orvu::Lumeno::logLevel() == orvu::Lumeno::LogLevel::error, "log level not kept");

  // Crosses into the stand-ins' library.
  const orvu::OrvuError error("consumer", 7);
  expect(error.asPlatformError().localizedDescription == "consumer",
         "platform error lost the message");

  std::printf("OrvuFramework %s: %s\n", orvu::LibraryInfo::version().c_str(),
              failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}
