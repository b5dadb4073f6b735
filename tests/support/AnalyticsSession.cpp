#include "tests/support/AnalyticsSession.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "tests/support/AnalyticsCheck.hpp"

namespace testsupport {
namespace {

using SessionJson = nlohmann::json;

// Earlier than any event's time.
constexpr std::int64_t kNoEvent = std::numeric_limits<std::int64_t>::min();

// The values an update adds under `path` ("/events/-", "/beats/-").
std::vector<SessionJson> addedUnder(const SessionJson& patch, const char* path) {
  std::vector<SessionJson> values;
  if (!patch.is_array()) return values;
  for (const auto& operation : patch) {
    if (!operation.is_object() || !operation.contains("value")) continue;
    if (auto at = operation.find("path"); at != operation.end() && *at == path)
      values.push_back(operation["value"]);
  }
  return values;
}

std::optional<std::int64_t> integerAt(const SessionJson& value, const char* key) {
  if (!value.is_object()) return std::nullopt;
  auto found = value.find(key);
  if (found == value.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<std::int64_t>();
}

std::int64_t timeOf(const SessionJson& event) {
  return event["time"].get<std::int64_t>();
}

// The latest of the events' times; kNoEvent without events.
std::int64_t latestOf(const std::vector<SessionJson>& events) {
  std::int64_t latest = kNoEvent;
  for (const auto& event : events) latest = std::max(latest, timeOf(event));
  return latest;
}

// When the client made the update: its beat's time, else its latest event's.
std::optional<std::int64_t> stampOf(const SessionJson& patch,
                                    const std::vector<SessionJson>& events) {
  std::optional<std::int64_t> stamp;
  for (const auto& beat : addedUnder(patch, "/beats/-")) {
    if (auto t = integerAt(beat, "t")) stamp = std::max(stamp.value_or(*t), *t);
  }
  if (stamp || events.empty()) return stamp;
  return latestOf(events);
}

// The first of `events` earlier than `time`, as a violation.
void reportEarlier(const std::vector<SessionJson>& events, std::int64_t time,
                   std::vector<std::string>& found) {
  auto earlier = std::ranges::find_if(events, [&](const auto& e) { return timeOf(e) < time; });
  if (earlier != events.end())
    found.push_back("event earlier than the one before: " + earlier->dump());
}

}  // namespace

AnalyticsSession::AnalyticsSession(const nlohmann::json& document) : seed_(document) {
  seed_["events"] = SessionJson::array();
  seed_["beats"] = SessionJson::array();
  // Metrics are replaced, never added: each exists from the start.
  seed_["perf"] = SessionJson::object();
  for (const auto& name : analyticsMetricNames()) seed_["perf"][name] = 0;
  document_ = seed_;
}

std::vector<std::string> AnalyticsSession::add(nlohmann::json patch) {
  std::vector<std::string> found;
  Update update;
  for (auto& event : addedUnder(patch, "/events/-")) {
    if (integerAt(event, "time")) update.events.push_back(std::move(event));
  }
  // One with neither beat nor event goes after all others.
  update.stamp =
      stampOf(patch, update.events).value_or(updates_.empty() ? 0 : updates_.back().stamp);
  update.patch = std::move(patch);
  const auto at = std::ranges::upper_bound(updates_, update.stamp, {}, &Update::stamp);
  const bool last = at == updates_.end();

  // Its events come after those of the updates made before it, and before
  // those of the updates made after it.
  std::int64_t before = last ? latestEvent_ : kNoEvent;
  for (auto it = updates_.begin(); !last && it != at; ++it)
    before = std::max(before, latestOf(it->events));
  reportEarlier(update.events, before, found);
  const auto latest = latestOf(update.events);
  for (auto it = at; it != updates_.end(); ++it) reportEarlier(it->events, latest, found);
  latestEvent_ = std::max(latestEvent_, latest);

  auto placed = updates_.insert(at, std::move(update));
  if (last) {
    // In place: a copy of the whole document per update would cost more
    // than the update as the session grows.
    apply(*placed);
  } else {
    // It was overtaken by an update made after it: the document is made again.
    document_ = seed_;
    for (auto& each : updates_) apply(each);
  }
  return found;
}

std::vector<std::string> AnalyticsSession::unapplied() const {
  std::vector<std::string> lines;
  for (const auto& update : updates_) {
    if (update.failure) lines.push_back("does not apply: " + *update.failure);
  }
  return lines;
}

void AnalyticsSession::apply(Update& update) {
  update.failure.reset();
  try {
    // Strict: a replace of a missing member or a block out of range fails.
    document_.patch_inplace(update.patch);
  } catch (const SessionJson::exception& error) {
    update.failure = error.what();
  }
}

}  // namespace testsupport
