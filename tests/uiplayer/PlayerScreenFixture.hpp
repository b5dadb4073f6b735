/*
 * Shared pieces for tests that drive the player screen: a visible key window, a host delegate that
 * writes down what it is told, streaming assets with renditions, and a helper that presents a
 * screen and waits for it. A test builds KeyWindow first, because presentScreen presents from its
 * root. The host's answer matters as much as its record: a callback it does not implement returns
 * false and leaves no entry, so a test can see what the screen does on its own.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIScene.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "tests/core/AssetTestSupport.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"

namespace orvu::screentest {

// A key window of 400 × 800 in a foreground scene, with a root controller.
struct KeyWindow {
  std::shared_ptr<platform::UIWindowScene> scene = std::make_shared<platform::UIWindowScene>();
  std::shared_ptr<platform::UIWindow> window =
      std::make_shared<platform::UIWindow>(platform::CGRect{{0, 0}, {400, 800}});
  std::shared_ptr<platform::UIViewController> root = std::make_shared<platform::UIViewController>();

  // The window gets its scene and root before it becomes key and visible, so it never shows
  // without content.
  KeyWindow() {
    platform::UIApplication::shared().connectScene(scene);
    window->setWindowScene(scene);
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }
};

// Records the host callbacks it implements, each as "name videoId"; the
// others answer "not implemented".
class RecordingHost : public OrvuPlayerViewControllerDelegate {
 public:
  // The word "all" in the set accepts every callback. Otherwise only the names listed are
  // accepted, so a set such as {"none"}, which matches no callback, refuses everything.
  explicit RecordingHost(std::set<std::string> implemented = {"all"})
      : implemented_(std::move(implemented)) {}

  // In order of arrival, accepted callbacks only.
  std::vector<std::string> calls;

  bool didDismissAlert() override { return note("didDismissAlert", ""); }
  bool didTapEnterFullScreenFor(const std::string& id) override {
    return note("didTapEnterFullScreenFor", id);
  }
  bool didTapExitFullScreenFor(const std::string& id) override {
    return note("didTapExitFullScreenFor", id);
  }
  bool didEnterBackgroundModeFor(const std::string& id) override {
    return note("didEnterBackgroundModeFor", id);
  }
  bool didExitBackgroundModeFor(const std::string& id) override {
    return note("didExitBackgroundModeFor", id);
  }
  bool didClosePlayerWithController(const std::shared_ptr<OrvuPlayerViewController>&) override {
    return note("didClosePlayerWithController", "");
  }
  bool didTapCloseFor(const std::string& id) override { return note("didTapCloseFor", id); }
  bool didTapForwardFor(const std::string& id) override { return note("didTapForwardFor", id); }
  bool didTapBackwardFor(const std::string& id) override { return note("didTapBackwardFor", id); }
  bool didSeekFor(const std::string& id, double to) override {
    return note("didSeekFor", id, number(to));
  }
  bool didChangePlayerRateFor(const std::string& id, float to) override {
    return note("didChangePlayerRateFor", id, number(to));
  }
  bool didChangeCaptionFor(const std::string& id, const std::string& to,
                           const std::string& code) override {
    return note("didChangeCaptionFor", id, to + " " + code);
  }
  bool didChangeChapterFor(const std::string& id, const std::string& to, double at) override {
    return note("didChangeChapterFor", id, to + " " + number(at));
  }
  bool didSetAdaptationFor(const std::string& id,
                           const std::shared_ptr<OrvuAsset::VideoQuality>& to) override {
    // A null quality is written as "none", which keeps it apart from a rendition's url.
    return note("didSetAdaptationFor", id, to ? to->url() : "none");
  }

  // The calls named `name`, whole.
  std::vector<std::string> named(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& call : calls) {
      // rfind with position 0 can match only at the start of the entry, so a name inside the
      // arguments is not found. A shorter text such as "didTap" would gather several callbacks.
      if (call.rfind(name, 0) == 0) found.push_back(call);
    }
    return found;
  }

 private:
  // "name id args", leaving out what is empty.
  bool note(const std::string& name, const std::string& id, const std::string& args = "") {
    // Refusal comes before recording, so `calls` never holds a callback that was answered with
    // false.
    if (!implemented_.count("all") && !implemented_.count(name)) return false;
    std::string call = name;
    // With id "video-1" and no args the entry is "didTapCloseFor video-1"; with both empty it is
    // the bare name.
    for (const auto* part : {&id, &args}) {
      if (!part->empty()) call += " " + *part;
    }
    calls.push_back(call);
    return true;
  }
  static std::string number(double value) {
    std::ostringstream text;
    // Default stream formatting drops trailing zeros: 30.0 becomes "30" and 1.5 stays "1.5".
    // Expected strings must be written that way.
    text << value;
    return text.str();
  }
  std::set<std::string> implemented_;
};

// A streaming asset "video-1" with the given technique and configuration.
inline std::shared_ptr<OrvuAsset> makeAsset(
    Meta_TechOptions tech = Meta_TechOptions::fps,
    std::optional<Meta_PlayerConfigOptions> config = std::nullopt) {
  auto asset = assettest::makeAsset("video-1", tech);
  asset->setIsStreaming(true);
  asset->setPlayerConfig(std::move(config));
  return asset;
}

// `count` renditions.
inline std::vector<std::shared_ptr<OrvuAsset::VideoQuality>> qualities(int count) {
  std::vector<std::shared_ptr<OrvuAsset::VideoQuality>> list;
  for (int i = 0; i < count; ++i) {
    // For a count of 3 the names are "0" to "2" and the second values 1000, 2000 and 3000. Each
    // url ends in its index, so a recorded url tells which rendition was chosen. A count of 0
    // gives an empty list.
    list.push_back(std::make_shared<OrvuAsset::VideoQuality>(
        std::to_string(i), 1000u * (i + 1), false, false,
        "https://cdn.example/" + std::to_string(i), std::nullopt,
        OrvuAsset::VideoQuality::Resolution{}));
  }
  return list;
}

// `screen` (the shared one by default) presented from the key window's
// root, appeared.
inline std::shared_ptr<PlayerViewController> presentScreen(
    const KeyWindow& key, std::shared_ptr<PlayerViewController> screen = nullptr) {
  if (!screen) screen = sharedPlayerViewController();
  key.root->present(screen, false);
  // ASSERT macros cannot be used in a function that returns a value, so a screen that fails to
  // appear is reported here and the test carries on.
  EXPECT_TRUE(testsupport::pumpMainUntil([&] { return screen->isAppeared(); }));
  return screen;
}

}  // namespace orvu::screentest
