#pragma once

#include <memory>

namespace platform {

class MPRemoteCommand;

// A request of the system's media controls, sent by `command`. The kinds
// below carry what their commands ask for; an event's kind and the kind of
// its command are independent, as they are on the platform.
class MPRemoteCommandEvent {
 public:
  explicit MPRemoteCommandEvent(std::shared_ptr<MPRemoteCommand> command)
      : command_(std::move(command)) {}
  virtual ~MPRemoteCommandEvent() = default;

  const std::shared_ptr<MPRemoteCommand>& command() const { return command_; }

 private:
  std::shared_ptr<MPRemoteCommand> command_;
};

class MPSkipIntervalCommandEvent : public MPRemoteCommandEvent {
 public:
  MPSkipIntervalCommandEvent(std::shared_ptr<MPRemoteCommand> command, double interval)
      : MPRemoteCommandEvent(std::move(command)), interval_(interval) {}
  // Seconds.
  double interval() const { return interval_; }

 private:
  double interval_;
};

class MPChangePlaybackPositionCommandEvent : public MPRemoteCommandEvent {
 public:
  MPChangePlaybackPositionCommandEvent(std::shared_ptr<MPRemoteCommand> command,
                                       double positionTime)
      : MPRemoteCommandEvent(std::move(command)), positionTime_(positionTime) {}
  // Seconds from the start of the item.
  double positionTime() const { return positionTime_; }

 private:
  double positionTime_;
};

class MPChangePlaybackRateCommandEvent : public MPRemoteCommandEvent {
 public:
  MPChangePlaybackRateCommandEvent(std::shared_ptr<MPRemoteCommand> command, float playbackRate)
      : MPRemoteCommandEvent(std::move(command)), playbackRate_(playbackRate) {}
  float playbackRate() const { return playbackRate_; }

 private:
  float playbackRate_;
};

}  // namespace platform
