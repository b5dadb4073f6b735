/*
 * Toggles a player on tap and paints the matching symbol as the view's background; the tap and the
 * rate observation both end in showState, which asks the player again, so no play state is kept
 * here that could go stale.
 */
#include "OrvuFramework/UIPlayer/PlayPauseButtonView.hpp"

#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/UIGraphicsImageContext.hpp"
#include "Platform/UIKit/UIImage.hpp"

namespace orvu {

void PlayPauseButtonView::tapped(platform::UIGestureRecognizer&) {
  const bool playing = isPlaying();
  if (avPlayer) {
    if (playing) {
      avPlayer->pause();
    } else {
      avPlayer->play();
    }
  }
  showState();
}

void PlayPauseButtonView::observeValue(const std::string&, const void* context) {
  if (context != &kvoRateContext) return;
  showState();
}

bool PlayPauseButtonView::isPlaying() const {
  // Without a player the pause symbol shows, and a tap only redraws it.
  if (!avPlayer) return true;
  // A failed player counts as not playing even if its rate is still non-zero, so a tap calls play.
  return avPlayer->rate() != 0 && !avPlayer->error();
}

void PlayPauseButtonView::showState() {
  setIcon(isPlaying() ? "pause.circle" : "play.circle");
}

void PlayPauseButtonView::setIcon(const std::string& name) {
  platform::UIGraphicsImageContext context(frame().size);
  auto image = platform::ProcessInfo::isOperatingSystemAtLeast({13, 0, 0})
                   ? platform::UIImage::systemImage(name)
                   : platform::UIImage::named(name);
  if (image) context.drawImage(image, bounds());
  auto drawn = context.image();
  // Closed whether or not an image came out of it.
  context.end();
  // When no image came out, the previous background stays.
  if (drawn) setBackgroundColor(platform::UIColor::fromPatternImage(drawn));
}

}  // namespace orvu
