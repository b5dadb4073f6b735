/*
 * Shows the library's player screen from the root controller of a 390 by 844 key window and starts
 * videos on it. A caller gets a PresentedScreen from present, which hands one out only after the
 * screen has appeared, then starts each video with playUntilHandled, which takes a change of
 * watermark scene as the sign that the screen has dealt with the new item.
 */
#include "examples/host/PresentedScreen.hpp"

#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIScene.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "examples/host/Roads.hpp"

namespace host {

std::optional<PresentedScreen> PresentedScreen::present() {
  Host::say("host: a key window shows its root controller");
  auto scene = std::make_shared<platform::UIWindowScene>();
  platform::UIApplication::shared().connectScene(scene);
  auto window = std::make_shared<platform::UIWindow>(platform::CGRect{{0, 0}, {390, 844}});
  window->setWindowScene(scene);
  auto root = std::make_shared<platform::UIViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();

  auto shown = orvu::Lumeno::getOrvuPlayerViewController();
  Host::say("host: presents the player screen");
  root->present(shown, false);
  if (!check(Host::waitFor([&] { return shown->isAppeared(); }), "the player screen appeared"))
    return std::nullopt;
  return PresentedScreen{window, orvu::sharedPlayerViewController()};
}

std::shared_ptr<orvu::OrvuAsset> PresentedScreen::playUntilHandled(
    Host& host, testsupport::VideoService& service, const std::string& videoId,
    const std::string& token) const {
  // Read before playback starts: the screen may replace its scene while readyOnline still waits,
  // and a later reading would leave the wait looking for a second change.
  const auto earlier = screen->waterMarkScene;
  auto asset = readyOnline(host, service, videoId, token);
  if (!asset || !waitUntilHandled(earlier)) return nullptr;
  return asset;
}

bool PresentedScreen::waitUntilHandled(const std::shared_ptr<orvu::WaterMarkScene>& earlier) const {
  // The screen handles the ready item on its own turn of the main queue.
  return check(
      Host::waitFor([&] { return screen->waterMarkScene && screen->waterMarkScene != earlier; }),
      "the screen handled the ready item");
}

}  // namespace host
