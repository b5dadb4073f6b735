#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/LoopbackServer.hpp"

namespace testsupport {

// What the analytics service demands of every request: the method, the
// "Content-Type" and "Accept" fields once each and equal to
// "application/json", a "Content-Length" that is the body's, a body of strict
// JSON whose top level is an object or (`array`) a list. Each break adds one
// readable line to `violations`; the parsed body is returned when it parses.
std::optional<nlohmann::json> checkAnalyticsEnvelope(const LoopbackRequest& request,
                                                     std::string_view method, bool array,
                                                     std::vector<std::string>& violations);

// Every way a session document breaks its form: a key missing or of the
// wrong JSON kind, an unknown key, ids that are not 32 lower-case hex
// digits, credentials that do not match "authType", coverage blocks that do
// not fit the media's duration (20 s each, for at most a week).
std::vector<std::string> checkSessionDocument(const nlohmann::json& document);

// Every way an API-usage log breaks its form: "sdk_version", "os",
// "device_type" and "fns" required, "device_id" (a UUID text) and
// "package_name" optional, nothing else; each count a whole number above 0.
std::vector<std::string> checkUsageLog(const nlohmann::json& document);

// Every way an uploaded crash log breaks its form: not a non-empty list of
// records, a record member missing, unknown or of the wrong kind (the
// fourteen members of "appInfo" included), a "crashType" other than 1 or 2,
// frames separated by a line feed, an "upload_time" that is not a UTC time
// with milliseconds.
std::vector<std::string> checkCrashLog(const nlohmann::json& list);

// The six metric names an update may replace under "/perf/".
// The 26 event names the service knows, in the order of their codes.
const std::vector<std::string>& analyticsEventNames();
const std::set<std::string>& analyticsMetricNames();

// Every way an update breaks its form on its own: an operation with other
// members than "op", "path" and "value", an operation other than "add" or
// "replace", an unknown path, the groups out of order (events, beats, document
// keys, coverage, "/perf/"), an event name outside the 26 or an event earlier
// than the one before it, a beat without its eleven keys of their kinds, a
// coverage block or a metric (but the join time) twice. Its order among the
// session's other updates is AnalyticsSession's to check.
std::vector<std::string> checkUpdatePatch(const nlohmann::json& patch);

// Whether `text` is 32 lower-case hexadecimal digits.
bool isSessionIdText(std::string_view text);

}  // namespace testsupport
