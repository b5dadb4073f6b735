/*
 * Runs testsupport::checkCrashLog over hand-built crash logs and compares the violations it
 * returns. One complete record serves as the base: a table entry alters a copy of it and names the
 * text that the single violation must contain, or null when the change is still allowed. Base and
 * copy travel in one list, so the check must also point at the right record. Logs of the wrong
 * overall shape are tried last.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OrvuFramework/Telemetry/CrashAppInfo.hpp"
#include "tests/support/AnalyticsCheck.hpp"

namespace {

using Json = nlohmann::json;

// The service's check of an uploaded crash log: each case breaks one rule
// (or none).
TEST(CrashLogCheck, EachRuleIsReported) {
  // The base must itself pass, or its violations would add to those of every case. Frames in
  // stack_trace are joined by a carriage return, and crashTimeStamp is the instant of crash_time
  // in epoch seconds, kept as text.
  const Json record = {{"crashType", 2},
                       {"isMainThread", false},
                       {"is_debug", false},
                       {"type", "mobile-iOS"},
                       {"name", "std::out_of_range"},
                       {"appInfo", orvu::CrashAppInfo::current().toJson()},
                       {"stack_trace", "0 a\r1 b"},
                       {"crash_time", "2025-03-04T05:06:07.089Z"},
                       {"crashTimeStamp", "1741064767.089"},
                       {"localTime", "2025-03-04T05:06:07.089Z"},
                       {"launchTimeStamp", "1741064700.5"},
                       {"upload_time", "2025-03-04T05:07:00.000Z"}};
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    // Matched as a substring, so the rest of the message may change freely.
    const char* found;  // a part of the one violation, or none
  };
  const std::vector<Case> cases = {
      {"as uploaded", [](Json&) {}, nullptr},
      {"no name and no type",
       [](Json& r) {
         // Both go in one case, which shows that a record lacking the two together is still
         // accepted.
         r.erase("name");
         r.erase("crashType");
       },
       nullptr},
      {"not uploaded", [](Json& r) { r.erase("upload_time"); }, "lacks /upload_time"},
      {"upload time in local time",
       [](Json& r) { r["upload_time"] = "2025-03-04T10:37:00.000+05:30"; }, "not a UTC time"},
      {"upload time without milliseconds",
       [](Json& r) { r["upload_time"] = "2025-03-04T05:07:00Z"; }, "not a UTC time"},
      {"crash type 3", [](Json& r) { r["crashType"] = 3; }, "neither 1 nor 2"},
      {"frames by line feed", [](Json& r) { r["stack_trace"] = "0 a\n1 b"; }, "line feed"},
      {"flag as text", [](Json& r) { r["is_debug"] = "false"; }, "/is_debug has the wrong kind"},
      {"app block incomplete", [](Json& r) { r["appInfo"].erase("deviceId"); },
       "lacks /appInfo/deviceId"},
      {"unknown member", [](Json& r) { r["stack"] = "0 a"; }, "unknown key /stack"},
      {"null optional", [](Json& r) { r["reason"] = nullptr; }, "/reason has the wrong kind"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json changed = record;
    c.change(changed);
    // The untouched record goes first, so the changed one has index 1 and the message must say
    // "crash record 1".
    const auto found = testsupport::checkCrashLog(Json::array({record, changed}));
    if (!c.found) {
      EXPECT_EQ(found, std::vector<std::string>{});
      continue;
    }
    // Stops the test on any other count, because the lines below read found[0].
    ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
    EXPECT_NE(found[0].find(c.found), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("crash record 1"), std::string::npos) << found[0];
  }
  // An empty list and a bare record are each reported as a fault of the whole log, with no record
  // index.
  EXPECT_EQ(testsupport::checkCrashLog(Json::array()),
            std::vector<std::string>{"crash log is empty"});
  EXPECT_EQ(testsupport::checkCrashLog(record),
            std::vector<std::string>{"crash log is not a list"});
}

}  // namespace
