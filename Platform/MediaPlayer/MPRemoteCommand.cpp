/*
 * Implements a command as a mutex-guarded flag and an ordered list of handlers, each stored with a
 * numeric token. Changes follow one pattern: update the state under the lock, release it, then
 * report a line through the log callback given at construction. Sending works on a copy of the
 * list, and the two subclasses add a guarded list of values under the same mutex.
 */
#include "Platform/MediaPlayer/MPRemoteCommand.hpp"

#include <algorithm>
#include <atomic>
#include <sstream>

namespace platform {
namespace {

// Joins the values with commas inside brackets: 15 and 30 give "[15,30]", an empty list gives
// "[]".
template <class T>
std::string listText(const std::vector<T>& values) {
  std::ostringstream text;
  text << "[";
  for (std::size_t i = 0; i < values.size(); ++i) text << (i ? "," : "") << values[i];
  text << "]";
  return text.str();
}

// Tokens are unique in the process, so a token of one command never matches
// a target of another.
std::atomic<std::uint64_t> nextTarget{1};

}  // namespace

MPRemoteCommand::MPRemoteCommand(std::string name, Log log)
    : name_(std::move(name)), log_(std::move(log)) {}

bool MPRemoteCommand::isEnabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

void MPRemoteCommand::setEnabled(bool enabled) {
  {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
  }
  log(enabled ? "enabled" : "disabled");
}

MPRemoteCommand::Target MPRemoteCommand::addTarget(Handler handler) {
  // Taken before the lock, so concurrent callers may be stored out of number order; sending
  // follows the list, not the numbers.
  const std::uint64_t id = nextTarget++;
  {
    std::lock_guard lock(mutex_);
    targets_.emplace_back(id, std::move(handler));
  }
  log("addTarget");
  return Target(id);
}

void MPRemoteCommand::removeTarget(std::optional<Target> target) {
  {
    std::lock_guard lock(mutex_);
    // Without a target the predicate holds for every entry. A token that was already removed
    // matches nothing, yet the call is still logged.
    std::erase_if(targets_,
                  [&](const auto& entry) { return !target || entry.first == target->id(); });
  }
  log(target ? "removeTarget" : "removeTarget all");
}

std::size_t MPRemoteCommand::targetCount() const {
  std::lock_guard lock(mutex_);
  return targets_.size();
}

std::vector<MPRemoteCommandHandlerStatus> MPRemoteCommand::sendForTesting(
    const MPRemoteCommandEvent& event) {
  std::vector<std::pair<std::uint64_t, Handler>> targets;
  {
    std::lock_guard lock(mutex_);
    // The copy lets handlers call addTarget or removeTarget without deadlock; such changes take
    // effect from the next send.
    targets = targets_;
  }
  std::vector<MPRemoteCommandHandlerStatus> statuses;
  for (const auto& target : targets) statuses.push_back(target.second(event));
  return statuses;
}

std::vector<MPRemoteCommandHandlerStatus> MPRemoteCommand::sendForTesting() {
  // Needs the command to be owned by a shared_ptr, otherwise shared_from_this() throws.
  return sendForTesting(MPRemoteCommandEvent(shared_from_this()));
}

std::vector<double> MPSkipIntervalCommand::preferredIntervals() const {
  std::lock_guard lock(mutex_);
  return preferredIntervals_;
}

void MPSkipIntervalCommand::setPreferredIntervals(std::vector<double> intervals) {
  // Formatted first, because the move below hands the values over.
  auto text = listText(intervals);
  {
    std::lock_guard lock(mutex_);
    preferredIntervals_ = std::move(intervals);
  }
  log("preferredIntervals " + text);
}

std::vector<float> MPChangePlaybackRateCommand::supportedPlaybackRates() const {
  std::lock_guard lock(mutex_);
  return supportedPlaybackRates_;
}

void MPChangePlaybackRateCommand::setSupportedPlaybackRates(std::vector<float> rates) {
  auto text = listText(rates);
  {
    std::lock_guard lock(mutex_);
    supportedPlaybackRates_ = std::move(rates);
  }
  log("supportedPlaybackRates " + text);
}

}  // namespace platform
