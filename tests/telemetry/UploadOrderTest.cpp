// The client sends a session's document and updates independently, so they
// may reach the service in any order; the service takes them in any.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvuFramework/Telemetry/TallyoRequest.hpp"
#include "tests/telemetry/AnalyticsServiceTest.hpp"

namespace {

using analyticstest::Json;
using orvu::TallyoPlayerEvent;
using UploadOrderTest = analyticstest::AnalyticsServiceTest;

// A session's uploads as the client sent them, sent again to a second service
// in other orders, one arriving before the next leaves: each order leaves it
// the document the first service made, and no violation.
TEST_F(UploadOrderTest, AnyArrivalOrderLeavesTheSameDocument) {
  start();
  // The second update replaces a key that the first added.
  tracking->updateFields([](auto& f) { f.dataStore["licenseLoadDuration"] = 1; });
  tracking->trackEvent(TallyoPlayerEvent::play);
  play(0, 9.5);
  advance(10, 1);
  tracking->updateFields([](auto& f) { f.dataStore["licenseLoadDuration"] = 2; });
  tracking->trackEvent(TallyoPlayerEvent::pause);
  advance(10, 2);
  std::vector<testsupport::LoopbackRequest> sent = service.server().requests("/api/v2/");
  ASSERT_EQ(sent.size(), 1u);
  for (auto& update : service.server().requests("/api/v2/update/" + session))
    sent.push_back(std::move(update));
  ASSERT_EQ(sent.size(), 3u);
  const Json expected = document();
  ASSERT_EQ(expected.value("licenseLoadDuration", 0), 2);

  struct Case {
    const char* name;
    std::vector<std::size_t> order;  // 0 the document, then the updates
  };
  const std::vector<Case> cases = {
      {"the document last", {1, 2, 0}},
      {"the updates the other way round, then the document", {2, 1, 0}},
      {"the second update first", {2, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::VideoService other;
    ASSERT_TRUE(other.start());
    orvu::NetworkManager::setAnalyticsBaseAddress(other.server().origin());
    for (std::size_t i = 0; i < c.order.size(); ++i) {
      const auto& request = sent[c.order[i]];
      auto again = orvu::TallyoRequest::make(request.method, request.path, request.body);
      ASSERT_TRUE(again);
      orvu::TallyoRequest::send(std::move(*again));
      ASSERT_TRUE(
          testsupport::pumpMainUntil([&] { return other.server().journal().size() == i + 1; }));
    }
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return other.updatesApplied(session) == 2; }));
    EXPECT_EQ(other.violations(), std::vector<std::string>{});
    const auto document = other.patchedDocument(session).value_or(Json());
    EXPECT_EQ(document, expected) << Json::diff(document, expected).dump();
  }
}

}  // namespace
