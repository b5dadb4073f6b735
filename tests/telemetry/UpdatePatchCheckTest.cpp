/*
 * Tests the test service's own check of update patches, on which other tests rely to notice a
 * malformed update. A table pairs each patch with a part of the message it must cause, and one
 * loop runs the check on every row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/AnalyticsCheck.hpp"

namespace {

using Json = nlohmann::json;

// The service's check of an update: each case breaks one rule (or none).
TEST(UpdatePatchCheck, EachRuleIsReported) {
  // A valid beat with all eleven keys; the two copies below each spoil one thing, so that no
  // second rule is broken.
  const Json beat = {{"t", 1},      {"pt", 0},     {"st", 1},      {"tp", 0},  {"tc", 0}, {"vo", 1},
                     {"ib", false}, {"is", false}, {"qp", "auto"}, {"qb", -1}, {"cc", ""}};
  Json beatWithout = beat;
  beatWithout.erase("cc");
  Json beatWrongKind = beat;
  // The number stays a number, but is no longer an integer.
  beatWrongKind["vo"] = 0.5;
  const auto op = [](const char* kind, const std::string& path, Json value) {
    return Json{{"op", kind}, {"path", path}, {"value", std::move(value)}};
  };
  const Json event = {{"name", "play"}, {"time", 5}};
  struct Case {
    const char* name;
    Json patch;
    const char* found;  // a part of the one violation, or none
  };
  // The first row shows the order the check accepts: events, beats, single fields, coverage
  // blocks, metrics. It also sends joinTime twice without a violation, while meanSeekTime twice is
  // reported in the last row, so the rule against repeats does not cover every metric.
  const std::vector<Case> cases = {
      {"every group in order",
       {op("add", "/events/-", event), op("add", "/beats/-", beat), op("add", "/error", 1),
        op("replace", "/coverage/coveredArray/0", 3), op("replace", "/perf/joinTime", 2),
        op("replace", "/perf/joinTime", 3)},
       nullptr},
      {"a fourth member",
       {Json{{"op", "add"}, {"path", "/error"}, {"value", 1}, {"from", "/x"}}},
       "exactly op, path and value"},
      {"remove", {op("remove", "/error", 1)}, "neither add nor replace"},
      {"unknown path", {op("add", "/perf/unknown", 1)}, "unknown path"},
      {"block index not a number", {op("replace", "/coverage/coveredArray/-", 1)}, "unknown path"},
      {"beats before events",
       {op("add", "/beats/-", beat), op("add", "/events/-", event)},
       "out of order"},
      {"metrics before coverage",
       {op("replace", "/perf/rebufferCount", 1), op("replace", "/coverage/coveredArray/0", 1)},
       "out of order"},
      {"unknown event",
       {op("add", "/events/-", Json{{"name", "jump"}, {"time", 5}})},
       "unknown name"},
      {"event time not an integer",
       {op("add", "/events/-", Json{{"name", "play"}, {"time", 1.5}})},
       "integer time"},
      {"event earlier than the last",
       {op("add", "/events/-", event),
        op("add", "/events/-", Json{{"name", "pause"}, {"time", 4}})},
       "earlier"},
      {"beat without a key", {op("add", "/beats/-", beatWithout)}, "eleven keys"},
      {"beat with a key of another kind", {op("add", "/beats/-", beatWrongKind)}, "eleven keys"},
      {"block twice",
       {op("replace", "/coverage/coveredArray/1", 1), op("replace", "/coverage/coveredArray/1", 2)},
       "coverage block twice"},
      {"metric twice",
       {op("replace", "/perf/meanSeekTime", 1), op("replace", "/perf/meanSeekTime", 2)},
       "metric twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = testsupport::checkUpdatePatch(c.patch);
    if (!c.found) {
      EXPECT_EQ(found, std::vector<std::string>{});
      continue;
    }
    // Exactly one violation is allowed, so a new row must be valid in all respects but the one it
    // tests. The assertion also guards the access to found[0] below.
    ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
    EXPECT_NE(found[0].find(c.found), std::string::npos) << found[0];
  }
}

}  // namespace
