#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Models/Meta.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "tests/avfoundation/ReadyPlayer.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/VideoService.hpp"

namespace analyticstest {

using Json = nlohmann::json;
using orvu::OrvuAsset;
using orvu::TallyoTrackingManager;

inline platform::CMTime at(double seconds) {
  return platform::CMTimeMakeWithSeconds(seconds, 1000);
}

// The loopback analytics service applying every update to its copy of the
// session document, and a session on the manual clock whose player has an
// item.
class AnalyticsServiceTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    testsupport::LoopbackServer::trustTestCA();
    ASSERT_TRUE(service.start());
    orvu::NetworkManager::setAnalyticsBaseAddress(service.server().origin());
    asset = orvu::OrvuAssetBuilder::build("video-1", orvu::Meta_MetadataTable());
    asset->setDuration(60.0);
  }
  void TearDown() override {
    orvu::Lumeno::setEnableTallyo(true);
    tracking->resetSession();
    for (const auto& violation : service.violations()) ADD_FAILURE() << violation;
  }

  void start() {
    tracking->createSessionForAsset(asset, player, orvu::TallyoSourceType::streaming);
    session = tracking->fields().sessionId.value_or("");
    ASSERT_TRUE(
        testsupport::pumpMainUntil([&] { return service.sessionDocument(session).has_value(); }));
  }
  // Advances the clock by `seconds` and waits until `updates` updates in
  // all reached the service.
  void advance(double seconds, std::size_t updates) {
    clock.advance(seconds);
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return arrived() >= updates; }))
        << "after " << seconds << " s: " << arrived() << " updates";
  }
  // Advances by `seconds`, short of the next firing: nothing more arrives.
  void advanceQuietly(double seconds) {
    const auto before = arrived();
    clock.advance(seconds);
    testsupport::pumpMain();
    EXPECT_EQ(arrived(), before) << "an update within " << seconds << " s";
  }
  std::size_t arrived() const { return service.updatesApplied(session); }
  Json document() const { return service.patchedDocument(session).value_or(Json()); }
  // The update bodies as sent, oldest first.
  std::vector<Json> patches() const {
    std::vector<Json> all;
    for (const auto& request : service.server().requests("/api/v2/update/" + session))
      all.push_back(Json::parse(request.body));
    return all;
  }
  std::vector<std::string> eventNames() const {
    std::vector<std::string> names;
    const auto doc = document();
    for (const auto& event : doc["events"]) names.push_back(event["name"]);
    return names;
  }
  void play(double from, double to) {
    for (double t = from; t <= to + 1e-9; t += 0.5) tracking->updatePlaybackProgress(at(t));
  }
  // Fails with the difference when the document's `pointer` is not `expected`.
  void expectAt(const std::string& pointer, const Json& expected) const {
    const auto actual = document().value(Json::json_pointer(pointer), Json());
    EXPECT_EQ(actual, expected) << pointer << ": " << Json::diff(actual, expected).dump();
  }

  // A ready 10 s item on the manual clock.
  mediatest::ReadyPlayer ready;
  testsupport::ManualClock& clock = ready.clock;
  testsupport::VideoService service;
  std::shared_ptr<OrvuAsset> asset;
  std::shared_ptr<platform::AVPlayer> player = ready.player;
  std::shared_ptr<TallyoTrackingManager> tracking = TallyoTrackingManager::shared();
  std::string session;
};

}  // namespace analyticstest
