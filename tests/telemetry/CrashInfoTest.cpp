/*
 * Checks the JSON form of crash records in both directions, with sampleRecord() as the valid
 * starting point from which each table case changes one thing. Writing leaves absent optionals
 * out. Reading is strict about required members, types and the crash type's range, but accepts
 * missing or null optionals and unknown members. Reading a list applies the same rules to each
 * record and gives either the whole list or nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "OrvuFramework/Telemetry/CrashInfo.hpp"

namespace {

using orvu::CrashAppInfo;
using orvu::CrashInfo;
using Json = nlohmann::json;

// Fills all fourteen members of the block, the number the writing test expects to find under
// "appInfo".
CrashAppInfo sampleAppInfo() {
  CrashAppInfo info;
  info.displayName = "Name not available";
  info.clientAppVersion = "0.0.0";
  info.version = "0.0.0";
  info.bundleVersion = "";
  info.model = "x86_64";
  info.deviceName = "host";
  info.sysName = "Linux";
  info.sysVersion = "6.1";
  info.batteryLevel = -100;
  info.lowPowerMode = false;
  info.sdkVersion = "2.9.4";
  info.deviceId = "";
  info.brand = "Apple";
  info.manufacturer = "Apple";
  return info;
}

// The upload time is left unset, as for a record not yet sent. The local time names the same
// instant as sysTime: 05:06:07.089 UTC plus 5:30 is 10:36:07.089.
CrashInfo sampleRecord() {
  CrashInfo record;
  record.type = CrashInfo::CrashType::exception;
  record.isMainThread = true;
  record.deviceType = "mobile-iOS";
  record.name = "std::runtime_error";
  record.reason = "boom";
  record.appInfo = sampleAppInfo();
  record.callStack = "A\rB\rC";
  record.sysTime = "2025-03-04T05:06:07.089Z";
  record.crashTime = "1741064767.089";
  record.localTime = "2025-03-04T10:36:07.089+05:30";
  record.frameworkLaunchTime = "1741064700.512";
  return record;
}

TEST(CrashInfoWriting, AbsentOptionalsAreLeftOutAndTheBlockIsAlwaysWhole) {
  struct Case {
    const char* what;
    std::function<void(CrashInfo&)> change;
    const char* absent;
  };
  const Case cases[] = {
      {"no reason", [](CrashInfo& r) { r.reason.reset(); }, "reason"},
      {"not uploaded yet", [](CrashInfo&) {}, "upload_time"},
      {"no type", [](CrashInfo& r) { r.type.reset(); }, "crashType"},
      {"no name", [](CrashInfo& r) { r.name.reset(); }, "name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto record = sampleRecord();
    c.change(record);
    const auto json = record.toJson();
    EXPECT_FALSE(json.contains(c.absent));
    // An absent value is shown by a missing key, never by null, even though the reader would take
    // null for an optional.
    for (const auto& [key, value] : json.items()) EXPECT_FALSE(value.is_null()) << key;
    EXPECT_EQ(json["isMainThread"], true);
    // The sample leaves this flag alone, and it is still written: a false boolean is a value, not
    // an absent one.
    EXPECT_EQ(json["is_debug"], false);
    EXPECT_EQ(json["appInfo"].size(), 14u);
  }
  const auto json = sampleRecord().toJson();
  // The type is written as its number, 2 for an exception.
  EXPECT_EQ(json["crashType"], 2);
  EXPECT_EQ(json["stack_trace"], "A\rB\rC");
  EXPECT_EQ(json["appInfo"]["batteryLevel"], -100.0);
  EXPECT_EQ(json["appInfo"]["bundleVersion"], "");
  EXPECT_EQ(json["appInfo"]["lowPowerMode"], false);
}

// Null counts as absent only for optional members; in a required one such as is_debug or appInfo
// it makes the record unreadable. Of the crash types tried, 1 and 2 are read while 0 and 3 are
// refused, and so is the text "2". A battery level of 1e300 is a valid JSON number but exceeds the
// largest float, about 3.4e38, so it is refused too.
TEST(CrashInfoReading, RequiredMembersTypesAndTheCrashType) {
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    bool readable;
  };
  const Case cases[] = {
      {"as written", [](Json&) {}, true},
      {"crash type 1", [](Json& j) { j["crashType"] = 1; }, true},
      {"crash type 3", [](Json& j) { j["crashType"] = 3; }, false},
      {"crash type 0", [](Json& j) { j["crashType"] = 0; }, false},
      {"crash type as text", [](Json& j) { j["crashType"] = "2"; }, false},
      {"no appInfo", [](Json& j) { j.erase("appInfo"); }, false},
      {"appInfo null", [](Json& j) { j["appInfo"] = nullptr; }, false},
      {"appInfo without a member", [](Json& j) { j["appInfo"].erase("manufacturer"); }, false},
      {"battery as text", [](Json& j) { j["appInfo"]["batteryLevel"] = "-100"; }, false},
      {"battery beyond a float", [](Json& j) { j["appInfo"]["batteryLevel"] = 1e300; }, false},
      {"no isMainThread", [](Json& j) { j.erase("isMainThread"); }, false},
      {"null is_debug", [](Json& j) { j["is_debug"] = nullptr; }, false},
      {"name as a number", [](Json& j) { j["name"] = 7; }, false},
      {"no name", [](Json& j) { j.erase("name"); }, true},
      {"null optionals", [](Json& j) { j["reason"] = j["crashType"] = j["upload_time"] = nullptr; },
       true},
      {"an unknown member",
       [](Json& j) {
         j["extra"] = {{"x", 1}};
       },
       true},
      {"not an object", [](Json& j) { j = Json::array(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto json = sampleRecord().toJson();
    c.change(json);
    EXPECT_EQ(CrashInfo::fromJson(json).has_value(), c.readable);
    // One unreadable record makes the whole stored list unreadable.
    auto list = Json::array({sampleRecord().toJson(), json});
    // The first record in the list is good, so a refusal can only come from the second, and the
    // good one is not returned on its own.
    EXPECT_EQ(CrashInfo::listFromJson(list).has_value(), c.readable);
  }
}

TEST(CrashInfoReading, ReadsBackWhatWasWrittenAndAbsentStaysAbsent) {
  auto full = sampleRecord();
  // The sample has no upload time, so it is set here to send every optional through the round
  // trip; `bare` covers the opposite case.
  full.uploadTime = "2025-03-04T05:07:00.000Z";
  auto bare = sampleRecord();
  bare.type.reset();
  bare.reason.reset();
  bare.name.reset();
  for (const auto& record : {full, bare}) {
    // Goes through text rather than comparing Json objects, so escaping, as of the carriage
    // returns in the stack, is covered as well.
    auto back = CrashInfo::fromJson(Json::parse(record.toJson().dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, record);
  }
  auto json = sampleRecord().toJson();
  // One optional is null and the other missing; both must read as an empty optional.
  json["reason"] = nullptr;
  json.erase("name");
  auto read = CrashInfo::fromJson(json);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->reason);
  EXPECT_FALSE(read->name);
  // An empty array is a readable list of no records, whereas an object is no list at all and gives
  // an empty optional, so callers can tell the two apart.
  EXPECT_EQ(CrashInfo::listFromJson(Json::array())->size(), 0u);
  EXPECT_FALSE(CrashInfo::listFromJson(Json::object()));
}

}  // namespace
