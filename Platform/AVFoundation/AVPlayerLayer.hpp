#pragma once

#include <memory>
#include <string>

#include "Platform/UIKit/CALayer.hpp"

namespace platform {

class AVPlayer;

// How a player layer fits the video into its bounds.
using AVLayerVideoGravity = std::string;
inline const AVLayerVideoGravity AVLayerVideoGravityResizeAspect =
    "AVLayerVideoGravityResizeAspect";
inline const AVLayerVideoGravity AVLayerVideoGravityResizeAspectFill =
    "AVLayerVideoGravityResizeAspectFill";
inline const AVLayerVideoGravity AVLayerVideoGravityResize = "AVLayerVideoGravityResize";

// The layer that shows a player's picture. It records what it is given and
// draws nothing; masking, frame and the rest are the layer's.
// Threading: main queue only, like every layer.
class AVPlayerLayer : public CALayer {
 public:
  // None: the layer shows no picture (the player may go on playing).
  const std::shared_ptr<AVPlayer>& player() const { return player_; }
  void setPlayer(std::shared_ptr<AVPlayer> player) { player_ = std::move(player); }

  const AVLayerVideoGravity& videoGravity() const { return videoGravity_; }
  void setVideoGravity(AVLayerVideoGravity gravity) { videoGravity_ = std::move(gravity); }

 private:
  std::shared_ptr<AVPlayer> player_;
  AVLayerVideoGravity videoGravity_ = AVLayerVideoGravityResizeAspect;
};

}  // namespace platform
