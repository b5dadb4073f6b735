#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/MediaPlayer/MPRemoteCommandEvent.hpp"
#include "Platform/MediaPlayer/MPRemoteCommandHandlerStatus.hpp"

namespace platform {

// One command of the remote-command centre: an enabled flag and the targets
// that answer its events. The centre keeps a log of what is asked of its
// commands (see MPRemoteCommandCenter::logForTesting).
// Threading: any thread; handlers run on the sending thread without a lock
// held, so a handler may add or remove targets.
class MPRemoteCommand : public std::enable_shared_from_this<MPRemoteCommand> {
 public:
  using Handler = std::function<MPRemoteCommandHandlerStatus(const MPRemoteCommandEvent&)>;
  using Log = std::function<void(const std::string&)>;

  // The opaque token of an added target.
  class Target {
   public:
    friend bool operator==(const Target&, const Target&) = default;

   private:
    friend class MPRemoteCommand;
    explicit Target(std::uint64_t id) : id_(id) {}
    std::uint64_t id() const { return id_; }
    std::uint64_t id_;
  };

  MPRemoteCommand(std::string name, Log log);
  virtual ~MPRemoteCommand() = default;
  MPRemoteCommand(const MPRemoteCommand&) = delete;
  MPRemoteCommand& operator=(const MPRemoteCommand&) = delete;

  // The centre's name of the command ("playCommand", ...).
  const std::string& name() const { return name_; }
  bool isEnabled() const;
  void setEnabled(bool enabled);

  Target addTarget(Handler handler);
  // Removes the target of `target`; none removes every target of the command.
  void removeTarget(std::optional<Target> target);
  std::size_t targetCount() const;

  // Test hooks: sends `event` (a plain event of this command when none) to
  // every target in the order they were added; their statuses, in order.
  std::vector<MPRemoteCommandHandlerStatus> sendForTesting(const MPRemoteCommandEvent& event);
  std::vector<MPRemoteCommandHandlerStatus> sendForTesting();

 protected:
  mutable std::mutex mutex_;
  void log(const std::string& line) const { log_(name_ + " " + line); }

 private:
  const std::string name_;
  const Log log_;
  bool enabled_ = true;                                     // guarded by mutex_
  std::vector<std::pair<std::uint64_t, Handler>> targets_;  // guarded by mutex_
};

// Skip forward and skip backward.
class MPSkipIntervalCommand : public MPRemoteCommand {
 public:
  using MPRemoteCommand::MPRemoteCommand;
  // Seconds offered to the viewer.
  std::vector<double> preferredIntervals() const;
  void setPreferredIntervals(std::vector<double> intervals);

 private:
  std::vector<double> preferredIntervals_;  // guarded by mutex_
};

class MPChangePlaybackRateCommand : public MPRemoteCommand {
 public:
  using MPRemoteCommand::MPRemoteCommand;
  std::vector<float> supportedPlaybackRates() const;
  void setSupportedPlaybackRates(std::vector<float> rates);

 private:
  std::vector<float> supportedPlaybackRates_;  // guarded by mutex_
};

}  // namespace platform
