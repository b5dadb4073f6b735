/*
 * Checks what closing the player does: whether a resume position is kept, which calls reach the
 * host, which event is recorded, how the screen leaves and when the item is released. Most tests
 * first bring a 300 second item to a chosen position, close the screen, and then move the
 * fixture's clock by hand. The clock matters because the item leaves the player half a second
 * after the close, not during it. Events sit in a shared tracking manager, so the tests compare
 * counts from before and after.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/UIKit/UIDevice.hpp"
#include "Platform/UIKit/UINavigationController.hpp"
#include "tests/uiplayer/ObservedScreenFixture.hpp"

namespace orvu::screentest {
namespace {

using platform::CMTime;

// An event without a name gives an empty entry and not an error, so the list stays as long as the
// queue.
std::vector<std::string> eventNames() {
  std::vector<std::string> names;
  for (const auto& event : TallyoTrackingManager::shared()->fields().pendingEvents) {
    names.push_back(event.value("name", ""));
  }
  return names;
}

int count(const std::vector<std::string>& list, const std::string& what) {
  return static_cast<int>(std::count(list.begin(), list.end(), what));
}

// A ready item of 300 s on the screen's player, standing at `seconds`.
std::shared_ptr<platform::AVPlayerItem> standAt(ObservedScreen& f, double seconds) {
  auto item = f.makeItem(kFiveMinutes);
  f.attach(item);
  f.waitReady();
  f.player->pause();
  bool done = false;
  // A time scale of 1000 holds tenths of a second exactly: 60.1 s becomes 60100/1000. The seek
  // finishes later on the main queue, so the helper pumps until its callback has run; closing
  // earlier could read the old position.
  f.player->seek(platform::CMTimeMakeWithSeconds(seconds, 1000), [&](bool) { done = true; });
  EXPECT_TRUE(testsupport::pumpMainUntil([&] { return done; }));
  return item;
}

TEST(PlayerViewControllerClose, KeepsAResumePositionOnlyAwayFromBothEnds) {
  struct Case {
    double at;
    bool kept;
  };
  // Both limits are exclusive for this 300 second item: 60.0 and 240.0 keep nothing, while 60.1
  // and 239.9 are kept.
  const Case cases[] = {
      {60.0, false}, {60.1, true}, {239.9, true}, {240.0, false}, {280.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    ObservedScreen f;
    auto host = std::make_shared<RecordingHost>();
    f.screen->delegate = host;
    auto item = standAt(f, c.at);
    // Calls made while the item was being prepared are dropped, so the list compared below holds
    // only those from the close.
    host->calls.clear();
    // A negative time cannot result from these positions, so finding it afterwards proves that the
    // close wrote nothing.
    f.asset->setPlaybackResumeTime(CMTime(-1, 1));
    auto events = count(eventNames(), "fullScreenExit");

    f.screen->closePlayer();
    EXPECT_EQ(f.asset->playbackResumeTime(),
              c.kept ? platform::CMTimeMakeWithSeconds(c.at, 1000) : CMTime(-1, 1));
    EXPECT_EQ(host->calls,
              (std::vector<std::string>{"didClosePlayerWithController", "didTapCloseFor video-1"}));
    EXPECT_EQ(count(eventNames(), "fullScreenExit"), events + 1);
    EXPECT_EQ(f.player->rate(), 0.0f);
    EXPECT_FALSE(f.playSelected());
    // The closed item leaves the player half a second later.
    f.clock.advance(0.4);
    // Running the main queue at 0.4 s gives an early removal the chance to happen, so the check
    // that the item is still there means something. Another 0.1 s completes the half second.
    drainTwoTurns();
    EXPECT_EQ(f.player->currentItem(), item);
    f.clock.advance(0.1);
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return f.player->currentItem() == nullptr; }));
  }
}

// With no item there is no playback to report: the host hears of the close itself, but there is no
// tap call, no exit event and no resume position. Moving the clock by the full delay shows that
// nothing follows later either.
TEST(PlayerViewControllerClose, WithoutAnItemOnlyLeaves) {
  ObservedScreen f;
  auto host = std::make_shared<RecordingHost>();
  f.screen->delegate = host;
  f.asset->setPlaybackResumeTime(CMTime(-1, 1));
  auto events = count(eventNames(), "fullScreenExit");
  f.screen->closePlayer();
  EXPECT_EQ(host->calls, std::vector<std::string>{"didClosePlayerWithController"});
  EXPECT_EQ(count(eventNames(), "fullScreenExit"), events);
  EXPECT_EQ(f.asset->playbackResumeTime(), CMTime(-1, 1));
  f.clock.advance(0.5);
  drainTwoTurns();
  EXPECT_EQ(f.player->currentItem(), nullptr);
}

// The ways are tried in order of precedence. A host that takes the close call is left to remove
// the screen, a navigation stack is popped, and otherwise the screen dismisses itself.
TEST(PlayerViewControllerClose, LeavesThroughTheHostTheNavigationOrItsOwnDismissal) {
  enum class Way { host, navigation, dismissal };
  for (Way way : {Way::host, Way::navigation, Way::dismissal}) {
    SCOPED_TRACE(static_cast<int>(way));
    ObservedScreen f(/*present=*/false);
    // The set limits which calls the host answers. Without the close call among them, the screen
    // has to find its own way out.
    auto host = std::make_shared<RecordingHost>(
        way == Way::host ? std::set<std::string>{"all"} : std::set<std::string>{"didTapCloseFor"});
    f.screen->delegate = host;
    auto navigation = std::make_shared<platform::UINavigationController>();
    auto below = std::make_shared<platform::UIViewController>();
    if (way == Way::navigation) {
      f.key.window->setRootViewController(navigation);
      navigation->pushViewController(below, false);
      navigation->pushViewController(f.screen, false);
      navigation->view()->addSubview(f.screen->view());
      // The screen is pushed here and not presented, so the test sends the appearance callbacks
      // itself.
      f.screen->beginAppearanceTransition(true, false);
      f.screen->endAppearanceTransition();
    } else {
      presentScreen(f.key, f.screen);
    }
    standAt(f, 100);
    host->calls.clear();
    // A landscape interface: a screen that supports portrait asks to turn.
    f.key.scene->setInterfaceOrientation(platform::UIInterfaceOrientation::landscapeLeft);
    auto requests = platform::UIDevice::current()->orientationRequests().size();

    f.screen->closePlayer();
    auto expected = std::vector<std::string>{"didTapCloseFor video-1"};
    if (way == Way::host) expected.insert(expected.begin(), "didClosePlayerWithController");
    EXPECT_EQ(host->calls, expected);
    // The dismissal is animated, so its full duration must pass before the presenter and the
    // orientation requests are checked.
    f.clock.advance(platform::UIViewController::kTransitionDuration);
    drainTwoTurns();
    if (way == Way::navigation) {
      EXPECT_EQ(navigation->topViewController(), below);
    }
    if (way != Way::navigation) {
      // The recording host takes the call but does not dismiss anything, so the screen is still
      // presented in that case. After its own dismissal the presenter is gone.
      EXPECT_EQ(f.screen->presentingViewController() != nullptr, way == Way::host);
    }
    // Only the screen's own dismissal turns the device afterwards.
    EXPECT_EQ(platform::UIDevice::current()->orientationRequests().size(),
              requests + (way == Way::dismissal ? 1 : 0));
  }
}

TEST(PlayerViewControllerClose, ReleasesTheBridgeAndSparesANewPlayback) {
  ObservedScreen f;
  f.screen->delegate = std::make_shared<RecordingHost>();
  standAt(f, 100);
  // A weak pointer shows more than the cleared member does: it expires only when no other owner
  // keeps the bridge alive.
  std::weak_ptr<MPMediaUtilityViewModel> bridge = f.screen->mediaUtilityViewModel;
  ASSERT_FALSE(bridge.expired());
  f.screen->closePlayer();
  EXPECT_EQ(f.screen->mediaUtilityViewModel, nullptr);
  EXPECT_TRUE(bridge.expired());

  // The new item arrives 0.3 s after the close, inside the half second delay. When the delay ends
  // at 0.5 s, the delayed step must leave the new item alone, because it is not the one that was
  // closed.
  f.clock.advance(0.3);
  auto next = f.makeItem();
  f.player->replaceCurrentItem(next);
  f.clock.advance(0.2);
  drainTwoTurns();
  EXPECT_EQ(f.player->currentItem(), next);
}

}  // namespace
}  // namespace orvu::screentest
