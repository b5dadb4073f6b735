#pragma once

#include <optional>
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

// Whether `text` is 32 lower-case hexadecimal digits.
bool isSessionIdText(std::string_view text);

}  // namespace testsupport
