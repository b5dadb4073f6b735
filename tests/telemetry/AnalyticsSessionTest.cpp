// The analytics service's copy of a session takes the client's updates in
// whatever order they arrive: uploads travel independently.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/AnalyticsSession.hpp"

namespace {

using Json = nlohmann::json;
using testsupport::AnalyticsSession;

Json op(const char* kind, const std::string& path, Json value) {
  return Json{{"op", kind}, {"path", path}, {"value", std::move(value)}};
}

Json event(const char* name, std::int64_t time) {
  return op("add", "/events/-", Json{{"name", name}, {"time", time}});
}

Json beat(std::int64_t time) {
  return op("add", "/beats/-", Json{{"t", time}});
}

const Json kDocument = {{"session", "0123456789abcdef0123456789abcdef"},
                        {"coverage", {{"coveredArray", {0, 0}}, {"length", 20}}}};

// Three updates as the client makes them, 10 s apart: the second replaces a
// key the first added, and a block the first replaced.
const std::vector<Json> kUpdates = {
    {event("load", 1000), event("play", 5000), beat(10'000), op("add", "/licenseLoadDuration", 12),
     op("replace", "/coverage/coveredArray/0", 5), op("replace", "/perf/joinTime", 0)},
    {event("pause", 15'000), beat(20'000), op("replace", "/licenseLoadDuration", 13),
     op("replace", "/coverage/coveredArray/0", 10)},
    {event("play", 25'000), event("ended", 29'000), beat(30'000),
     op("replace", "/coverage/coveredArray/1", 3), op("replace", "/perf/rebufferCount", 1)},
};

// Whatever order the updates arrive in, the document is theirs applied in the
// order they were made, and nothing is refused.
TEST(AnalyticsSession, UpdatesApplyInTheOrderTheyWereMadeWhateverTheirArrival) {
  AnalyticsSession inOrder(kDocument);
  for (const auto& update : kUpdates) ASSERT_EQ(inOrder.add(update), std::vector<std::string>{});
  ASSERT_EQ(inOrder.unapplied(), std::vector<std::string>{});
  EXPECT_EQ(inOrder.document()["coverage"]["coveredArray"], Json({10, 3}));
  EXPECT_EQ(inOrder.document()["licenseLoadDuration"], 13);
  EXPECT_EQ(inOrder.document()["events"].back()["name"], "ended");

  std::vector<std::size_t> arrival = {0, 1, 2};
  do {
    SCOPED_TRACE(::testing::PrintToString(arrival));
    AnalyticsSession session(kDocument);
    for (const auto index : arrival)
      EXPECT_EQ(session.add(kUpdates[index]), std::vector<std::string>{});
    EXPECT_EQ(session.unapplied(), std::vector<std::string>{});
    EXPECT_EQ(session.document(), inOrder.document())
        << Json::diff(session.document(), inOrder.document()).dump();
    EXPECT_EQ(session.updates(), kUpdates.size());
  } while (std::ranges::next_permutation(arrival).found);
}

// A fault of the client is found whatever order its updates arrive in, and
// said once: an event out of order when it arrives, an update that does not
// apply once the updates are in.
TEST(AnalyticsSession, FaultsAreFoundInEitherArrivalOrder) {
  struct Case {
    const char* name;
    Json later;         // made after kUpdates[0]
    const char* found;  // a part of the one violation
  };
  const std::vector<Case> cases = {
      {"an event earlier than the last of the update before",
       {event("pause", 4000), beat(20'000)},
       "event earlier than the one before"},
      {"a beat earlier than the events it follows: placed before them",
       {event("pause", 15'000), beat(2000)},
       "event earlier than the one before"},
      {"a replace of a member no update added",
       {beat(20'000), op("replace", "/rebuffer", 1)},
       "does not apply"},
      {"a block out of range",
       {beat(20'000), op("replace", "/coverage/coveredArray/2", 1)},
       "does not apply"},
  };
  for (const auto& c : cases) {
    for (const bool laterFirst : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (laterFirst ? ", arriving first" : ""));
      AnalyticsSession session(kDocument);
      std::vector<std::string> found;
      for (const auto& update :
           laterFirst ? std::vector{c.later, kUpdates[0]} : std::vector{kUpdates[0], c.later}) {
        for (auto& line : session.add(update)) found.push_back(std::move(line));
      }
      for (auto& line : session.unapplied()) found.push_back(std::move(line));
      ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
      EXPECT_NE(found[0].find(c.found), std::string::npos) << found[0];
    }
  }
}

}  // namespace
