// A broken segment of a catalogue video, as the host meets it through the
// library: the library asks for a 10 s forward buffer, so the middle segment
// (6 s to 12 s) is loaded before the item can be ready.

#include <gtest/gtest.h>

#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "Platform/AVFoundation/AVError.hpp"
#include "Platform/Foundation/URLErrors.hpp"
#include "tests/e2e/RoadTest.hpp"

namespace {

using e2e::RoadTest;
using host::Host;
using testsupport::VideoService;
using Fault = VideoService::SegmentFault;
using Form = testsupport::LicenceProtocolExpectation::CredentialForm;

struct Case {
  const char* name;
  const char* video;
  Fault fault;
  long code;  // of the player's error under the host's
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// One process per case: the library's shared instances start fresh.
class BrokenSegment : public RoadTest, public testing::WithParamInterface<Case> {};

TEST_P(BrokenSegment, MiddleSegmentReachesTheHostOnce) {
  const Case& c = GetParam();
  orvu::AssetResourceLoaderDelegate::setKeyUrlMarkerHost(VideoService::kKeyUrlMarkerHost);
  service.breakSegment(c.video, 1, c.fault);
  service.expectCredentials({Form::token, "token-broken", std::nullopt});
  auto asset = host->makeAsset(c.video);
  ASSERT_TRUE(asset);
  asset->playOnline(orvu::Token{"token-broken"});
  // Each fallback licence server is tried 5 s after the last failure.
  for (int retry = 0; retry < 3 && host->errors().empty(); ++retry) {
    Host::waitFor([&] { return !host->errors().empty() || asset->retryAttempt() > retry; });
    Host::play(5);
  }
  ASSERT_TRUE(Host::waitFor([&] { return !host->errors().empty(); }));
  Host::play(10);
  auto errors = host->errors();
  ASSERT_EQ(errors.size(), 1u);
  ASSERT_TRUE(errors[0].underlyingError);
  EXPECT_EQ(errors[0].underlyingError->code, c.code);
  EXPECT_EQ(host->readyCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BrokenSegment,
                         testing::Values(Case{"FpsMissing", VideoService::kFpsVideo, Fault::missing,
                                              platform::AVErrorUnknown},
                                         Case{"FpsCut", VideoService::kFpsVideo, Fault::cut,
                                              platform::NSURLErrorNetworkConnectionLost},
                                         Case{"CbcsiMissing", VideoService::kCbcsiVideo,
                                              Fault::missing, platform::AVErrorUnknown},
                                         Case{"CbcsiTruncated", VideoService::kCbcsiVideo,
                                              Fault::truncated, platform::AVErrorDecodeFailed},
                                         Case{"CbcsiCorrupted", VideoService::kCbcsiVideo,
                                              Fault::corrupted, platform::AVErrorDecodeFailed}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
