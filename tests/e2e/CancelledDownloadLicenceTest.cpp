// A download started with a wrong token and cancelled while its certificate
// answer is still on its way, then started again with the right one: the
// cancelled attempt asks the licence service for nothing once the cancel has
// returned, and the new start's one licence request carries its own token.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/DownloadHostTest.hpp"

namespace {

using testsupport::pumpMainUntil;

constexpr const char* kWrongToken = "token-wrong";

// When the new start comes.
enum class NewStart {
  atOnce,                   // right after the cancel, before the certificate answers
  afterTheCertificateCame,  // once the first attempt's certificate was answered
};

struct CancelledDownloadCase {
  const char* name;
  NewStart start;
};

void PrintTo(const CancelledDownloadCase& c, std::ostream* out) {
  *out << c.name;
}

class CancelledDownloadLicenceTest : public e2e::DownloadHostTest,
                                     public testing::WithParamInterface<CancelledDownloadCase> {
 protected:
  bool certificateAnswered() const {
    auto requests = service.server().requests("/cert");
    return !requests.empty() && requests.front().answeredAt.has_value();
  }
};

TEST_P(CancelledDownloadLicenceTest, OnlyTheNewStartAsksForTheLicenceWithItsOwnToken) {
  const auto& c = GetParam();
  service.holdNextCertificate();
  asset->startDownload(orvu::Token{kWrongToken});
  if (c.start == NewStart::afterTheCertificateCame) {
    ASSERT_TRUE(pumpMainUntil([&] { return service.certificateHeld(); }));
  }
  asset->cancelDownload();
  if (c.start == NewStart::afterTheCertificateCame) {
    service.releaseCertificate();
    ASSERT_TRUE(pumpMainUntil([&] { return certificateAnswered(); }));
  }
  start();
  // The one held certificate answer: the first attempt's, or the new start's
  // when the first asked for none.
  if (c.start == NewStart::atOnce) {
    ASSERT_TRUE(pumpMainUntil([&] { return service.certificateHeld(); }));
    service.releaseCertificate();
  }
  expectEndedDownloaded();

  EXPECT_EQ(service.licenceTokens(VideoService::kLicencePaths[0]),
            std::vector<std::string>{kToken});
  EXPECT_EQ(failures, std::vector<std::int64_t>{});
  // The replaced attempt's request was answered with a cancellation.
  EXPECT_TRUE(everyKeyRequestAnswered());
}

INSTANTIATE_TEST_SUITE_P(, CancelledDownloadLicenceTest,
                         testing::ValuesIn(std::vector<CancelledDownloadCase>{
                             {"NewStartAtOnce", NewStart::atOnce},
                             {"NewStartAfterTheCertificateCame", NewStart::afterTheCertificateCame},
                         }),
                         [](const testing::TestParamInfo<CancelledDownloadCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
