/*
 * Drives tap and pan recognisers by hand: fire() asks for a state as if touches had caused it, and
 * its result tells whether the fire was accepted. The checks follow a fire past the view's
 * reachability, the touch limit and the failure dependency to the states a handler records.
 * Locations across the view tree, pan translation and the move of a recogniser between views are
 * covered too. Each test builds its own Scene, so no state carries over.
 */
#include "Platform/UIKit/UIGestureRecognizer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/UIKit/UIPanGestureRecognizer.hpp"
#include "Platform/UIKit/UITapGestureRecognizer.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace platform {
namespace {

using State = UIGestureRecognizer::State;

// Notes the state as it is while the action runs, so a test can compare both the order and the
// kind of calls.
struct Handler {
  std::vector<State> seen;
  void handle(UIGestureRecognizer& recognizer) { seen.push_back(recognizer.state()); }
};

// A root holding a zone that holds a tap and a pan; the tap waits for the pan
// to fail, as a tap beside a drag does.
struct Scene {
  std::shared_ptr<UIView> root = std::make_shared<UIView>(CGRect{{0, 0}, {400, 300}});
  std::shared_ptr<UIView> zone = std::make_shared<UIView>(CGRect{{100, 50}, {200, 100}});
  std::shared_ptr<UITapGestureRecognizer> tap = std::make_shared<UITapGestureRecognizer>();
  std::shared_ptr<UIPanGestureRecognizer> pan = std::make_shared<UIPanGestureRecognizer>();
  // The scene holds the target; resetting this pointer is how a test makes it go away.
  std::shared_ptr<Handler> handler = std::make_shared<Handler>();

  Scene() {
    root->addSubview(zone);
    zone->addGestureRecognizer(tap);
    zone->addGestureRecognizer(pan);
    tap->addTarget(handler, &Handler::handle);
    pan->addTarget(handler, &Handler::handle);
    // Sets the limit that the fires with two and three touches run into.
    pan->setMaximumNumberOfTouches(1);
    tap->require(pan);
  }
};

// Reachability depends on ancestors as well as on the recogniser's own view: hiding the zone
// blocks the pan, and so does a root that is nearly transparent (alpha 0.005) or takes no touches.
// Each row arranges a new scene, fires once and compares the result, both states and what the
// handler saw.
TEST(UIGestureRecognizerTest, AFireReachesOnlyARecogniserThatTouchesCanReach) {
  struct Case {
    const char* what;
    std::function<void(Scene&)> arrange;
    std::function<bool(Scene&)> fire;
    bool fired;
    State tapState, panState;
    std::vector<State> seen;
  };
  auto tapEnds = [](Scene& s) { return s.tap->fire(State::ended, {10, 10}); };
  auto panBegins = [](Scene& s) { return s.pan->fire(State::began, {10, 10}); };
  auto failPan = [](Scene& s) { s.pan->fire(State::failed); };
  // Refusals leave different traces: a tap fired while it still waits for the pan goes to failed,
  // but a refused pan stays at possible. In the first row the pan's own failure is not reported,
  // so the handler sees just the tap's ended.
  const Case cases[] = {
      {"a tap once the pan failed",
       failPan,
       tapEnds,
       true,
       State::ended,
       State::failed,
       {State::ended}},
      {"a tap while the pan may still begin",
       [](Scene&) {},
       tapEnds,
       false,
       State::failed,
       State::possible,
       {}},
      {"a tap that no longer waits",
       [](Scene& s) { s.tap->require(nullptr); },
       tapEnds,
       true,
       State::ended,
       State::possible,
       {State::ended}},
      {"a pan", [](Scene&) {}, panBegins, true, State::possible, State::began, {State::began}},
      {"a pan with two touches",
       [](Scene&) {},
       [](Scene& s) { return s.pan->fire(State::began, {}, 2); },
       false,
       State::possible,
       State::possible,
       {}},
      {"a cancelled pan",
       [](Scene&) {},
       [](Scene& s) { return s.pan->fire(State::cancelled); },
       true,
       State::possible,
       State::cancelled,
       {State::cancelled}},
      {"a hidden zone",
       [](Scene& s) { s.zone->setHidden(true); },
       panBegins,
       false,
       State::possible,
       State::possible,
       {}},
      {"a transparent root",
       [](Scene& s) { s.root->setAlpha(0.005); },
       panBegins,
       false,
       State::possible,
       State::possible,
       {}},
      {"a root that takes no touches",
       [](Scene& s) { s.root->setUserInteractionEnabled(false); },
       panBegins,
       false,
       State::possible,
       State::possible,
       {}},
      {"a recogniser on no view",
       [](Scene&) {},
       [](Scene&) { return std::make_shared<UIPanGestureRecognizer>()->fire(State::began); },
       false,
       State::possible,
       State::possible,
       {}},
  };
  for (const Case& c : cases) {
    Scene s;
    c.arrange(s);
    EXPECT_EQ(c.fire(s), c.fired) << c.what;
    EXPECT_EQ(s.tap->state(), c.tapState) << c.what;
    EXPECT_EQ(s.pan->state(), c.panState) << c.what;
    EXPECT_EQ(s.handler->seen, c.seen) << c.what;
  }
}

TEST(UIGestureRecognizerTest, ActionsRunForTheStatesThatHaveThemWhileTheTargetLives) {
  Scene s;
  for (State state : {State::possible, State::began, State::changed, State::ended, State::cancelled,
                      State::failed}) {
    s.pan->fire(state);
  }
  // Six fires leave four entries, because possible and failed run no actions.
  EXPECT_EQ(s.handler->seen,
            (std::vector<State>{State::began, State::changed, State::ended, State::cancelled}));
  s.handler.reset();  // the target goes; the recogniser stays
  // A fire is still accepted when no target is left to hear of it.
  EXPECT_TRUE(s.pan->fire(State::began));
}

TEST(UIGestureRecognizerTest, LocationIsReadInAnyViewOfTheTree) {
  Scene s;
  auto inner = std::make_shared<UIView>(CGRect{{20, 30}, {10, 10}});
  auto other = std::make_shared<UIView>(CGRect{{5, 5}, {10, 10}});
  s.zone->addSubview(inner);
  s.root->addSubview(other);
  // The point is in the coordinates of the recogniser's own view, here the zone.
  s.pan->fire(State::began, {40, 60});
  struct Case {
    std::shared_ptr<const UIView> in;
    CGPoint location;
  };
  // The zone sits at (100, 50) in the root, so (40, 60) becomes (140, 110) there, and a null view
  // gives the same. Taking off the origin of `inner` within the zone leaves (20, 30); taking off
  // that of `other` within the root leaves (135, 105).
  const Case cases[] = {
      {s.zone, {40, 60}}, {s.root, {140, 110}}, {nullptr, {140, 110}},
      {inner, {20, 30}},  {other, {135, 105}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.pan->location(c.in), c.location) << c.location.x;
  }
  EXPECT_EQ(s.pan->numberOfTouches(), 1u);
}

TEST(UIGestureRecognizerTest, APanKeepsItsTranslationUnlessTheFireIsRefused) {
  Scene s;
  EXPECT_TRUE(s.pan->fire(State::changed, {1, 1}, {0, 90}, {0, 900}));
  EXPECT_EQ(s.pan->translation(s.root), (CGPoint{0, 90}));
  EXPECT_EQ(s.pan->velocity(s.zone), (CGPoint{0, 900}));
  // Three touches exceed the scene's limit of one, so the fire is refused and must not overwrite
  // the translation or velocity of the accepted one.
  EXPECT_FALSE(s.pan->fire(State::changed, {1, 1}, {0, 5}, {0, 5}, 3));
  EXPECT_EQ(s.pan->translation(s.root), (CGPoint{0, 90}));
  EXPECT_EQ(s.pan->velocity(s.zone), (CGPoint{0, 900}));
}

TEST(UIGestureRecognizerTest, ARecogniserIsOnOneViewAtATime) {
  Scene s;
  // Adding the tap to the root also takes it off the zone, without a separate removal, so the
  // zone's list keeps only the pan.
  s.root->addGestureRecognizer(s.tap);
  EXPECT_EQ(s.tap->view(), s.root);
  EXPECT_EQ(s.zone->gestureRecognizers(),
            (std::vector<std::shared_ptr<UIGestureRecognizer>>{s.pan}));
  EXPECT_EQ(s.root->gestureRecognizers(),
            (std::vector<std::shared_ptr<UIGestureRecognizer>>{s.tap}));
}

}  // namespace
}  // namespace platform
