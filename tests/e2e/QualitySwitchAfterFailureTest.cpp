// A quality switch the host asks for after its playback failed is heard: the
// switch's reload is a playback of its own, so its quality change, or its
// own failure, reaches the playback delegate.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/RoadTest.hpp"

namespace {

using Form = testsupport::LicenceProtocolExpectation::CredentialForm;
using testsupport::VideoService;

constexpr const char* kSwitchToken = "token-switch-after-failure";

class QualitySwitchAfterFailureTest : public e2e::RoadTest {
 protected:
  std::vector<std::int64_t> errorCodes() const {
    std::vector<std::int64_t> codes;
    for (const auto& error : host->errors()) codes.push_back(error.code);
    return codes;
  }
};

TEST_F(QualitySwitchAfterFailureTest, TheSwitchIsHeard) {
  auto asset = host->makeAsset(VideoService::kFpsVideo);
  ASSERT_TRUE(asset);
  service.expectCredentials({Form::token, kSwitchToken, std::nullopt});
  // A refusal no fallback server is asked about.
  service.failLicences(VideoService::kLicencePaths[0], 1, 403, 2003);
  asset->playOnline(orvu::Token{kSwitchToken});
  ASSERT_TRUE(host::Host::waitFor([&] { return !host->errors().empty(); }))
      << "the refusal was not heard";
  ASSERT_EQ(errorCodes(), std::vector<std::int64_t>{2003});

  auto qualities = asset->getVideoQualities();
  ASSERT_EQ(qualities.size(), 2U);
  const int changesBefore = host->qualityChanges();
  asset->enableManualAdaptation(qualities[1]);
  EXPECT_TRUE(host::Host::waitFor([&] { return host->qualityChanges() > changesBefore; }))
      << "the switch was never heard";
  EXPECT_EQ(errorCodes(), std::vector<std::int64_t>{2003});

  // A switch whose own licence is refused is heard as that failure.
  service.failLicences(VideoService::kLicencePaths[0], 1, 403, 2003);
  asset->enableAutoAdaptation();
  EXPECT_TRUE(host::Host::waitFor([&] { return host->errors().size() == 2; }))
      << "the second switch's refusal was never heard";
  EXPECT_EQ(errorCodes(), (std::vector<std::int64_t>{2003, 2003}));
  EXPECT_TRUE(everyKeyRequestAnswered());
}

}  // namespace
