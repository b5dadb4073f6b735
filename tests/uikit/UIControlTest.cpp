/*
 * Tests how a control sends its events and how a button picks what to show for its state. Targets
 * are registered with an event mask, and a send runs the matching ones in the order they were
 * added, as long as their target lives. Title, image and colour follow the enabled and selected
 * flags, falling back to what the normal state has.
 */
#include "Platform/UIKit/UIControl.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UIKit/UIButton.hpp"

namespace platform {
namespace {

struct Target {
  std::vector<std::string> log;
  void tapped(UIControl& sender) { log.push_back("tapped " + std::to_string(sender.tag())); }
  void buttonTapped(UIButton& sender) { log.push_back("button " + std::to_string(sender.tag())); }
};

TEST(UIControlTest, ActionsRunForTheirEventsWhileTheirTargetLives) {
  auto button = std::make_shared<UIButton>();
  button->setTag(7);
  auto target = std::make_shared<Target>();
  auto gone = std::make_shared<Target>();
  button->addTarget(target, &Target::tapped, UIControlEventTouchUpInside);
  button->addTarget(target, &Target::buttonTapped,
                    UIControlEventTouchUpInside | UIControlEventValueChanged);
  button->addTarget(gone, &Target::tapped, UIControlEventTouchUpInside);
  // The registration stays behind, so a later send has to cope with a target that no longer
  // exists.
  gone.reset();

  struct Case {
    UIControlEvents events;
    std::vector<std::string> log;
  };
  // One event in common is enough: TouchDown with ValueChanged runs buttonTapped through the
  // latter, while tapped, registered for TouchUpInside alone, stays silent.
  const Case cases[] = {
      {UIControlEventTouchUpInside, {"tapped 7", "button 7"}},
      {UIControlEventValueChanged, {"button 7"}},
      {UIControlEventTouchDown, {}},
      {UIControlEventTouchDown | UIControlEventValueChanged, {"button 7"}},
  };
  for (const Case& c : cases) {
    target->log.clear();
    button->sendActions(c.events);
    EXPECT_EQ(target->log, c.log) << c.events;
  }

  button->setEnabled(false);  // events sent by code still go out
  target->log.clear();
  button->sendActions(UIControlEventValueChanged);
  EXPECT_EQ(target->log, std::vector<std::string>{"button 7"});
}

// The action alters the control during its own send, adding to the targets and dropping the owning
// pointer. The send must therefore keep the control alive until it is done and run only the
// targets present at its start, so `later` stays 0.
TEST(UIControlTest, AnActionMayAddTargetsAndDropTheControl) {
  auto control = std::make_shared<UIControl>();
  auto target = std::make_shared<int>(0);
  int later = 0;
  control->addTarget(
      target,
      [&](UIControl& sender) {
        sender.addTarget(
            target, [&](UIControl&) { ++later; }, UIControlEventTouchDown);
        control.reset();  // the last owner
      },
      UIControlEventTouchDown);
  // A raw pointer, because a second shared one would keep the control alive and the reset inside
  // the action would no longer drop the last owner.
  auto held = control.get();
  held->sendActions(UIControlEventTouchDown);
  EXPECT_EQ(control, nullptr);
  EXPECT_EQ(later, 0);  // added during the send: not part of it
}

TEST(UIControlTest, AButtonFallsBackToTheNormalStateAndShowsItsCurrentOne) {
  auto button = std::make_shared<UIButton>();
  auto play = std::make_shared<UIImage>(UIImage::Origin::drawn, "play", CGSize{});
  auto pause = std::make_shared<UIImage>(UIImage::Origin::drawn, "pause", CGSize{});
  button->setTitle("Play", UIControlStateNormal);
  button->setImage(play, UIControlStateNormal);
  button->setImage(pause, UIControlStateSelected);
  button->setTitleColor(UIColor(1, 0, 0), UIControlStateDisabled);

  struct Case {
    bool enabled, selected;
    std::shared_ptr<UIImage> image;
    UIColor titleColor;
  };
  // States are matched whole, not by their parts: with both flags in play, the pause image for
  // selected and the red for disabled are passed over. White is never set here, so it is the
  // button's default.
  const Case cases[] = {
      {true, false, play, UIColor(1, 1, 1)},
      {true, true, pause, UIColor(1, 1, 1)},
      {false, false, play, UIColor(1, 0, 0)},
      {false, true, play, UIColor(1, 1, 1)},  // disabled and selected: set for neither
  };
  for (const Case& c : cases) {
    button->setEnabled(c.enabled);
    button->setSelected(c.selected);
    EXPECT_EQ(button->imageView()->image(), c.image) << c.enabled << c.selected;
    EXPECT_EQ(button->titleLabel()->textColor(), c.titleColor) << c.enabled << c.selected;
    EXPECT_EQ(button->titleLabel()->text(), "Play");
  }

  button->setTitle(std::nullopt, UIControlStateNormal);
  EXPECT_EQ(button->titleLabel()->text(), std::nullopt);
  EXPECT_EQ(button->imageView()->superview().get(), button.get());
  EXPECT_EQ(button->subviews().size(), 2u);  // made once each
}

}  // namespace
}  // namespace platform
