#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testsupport {

// The analytics service's copy of one session: its accepted document and the
// updates applied to it in the order the client made them. Uploads travel
// independently, so an update may arrive after the one the client made next;
// each update is placed by the time of its beat (the moment it was made; one
// without a beat by its latest event, one without either after all others),
// and the document is the seed with every update applied in that order,
// whatever order they arrived in.
// Threading: none; the service guards it.
class AnalyticsSession {
 public:
  // The accepted document, with the members the updates append to: empty
  // "events" and "beats", and the six metrics at 0 under "perf".
  explicit AnalyticsSession(const nlohmann::json& document);

  // Places `patch` among the updates so far and applies them in order. The
  // events that break the order, one line each: the first of its events
  // earlier than the latest event of the updates made before it, and the
  // first of each later update's events earlier than its latest.
  std::vector<std::string> add(nlohmann::json patch);

  // The updates so far that do not apply strictly in the order they were
  // made (a replace of a missing member, a block out of range), one line
  // each. Asked at arrival, an update might miss what an update made before
  // it, still on its way, adds; so this is asked once the updates are in.
  std::vector<std::string> unapplied() const;

  const nlohmann::json& document() const { return document_; }
  std::size_t updates() const { return updates_.size(); }

 private:
  struct Update {
    std::int64_t stamp = 0;
    nlohmann::json patch;
    // The events with an integer time, as sent.
    std::vector<nlohmann::json> events;
    // Why it did not apply, when it did not.
    std::optional<std::string> failure;
  };

  // Applies `update` to document_, noting a failure.
  void apply(Update& update);

  nlohmann::json seed_;
  nlohmann::json document_;
  std::vector<Update> updates_;  // by stamp; equal stamps by arrival
  // The latest time of the events so far.
  std::int64_t latestEvent_ = std::numeric_limits<std::int64_t>::min();
};

}  // namespace testsupport
