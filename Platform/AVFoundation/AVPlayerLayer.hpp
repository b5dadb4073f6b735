#pragma once

#include <memory>
#include <string>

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
// draws nothing.
// Threading: main queue only, like every layer.
class AVPlayerLayer {
 public:
  AVPlayerLayer() = default;
  virtual ~AVPlayerLayer() = default;

  // None: the layer shows no picture (the player may go on playing).
  const std::shared_ptr<AVPlayer>& player() const { return player_; }
  void setPlayer(std::shared_ptr<AVPlayer> player) { player_ = std::move(player); }

  const AVLayerVideoGravity& videoGravity() const { return videoGravity_; }
  void setVideoGravity(AVLayerVideoGravity gravity) { videoGravity_ = std::move(gravity); }

  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool masks) { masksToBounds_ = masks; }

 private:
  std::shared_ptr<AVPlayer> player_;
  AVLayerVideoGravity videoGravity_ = AVLayerVideoGravityResizeAspect;
  bool masksToBounds_ = false;
};

}  // namespace platform
