/*
 * Plain value types for an audio route, a list of output ports each named by a string, which are
 * copied freely and compared by content.
 */
#pragma once

#include <string>
#include <vector>

namespace platform {

// The kind of an audio input or output.
using AVAudioSessionPort = std::string;
// Ports compare as strings, so the text of these constants is what makes two ports equal.
inline const AVAudioSessionPort AVAudioSessionPortBuiltInSpeaker =
    "AVAudioSessionPortBuiltInSpeaker";
inline const AVAudioSessionPort AVAudioSessionPortBuiltInReceiver =
    "AVAudioSessionPortBuiltInReceiver";
inline const AVAudioSessionPort AVAudioSessionPortHeadphones = "AVAudioSessionPortHeadphones";

struct AVAudioSessionPortDescription {
  AVAudioSessionPort portType;

  friend bool operator==(const AVAudioSessionPortDescription&,
                         const AVAudioSessionPortDescription&) = default;
};

// Where the session's audio goes.
struct AVAudioSessionRouteDescription {
  std::vector<AVAudioSessionPortDescription> outputs;

  // The comparison follows vector order: speaker then headphones differs from headphones then
  // speaker.
  friend bool operator==(const AVAudioSessionRouteDescription&,
                         const AVAudioSessionRouteDescription&) = default;
};

}  // namespace platform
