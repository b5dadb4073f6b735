// The loopback video service in a process of its own, for a host program
// built outside the tree: writes the catalogue's stored metadata into the
// documents folder it is given, expects `token` on licence requests, prints
// its origin, the CA file a client must trust and the fps video's id, one a
// line, and serves until its standard input closes. Exits 1 when it saw a
// licence or analytics protocol violation or no licence request at all.
// Usage: consumer_video_service <documents folder> <token>
#include <iostream>
#include <string>

#include "tests/support/LoopbackServer.hpp"
#include "tests/support/VideoService.hpp"

int main(int argc, char** argv) {
  using testsupport::VideoService;
  if (argc != 3) {
    std::cerr << "usage: consumer_video_service <documents folder> <token>\n";
    return 2;
  }
  VideoService service;
  if (!service.start() || !service.writeMetadataStore(argv[1])) {
    std::cerr << "the video service could not start\n";
    return 1;
  }
  service.expectCredentials(
      {testsupport::LicenceProtocolExpectation::CredentialForm::token, argv[2], std::nullopt});
  std::cout << service.server().origin() << "\n"
            << testsupport::LoopbackServer::caFile() << "\n"
            << VideoService::kFpsVideo << std::endl;

  for (std::string line; std::getline(std::cin, line);) {
  }
  service.stop();
  const auto licences = service.licenceRequests(VideoService::kLicencePaths[0]);
  const auto violations = service.violations();
  for (const auto& violation : violations) std::cerr << "violation: " << violation << "\n";
  std::cerr << "licence requests: " << licences << "\n";
  return violations.empty() && licences > 0 ? 0 : 1;
}
