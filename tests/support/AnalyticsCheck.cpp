/*
 * Checks JSON that a player client sends to an analytics service and returns each break as a
 * readable line, so an empty list means the input passed. Session documents, usage logs and crash
 * records first go through one walker driven by tables of JSON pointers, then through checks on
 * how values relate. Checking mostly continues after a break so that one run reports several, and
 * later steps therefore guard against members that are absent or of another kind. Update patches
 * are walked operation by operation, carrying the furthest group, the latest event time and the
 * paths seen so far.
 */
#include "tests/support/AnalyticsCheck.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <span>

namespace testsupport {
namespace {

using Json = nlohmann::json;
using Violations = std::vector<std::string>;

// A JSON 5 satisfies both integer and number, while 5.0 satisfies only number, because the parser
// stores it as floating point.
enum class Kind { integer, number, text, boolean, object, array };

// One table row. Presence is judged from the root of the checked object, so a required member
// below an absent object is reported as lacking too. That is why the members of the optional
// "/toolkit" are themselves optional.
struct KeyRule {
  // Read as a JSON pointer by checkKeys and compared as plain text by checkUnknownKeys, so it
  // needs the leading slash and must not end in one.
  const char* pointer;
  Kind kind;
  bool required;
};

// Every key of the session document; an object's members not listed are unknown.
constexpr KeyRule kDocumentKeys[] = {
    {"/sessionInitTime", Kind::integer, true},
    {"/coverage", Kind::object, true},
    {"/coverage/coveredArray", Kind::array, true},
    {"/coverage/length", Kind::integer, true},
    {"/embedInfo", Kind::object, true},
    {"/embedInfo/playbackInfo", Kind::text, true},
    {"/embedInfo/sourceType", Kind::text, true},
    {"/embedInfo/theme", Kind::text, true},
    {"/embedInfo/otp", Kind::text, false},
    {"/embedInfo/token", Kind::text, false},
    {"/embedInfo/authType", Kind::text, false},
    {"/tech", Kind::text, true},
    {"/session", Kind::text, true},
    {"/sdkSessionId", Kind::text, true},
    {"/metaVersion", Kind::text, true},
    {"/platform", Kind::text, true},
    {"/languages", Kind::object, true},
    {"/languages/preferred", Kind::text, true},
    {"/languages/known", Kind::array, true},
    {"/watermarkCount", Kind::integer, false},
    {"/refUrl", Kind::text, false},
    {"/toolkit", Kind::object, false},
    {"/toolkit/name", Kind::text, false},
    {"/toolkit/version", Kind::text, false},
    {"/toolkit/versionMisMatch", Kind::boolean, false},
    {"/toolkit/versionCode", Kind::integer, false},
    {"/toolkit/versionCodeMisMatch", Kind::boolean, false},
    {"/viewer", Kind::text, false},
    {"/device", Kind::object, true},
    {"/device/ios", Kind::object, true},
    {"/device/ios/model", Kind::text, true},
    {"/device/ios/sysName", Kind::text, true},
    {"/device/ios/sysVersion", Kind::text, true},
    {"/device/ios/batteryLevel", Kind::number, true},
    {"/device/ios/lowPowerMode", Kind::boolean, true},
    {"/device/ios/sdkVersion", Kind::text, true},
    {"/device/ios/bundleVersion", Kind::text, true},
    {"/device/ios/clientAppVersion", Kind::text, true},
    {"/device/ios/isDebug", Kind::boolean, true},
    {"/device/ios/lastBootTime", Kind::integer, true},
    {"/media", Kind::object, true},
    {"/media/id", Kind::text, true},
    {"/media/title", Kind::text, true},
    {"/media/duration", Kind::number, true},
    {"/tracksCount", Kind::object, true},
    {"/tracksCount/video", Kind::integer, true},
};

// Both signed and unsigned integers count as integer here.
bool hasKind(const Json& value, Kind kind) {
  switch (kind) {
    case Kind::integer:
      return value.is_number_integer();
    case Kind::number:
      return value.is_number();
    case Kind::text:
      return value.is_string();
    case Kind::boolean:
      return value.is_boolean();
    case Kind::object:
      return value.is_object();
    case Kind::array:
      return value.is_array();
  }
  // Reached only for a value outside the enumerators above. A Kind added without its own case
  // would end here and refuse every value.
  return false;
}

// Every key of an API-usage log.
constexpr KeyRule kUsageKeys[] = {
    {"/device_id", Kind::text, false},  {"/package_name", Kind::text, false},
    {"/sdk_version", Kind::text, true}, {"/os", Kind::text, true},
    {"/device_type", Kind::text, true}, {"/fns", Kind::object, true},
};

// A crash record as the crash route takes it (with its upload time).
constexpr KeyRule kCrashRecordKeys[] = {
    {"/crashType", Kind::integer, false},
    {"/isMainThread", Kind::boolean, true},
    {"/is_debug", Kind::boolean, true},
    {"/type", Kind::text, false},
    {"/name", Kind::text, false},
    {"/reason", Kind::text, false},
    {"/appInfo", Kind::object, true},
    {"/appInfo/displayName", Kind::text, true},
    {"/appInfo/clientAppVersion", Kind::text, true},
    {"/appInfo/version", Kind::text, true},
    {"/appInfo/bundleVersion", Kind::text, true},
    {"/appInfo/model", Kind::text, true},
    {"/appInfo/deviceName", Kind::text, true},
    {"/appInfo/sysName", Kind::text, true},
    {"/appInfo/sysVersion", Kind::text, true},
    {"/appInfo/batteryLevel", Kind::number, true},
    {"/appInfo/lowPowerMode", Kind::boolean, true},
    {"/appInfo/sdkVersion", Kind::text, true},
    {"/appInfo/deviceId", Kind::text, true},
    {"/appInfo/brand", Kind::text, true},
    {"/appInfo/manufacturer", Kind::text, true},
    {"/stack_trace", Kind::text, false},
    {"/crash_time", Kind::text, false},
    {"/crashTimeStamp", Kind::text, false},
    {"/localTime", Kind::text, false},
    {"/launchTimeStamp", Kind::text, false},
    {"/upload_time", Kind::text, true},
};

// Members of each listed object that the rules do not name; an object whose
// members the rules do not list (a map of counts) is taken whole.
void checkUnknownKeys(const Json& object, const std::string& pointer,
                      std::span<const KeyRule> rules, const std::string& what,
                      Violations& violations) {
  // The path grows with each level: from the empty pointer, "coverage" gives "/coverage", and one
  // level down "length" gives "/coverage/length", which is the spelling used in the tables.
  for (const auto& [key, value] : object.items()) {
    const std::string child = pointer + "/" + key;
    const auto rule = std::ranges::find_if(
        rules, [&](const KeyRule& candidate) { return child == candidate.pointer; });
    // An unknown object gets one line for itself and is not entered, so its members add no lines
    // of their own.
    if (rule == rules.end()) {
      violations.push_back(what + " has an unknown key " + child);
    } else if (value.is_object() && std::ranges::any_of(rules, [&](const KeyRule& candidate) {
                 // The added slash keeps siblings with a common beginning apart: "/device/" does
                 // not match a rule for "/device_id". "/fns" has no rule beneath it, so the names
                 // of its counts are not looked up.
                 return std::string_view(candidate.pointer).starts_with(child + "/");
               })) {
      checkUnknownKeys(value, child, rules, what, violations);
    }
  }
}

// Each rule's key present when required and of its kind, and no member of a
// listed object that the rules do not name; each break one line after `what`.
void checkKeys(const Json& object, std::span<const KeyRule> rules, const std::string& what,
               Violations& violations) {
  // Works in two directions: this loop goes from the rules to the document and finds absent or
  // mistyped members, and the call after it goes from the document to the rules and finds extra
  // ones.
  for (const KeyRule& rule : rules) {
    const Json::json_pointer at(rule.pointer);
    // Also false when a parent is absent or is a plain value. With "coverage" set to 5,
    // "/coverage" has the wrong kind and "/coverage/length" counts as lacking. The test must
    // precede at(), which throws for a path that does not resolve.
    if (!object.contains(at)) {
      if (rule.required) violations.push_back(what + " lacks " + rule.pointer);
    } else if (!hasKind(object.at(at), rule.kind)) {
      violations.push_back(what + " " + rule.pointer + " has the wrong kind");
    }
  }
  checkUnknownKeys(object, "", rules, what, violations);
}

// Gives nothing both for an absent member and for one that is not a string. Callers can then test
// only the form of the text, since checkKeys has already reported absence and kind.
std::optional<std::string> text(const Json& document, const char* pointer) {
  const Json::json_pointer at(pointer);
  if (!document.contains(at) || !document.at(at).is_string()) return std::nullopt;
  return document.at(at).get<std::string>();
}

// Accepts the 8-4-4-4-12 layout with upper-case digits only. The hyphens sit at 8, 13, 18 and 23,
// and the version and variant digits are not looked at.
bool isUpperUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

// "2025-03-04T05:06:07.089Z".
bool isUtcMillisecondsTime(std::string_view text) {
  // A 'd' stands for one decimal digit, and every other character must match itself. Only the
  // layout is compared, not the range of the month, hour or other fields.
  constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd.dddZ";
  // Equal lengths keep text[i] within bounds in the loop below.
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

// Credentials are optional as a whole: either "otp", "token" and "authType" are all absent, or
// "authType" is present and its value is the name of the one credential sent.
void checkCredentials(const Json& embed, Violations& violations) {
  const bool otp = embed.contains("otp");
  const bool token = embed.contains("token");
  const auto authType = embed.find("authType");
  if (otp && token) violations.push_back("embedInfo carries both \"otp\" and \"token\"");
  // Compares two truth values, so it fires when just one side is present: "otp" without "authType"
  // is reported, and so is "authType" alone. Only when the two sides agree does the next branch
  // look at the name, where "authType" of "otp" beside only "token" is a break.
  if ((otp || token) != (authType != embed.end())) {
    violations.push_back(
        "embedInfo has \"authType\" without credentials, or credentials without it");
  } else if (authType != embed.end() && authType->is_string() &&
             !embed.contains(authType->get<std::string>())) {
    violations.push_back("embedInfo \"authType\" does not name its credentials");
  }
  const auto sourceType = embed.find("sourceType");
  // A JSON value of another kind compares unequal to both texts, so a number here gets this line
  // as well as the wrong-kind line from checkKeys.
  if (sourceType != embed.end() && *sourceType != "streaming" && *sourceType != "offline")
    violations.push_back("embedInfo \"sourceType\" is neither \"streaming\" nor \"offline\"");
}

// Ties the number of coverage blocks to the media's duration. It relies on checkKeys having
// reported absent or mistyped members, and returns without a line of its own when it cannot
// compute.
void checkCoverage(const Json& document, Violations& violations) {
  const Json::json_pointer lengthAt("/coverage/length"), arrayAt("/coverage/coveredArray"),
      durationAt("/media/duration");
  if (!document.contains(arrayAt) || !document.contains(durationAt)) return;
  // JSON numbers compare by value, so this looks at the amount alone and leaves the integer kind
  // to checkKeys.
  if (document.contains(lengthAt) && document.at(lengthAt) != 20)
    violations.push_back("coverage \"length\" is not 20");
  const Json& blocks = document.at(arrayAt);
  if (!blocks.is_array()) return;
  for (const auto& block : blocks) {
    if (!block.is_number_integer()) {
      violations.push_back("coverage block is not an integer");
      // One line is enough for a list of many bad blocks; the count is still compared below.
      break;
    }
  }
  const Json& duration = document.at(durationAt);
  if (!duration.is_number()) return;
  // Whole seconds, none below one, at most a week; 20 s per block.
  const double capped = std::min(duration.get<double>(), 7.0 * 24 * 3600);
  // The fraction is dropped before blocks are rounded up: 40.9 s becomes 40 and expects 2 blocks,
  // where 40.9 / 20 rounded up would expect 3. A duration below 1, negative ones included, expects
  // none.
  const double seconds = capped < 1 ? 0 : std::trunc(capped);
  // A started block counts whole: 61 s gives 3.05 and so 4 blocks. The week's cap of 604800 s
  // limits the result to 30240, which also keeps the conversion to an integer in range.
  const auto expected = static_cast<std::size_t>(std::ceil(seconds / 20));
  if (blocks.size() != expected) {
    violations.push_back("coverage has " + std::to_string(blocks.size()) + " blocks for " +
                         std::to_string(seconds) + " s, not " + std::to_string(expected));
  }
}

}  // namespace

bool isSessionIdText(std::string_view text) {
  return text.size() == 32 && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Appends to the caller's list without clearing it, so lines from several requests can gather
// there. The result is empty only when the body does not parse; a body with the wrong top level is
// still returned, and the next check must test its shape itself.
std::optional<Json> checkAnalyticsEnvelope(const LoopbackRequest& request, std::string_view method,
                                           bool array, Violations& violations) {
  const std::string where = request.method + " " + request.path + ": ";
  if (request.method != method)
    violations.push_back(where + "method is not " + std::string(method));
  for (const char* name : {"Content-Type", "Accept"}) {
    // Counting comes first, so a field that is absent or repeated gets one line and its value is
    // not judged.
    if (request.headerCount(name) != 1) {
      violations.push_back(where + name + " is not sent exactly once");
    } else if (request.header(name) != "application/json") {
      violations.push_back(where + name + " is not application/json");
    }
  }
  // The length is compared as text, so a 7-byte body needs exactly "7"; "07" is a break.
  if (request.headerCount("Content-Length") != 1 ||
      request.header("Content-Length") != std::to_string(request.body.size())) {
    violations.push_back(where + "Content-Length is not the body's length");
  }
  // With exceptions switched off, a syntax error yields a discarded value instead of a throw,
  // which lets the check report it as a line.
  auto parsed = Json::parse(request.body, nullptr, false);
  if (parsed.is_discarded()) {
    violations.push_back(where + "body is not strict JSON");
    return std::nullopt;
  }
  if (array ? !parsed.is_array() : !parsed.is_object()) {
    violations.push_back(where + "body is not a JSON " + (array ? "list" : "object"));
  }
  return parsed;
}

// Anything but an object ends the check with a single line. Otherwise the table runs first, and
// the later steps add only breaks of form or of agreement between members.
std::vector<std::string> checkSessionDocument(const Json& document) {
  Violations violations;
  if (!document.is_object()) return {"session document is not an object"};
  checkKeys(document, kDocumentKeys, "session document", violations);
  for (const char* id : {"/session", "/sdkSessionId"}) {
    auto value = text(document, id);
    if (value && !isSessionIdText(*value))
      violations.push_back(std::string(id) + " is not 32 lower-case hex digits");
  }
  if (auto platform = text(document, "/platform"); platform && *platform != "lumeno")
    violations.push_back("platform is not \"lumeno\"");
  if (auto tech = text(document, "/tech");
      tech && *tech != "fps" && *tech != "cbcsi" && !tech->empty())
    violations.push_back("tech is neither \"fps\", \"cbcsi\" nor empty");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  if (auto refUrl = text(document, "/refUrl"); refUrl && refUrl->rfind("ios:", 0) != 0)
    violations.push_back("refUrl does not start with \"ios:\"");
  if (auto viewer = text(document, "/viewer"); viewer && !isUpperUuid(*viewer))
    violations.push_back("viewer is not a UUID text");
  // The object test matters because checkCredentials looks members up by name; another kind has
  // already been reported by checkKeys.
  if (auto embed = document.find("embedInfo"); embed != document.end() && embed->is_object())
    checkCredentials(*embed, violations);
  checkCoverage(document, violations);
  return violations;
}

// The table covers the fixed members. The names inside "fns" are free, so the counts are checked
// one by one here.
std::vector<std::string> checkUsageLog(const Json& document) {
  Violations violations;
  if (!document.is_object()) return {"usage log is not an object"};
  checkKeys(document, kUsageKeys, "usage log", violations);
  if (auto device = text(document, "/device_id"); device && !isUpperUuid(*device))
    violations.push_back("usage log device_id is not a UUID text");
  if (auto fns = document.find("fns"); fns != document.end() && fns->is_object()) {
    if (fns->empty()) violations.push_back("usage log has no counts");
    for (const auto& [key, count] : fns->items()) {
      // The kind is tested before the value is read, since get would throw for a text. A count of
      // 3.0 is refused like 0 or a negative one.
      if (!count.is_number_integer() || count.get<std::int64_t>() < 1)
        violations.push_back("usage log count of " + key + " is not a whole number above 0");
    }
  }
  return violations;
}

// Each record is checked on its own and named by its zero-based position, so a bad record does not
// hide breaks in the ones after it.
std::vector<std::string> checkCrashLog(const Json& list) {
  Violations violations;
  if (!list.is_array()) return {"crash log is not a list"};
  if (list.empty()) violations.push_back("crash log is empty");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& record = list[i];
    const std::string what = "crash record " + std::to_string(i);
    if (!record.is_object()) {
      violations.push_back(what + " is not an object");
      // The lookups by name below need an object, so this record is left and the loop goes on with
      // the next.
      continue;
    }
    checkKeys(record, kCrashRecordKeys, what, violations);
    // Compared as JSON values, so a "crashType" that is not a number also gets this line, next to
    // the one for its kind.
    if (auto type = record.find("crashType"); type != record.end() && *type != 1 && *type != 2)
      violations.push_back(what + " \"crashType\" is neither 1 nor 2");
    if (auto stack = text(record, "/stack_trace"); stack && stack->find('\n') != std::string::npos)
      violations.push_back(what + " \"stack_trace\" separates frames by a line feed");
    if (auto uploaded = text(record, "/upload_time"); uploaded && !isUtcMillisecondsTime(*uploaded))
      violations.push_back(what + " \"upload_time\" is not a UTC time with milliseconds");
  }
  return violations;
}

}  // namespace testsupport

namespace testsupport {
namespace {

// The groups of an update, in the order they must come.
enum class Group { events, beats, keys, coverage, perf };

// Sorts a patch path into its group, or gives nothing for a path an update may not touch. The
// specific forms are tried before the general one for top-level keys.
std::optional<Group> groupOf(const std::string& path) {
  const auto& metrics = analyticsMetricNames();
  // In a JSON Patch path, a final "-" means the place after the last element, so this form appends
  // to the list.
  if (path == "/events/-") return Group::events;
  if (path == "/beats/-") return Group::beats;
  const std::string coverage = "/coverage/coveredArray/";
  if (path.starts_with(coverage)) {
    const auto index = path.substr(coverage.size());
    // Needs one to nine decimal digits, so "/coverage/coveredArray/12" fits and an appending "-"
    // does not. Whether the block exists shows only when the patch is applied to a document.
    if (index.empty() || index.size() > 9 ||
        !std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    return Group::coverage;
  }
  if (path.starts_with("/perf/")) {
    // Skips the six characters of "/perf/", so "/perf/joinTime" is looked up as "joinTime".
    if (!metrics.contains(path.substr(6))) return std::nullopt;
    return Group::perf;
  }
  // Exactly one segment: "/viewer" is a document key, while "/media/title" has a second slash and
  // is unknown.
  if (path.size() > 1 && path.find('/', 1) == std::string::npos) return Group::keys;
  return std::nullopt;
}

// `lastEventTime` is the latest time of the update's events before this one,
// 0 (the session's start) for its first.
void checkEvent(const nlohmann::json& event, std::int64_t& lastEventTime,
                std::vector<std::string>& found) {
  const auto& names = analyticsEventNames();
  // The order of these tests matters: indexing a const JSON object with an absent key is
  // undefined, and get throws for a value that is not a string.
  if (!event.is_object() || !event.contains("name") || !event["name"].is_string() ||
      std::find(names.begin(), names.end(), event["name"].get<std::string>()) == names.end()) {
    found.push_back("event with an unknown name: " + event.dump());
    return;
  }
  // Returning here leaves lastEventTime as it was, so an event without a usable time does not
  // affect how the next one is judged.
  if (!event.contains("time") || !event["time"].is_number_integer()) {
    found.push_back("event without an integer time: " + event.dump());
    return;
  }
  const auto time = event["time"].get<std::int64_t>();
  if (time < lastEventTime) found.push_back("event earlier than the one before: " + event.dump());
  // Keeps the maximum, not the last time. For times 5, 9, 7, 8 both 7 and 8 are reported, since
  // each is earlier than 9. Equal times pass.
  lastEventTime = std::max(lastEventTime, time);
}

void checkBeat(const nlohmann::json& beat, std::vector<std::string>& found) {
  using Kind = bool (nlohmann::json::*)() const noexcept;
  // Pairs each key with the JSON member function that tests its kind, so a new key needs only a
  // new row, and the size test below follows the table.
  static const std::vector<std::pair<std::string, Kind>> keys = {
      {"t", &nlohmann::json::is_number_integer},  {"pt", &nlohmann::json::is_number_integer},
      {"st", &nlohmann::json::is_number_integer}, {"tp", &nlohmann::json::is_number_integer},
      {"tc", &nlohmann::json::is_number_integer}, {"vo", &nlohmann::json::is_number_integer},
      {"ib", &nlohmann::json::is_boolean},        {"is", &nlohmann::json::is_boolean},
      {"qp", &nlohmann::json::is_string},         {"qb", &nlohmann::json::is_number_integer},
      {"cc", &nlohmann::json::is_string}};
  // An equal number of members together with every listed key present leaves no room for an
  // unlisted one.
  bool fits = beat.is_object() && beat.size() == keys.size();
  for (const auto& [key, kind] : keys) {
    // Once fits is false the rest is not evaluated, so beat[key] is reached only on an object that
    // has the key.
    fits = fits && beat.contains(key) && (beat[key].*kind)();
  }
  if (!fits) found.push_back("beat without its eleven keys and kinds: " + beat.dump());
}

}  // namespace

// Built on the first call and then shared by reference. checkEvent accepts exactly these
// spellings, case included.
const std::vector<std::string>& analyticsEventNames() {
  static const std::vector<std::string> names = {
      "play",
      "load",
      "pause",
      "seeking",
      "seeked",
      "ended",
      "error",
      "bufferStart",
      "bufferStop",
      "usingPlayerUI",
      "certificateRequestCompleted",
      "licenseRequestCompleted",
      "manifestLoaded",
      "captionVisibilityTrue",
      "captionVisibilityFalse",
      "captionLanguageChange",
      "qualityChange",
      "rateChange",
      "fullScreenEnter",
      "fullScreenExit",
      "pipEnter",
      "pipExit",
      "playerViewAppear",
      "playerViewDisappear",
      "mutedError",
      "stalling",
  };
  return names;
}

// Used in two places: groupOf admits only these names under "/perf/", and AnalyticsSession starts
// each of them at 0 so that a replace finds its member.
const std::set<std::string>& analyticsMetricNames() {
  static const std::set<std::string> names = {"joinTime",     "rebufferCount",
                                              "rebufferRate", "maxRebufferTime",
                                              "meanSeekTime", "rebufferTimeRatio"};
  return names;
}

// Judges one update without the session's document. Order and repeats are tracked in locals, so
// nothing carries over from one call to the next.
std::vector<std::string> checkUpdatePatch(const nlohmann::json& patch) {
  std::vector<std::string> found;
  std::int64_t lastEventTime = 0;
  if (!patch.is_array()) return {"update that is not a list"};
  // Starting at the first group lets an update leave out groups: one that begins with coverage is
  // in order.
  Group reached = Group::events;
  std::set<std::string> coverage;
  std::set<std::string> metrics;
  for (const auto& operation : patch) {
    // Three members with all three names present rule out a fourth. A path that is not a text is
    // refused here as well, because it is read as a string below.
    if (!operation.is_object() || operation.size() != 3 || !operation.contains("op") ||
        !operation.contains("path") || !operation.contains("value") ||
        !operation["path"].is_string()) {
      found.push_back("operation without exactly op, path and value: " + operation.dump());
      continue;
    }
    if (operation["op"] != "add" && operation["op"] != "replace")
      found.push_back("operation neither add nor replace: " + operation.dump());
    const auto path = operation["path"].get<std::string>();
    const auto group = groupOf(path);
    if (!group) {
      found.push_back("unknown path: " + path);
      continue;
    }
    // Relies on the enumerators standing in the required order. After a coverage operation, each
    // beat is reported, because reached keeps the furthest group and does not fall back.
    if (*group < reached) found.push_back("group out of order at " + path);
    reached = std::max(reached, *group);
    const auto& value = operation["value"];
    switch (*group) {
      case Group::events:
        checkEvent(value, lastEventTime, found);
        break;
      case Group::beats:
        checkBeat(value, found);
        break;
      case Group::keys:
        // Values of document keys are not examined, and the same key may come more than once.
        break;
      case Group::coverage:
        // insert reports false in second when the path was already in the set, which marks the
        // repeat.
        if (!coverage.insert(path).second) found.push_back("coverage block twice: " + path);
        break;
      case Group::perf:
        // The join time may be replaced repeatedly within one update; each other metric only once.
        if (!metrics.insert(path).second && path != "/perf/joinTime")
          found.push_back("metric twice: " + path);
        break;
    }
  }
  return found;
}

}  // namespace testsupport
