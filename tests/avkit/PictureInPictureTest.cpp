// Picture in Picture: made on a player layer, a weak delegate with optional
// methods, observable possible and active flags, and the hooks that play
// what the platform would do.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVPlayerLayer.hpp"
#include "Platform/AVKit/AVPictureInPictureController.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"

using namespace platform;

namespace {

// Implements the methods it is given; records each call with the active flag
// it saw.
struct Delegate : AVPictureInPictureControllerDelegate {
  // False stands for a delegate that lacks the optional methods: each one then returns false
  // before it records anything, and the controller's hooks pass that answer on.
  bool implements = true;
  std::vector<std::string> calls;

  bool pictureInPictureControllerWillStartPictureInPicture(
      AVPictureInPictureController& controller) override {
    if (!implements) return false;
    // The flag is read inside the call, so the recorded text also pins the order: the start is
    // announced while active is still false, and the stop once it is false again.
    calls.push_back(std::string("will start, active ") +
                    (controller.isPictureInPictureActive() ? "true" : "false"));
    return true;
  }
  bool pictureInPictureControllerDidStopPictureInPicture(
      AVPictureInPictureController& controller) override {
    if (!implements) return false;
    calls.push_back(std::string("did stop, active ") +
                    (controller.isPictureInPictureActive() ? "true" : "false"));
    return true;
  }
  bool pictureInPictureController(AVPictureInPictureController&,
                                  std::function<void(bool)> completion) override {
    if (!implements) return false;
    calls.push_back("restore");
    // Answers before returning, so the caller has its result as soon as the hook returns. When the
    // method counts as not implemented, the completion is never called.
    completion(true);
    return true;
  }
};

}  // namespace

TEST(AVPictureInPictureController, HooksReachTheDelegateOnlyWhileItExistsAndImplementsThem) {
  struct Case {
    const char* name;
    bool implements;
    bool released;
    std::vector<std::string> calls;
  };
  // The last case leaves `implements` true, so its empty call list can only come from the delegate
  // being gone.
  const Case cases[] = {
      {"implemented",
       true,
       false,
       {"will start, active false", "did stop, active false", "restore"}},
      {"not implemented", false, false, {}},
      {"released", true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = std::make_shared<AVPlayerLayer>();
    AVPictureInPictureController controller(layer);
    auto delegate = std::make_shared<Delegate>();
    delegate->implements = c.implements;
    controller.setDelegate(delegate);
    if (c.released) delegate.reset();  // the controller holds it weakly
    // Registered without the initial value, so a start and a stop give exactly two entries, true
    // then false.
    std::vector<bool> active;
    auto token = controller.observeIsPictureInPictureActive(
        {.newValue = true}, [&](const auto& change) { active.push_back(*change.newValue); });
    std::optional<bool> restored;
    // A hook returns true only when a living delegate implements the method; the three hooks below
    // share this one expectation.
    bool answered = c.implements && !c.released;
    EXPECT_EQ(controller.willStartPictureInPictureForTesting(), answered);
    // The active flag turns on even when no delegate answered, so the state does not depend on the
    // hook's return value.
    EXPECT_TRUE(controller.isPictureInPictureActive());
    EXPECT_EQ(controller.didStopPictureInPictureForTesting(), answered);
    EXPECT_EQ(controller.restoreUserInterfaceForTesting([&](bool r) { restored = r; }), answered);
    EXPECT_EQ(active, (std::vector<bool>{true, false}));  // whatever the delegate
    // In the released case the pointer is null and there is no record to read, so an empty list
    // takes its place.
    EXPECT_EQ(delegate ? delegate->calls : std::vector<std::string>{}, c.calls);
    // The optional tells a completion that never ran from one that ran with false: only an
    // answered restore leaves true here.
    EXPECT_EQ(restored, answered ? std::optional<bool>(true) : std::nullopt);
    EXPECT_EQ(controller.playerLayer(), layer);
  }
}

TEST(AVPictureInPictureController, SettingsFlagsAndRequestsAreKept) {
  auto layer = std::make_shared<AVPlayerLayer>();
  layer->setPlayer(AVPlayer::make());
  // Set before the controller is made, so the check at the end shows that the value outlives the
  // controller's use of the layer.
  layer->setMasksToBounds(true);
  AVPictureInPictureController controller(layer);

  // Asking for the initial value reports the current false at registration; the two changes that
  // follow add true and false, which makes three entries.
  std::vector<std::optional<bool>> possible;
  auto token = controller.observeIsPictureInPicturePossible(
      {.initial = true, .newValue = true},
      [&](const auto& change) { possible.push_back(change.newValue); });
  controller.setPictureInPicturePossibleForTesting(true);
  controller.setPictureInPicturePossibleForTesting(false);
  EXPECT_EQ(possible, (std::vector<std::optional<bool>>{false, true, false}));

  controller.setRequiresLinearPlayback(true);
  controller.setCanStartPictureInPictureAutomaticallyFromInline(true);
  EXPECT_TRUE(controller.requiresLinearPlayback());
  EXPECT_TRUE(controller.canStartPictureInPictureAutomaticallyFromInline());

  // Start and stop only ask: nothing starts until a hook plays it.
  controller.startPictureInPicture();
  controller.stopPictureInPicture();
  using Request = AVPictureInPictureController::Request;
  // Requests are kept in the order they were made, and the stop is recorded although nothing was
  // active.
  EXPECT_EQ(controller.requestsForTesting(), (std::vector<Request>{Request::start, Request::stop}));
  EXPECT_FALSE(controller.isPictureInPictureActive());

  EXPECT_TRUE(AVPictureInPictureController::isPictureInPictureSupported());
  // The setting belongs to the class, not to this controller, so without the relaunch below it
  // would carry over into later tests in the same process.
  AVPictureInPictureController::setPictureInPictureSupportedForTesting(false);
  EXPECT_FALSE(AVPictureInPictureController::isPictureInPictureSupported());
  // A device without support is a setting of one launch only.
  platform::Launch::relaunchForTesting();
  EXPECT_TRUE(AVPictureInPictureController::isPictureInPictureSupported());

  // The gravity was never set in this test, so this is the layer's default.
  EXPECT_EQ(layer->videoGravity(), AVLayerVideoGravityResizeAspect);
  EXPECT_TRUE(layer->masksToBounds());
}
