#include "examples/host/PlayerScreenRoad.hpp"

#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIScene.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "examples/host/Roads.hpp"
#include "examples/host/ScreenOutline.hpp"

namespace host {

using testsupport::VideoService;

namespace {

// What the viewer sees of the screen now.
void printOutline(const std::string& when, const orvu::PlayerViewController& screen) {
  Host::say("host: the screen " + when + ":");
  for (const auto& line : screenOutline(screen)) Host::say("  " + line);
}

}  // namespace

bool playerScreen(Host& host, VideoService& service) {
  Host::say("host: a key window shows its root controller");
  auto scene = std::make_shared<platform::UIWindowScene>();
  platform::UIApplication::shared().connectScene(scene);
  auto window = std::make_shared<platform::UIWindow>(platform::CGRect{{0, 0}, {390, 844}});
  window->setWindowScene(scene);
  auto root = std::make_shared<platform::UIViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();

  auto screen = orvu::Lumeno::getOrvuPlayerViewController();
  Host::say("host: presents the player screen");
  root->present(screen, false);
  if (!check(Host::waitFor([&] { return screen->isAppeared(); }), "the player screen appeared"))
    return false;
  auto asset = readyOnline(host, service, VideoService::kFpsVideo, "demo-token-screen");
  if (!asset) return false;
  const auto shown = orvu::sharedPlayerViewController();
  printOutline("at readiness", *shown);
  Host::say("host: play");
  host.player()->play();
  Host::play(1);
  printOutline("after the first second", *shown);
  Host::play(1);

  Host::say("host: enterFullscreen()");
  screen->enterFullscreen();
  Host::say("host: exitFullscreen()");
  screen->exitFullscreen();
  Host::say("host: setBackgroundMode(true)");
  screen->setBackgroundMode(true);

  bool sent = enterBackgroundSendingUsage(service);
  Host::say("host: the app becomes active");
  platform::NotificationCenter::defaultCenter()->post(
      platform::UIApplication::didBecomeActiveNotification);
  host.printNewRequests();
  const std::string id = VideoService::kFpsVideo;
  return check(sent, "the API-usage counts were sent") &
         check(host.screenCallbacks() == std::vector<std::string>{"didEnterBackgroundModeFor " + id,
                                                                  "didExitBackgroundModeFor " + id},
               "the screen told the host it left and regained the picture") &
         check(host.errors().empty(), "no error reached the host");
}

}  // namespace host
