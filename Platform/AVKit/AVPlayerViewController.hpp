#pragma once

#include <memory>

#include "Platform/UIKit/UIViewController.hpp"

namespace platform {

class AVPlayer;

// The platform's own player screen: it shows the player it is given.
// Threading: main queue only, like every view controller.
class AVPlayerViewController : public UIViewController {
 public:
  AVPlayerViewController() = default;

  std::shared_ptr<AVPlayer> player() const { return player_; }
  void setPlayer(std::shared_ptr<AVPlayer> player) { player_ = std::move(player); }

 private:
  std::shared_ptr<AVPlayer> player_;
};

}  // namespace platform
