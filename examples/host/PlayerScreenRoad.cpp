#include "examples/host/PlayerScreenRoad.hpp"

#include <algorithm>
#include <filesystem>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/SpriteKit/SKView.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIScene.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "examples/host/Roads.hpp"
#include "examples/host/ScreenOutline.hpp"
#include "tests/support/FpsVideoExtras.hpp"

namespace host {

using testsupport::VideoService;

namespace {

// What the viewer sees of the screen now.
void printOutline(const std::string& when, const orvu::PlayerViewController& screen) {
  Host::say("host: the screen " + when + ":");
  for (const auto& line : screenOutline(screen)) Host::say("  " + line);
}

// Runs the clock `seconds` on in steps of `step`, keeping a sample of the
// moving watermark after each and saying each change; false when the screen
// shows none.
bool watchWaterMark(Host& host, const orvu::PlayerViewController& screen, double seconds,
                    double step) {
  Host::say("host: watches the watermark for " + secondsText(seconds) + " of the clock");
  std::optional<WaterMarkSample> last;
  const double start = platform::Clock::now();
  for (double done = 0; done + 1e-9 < seconds; done += step) {
    Host::play(step, step);
    auto sample = movingWaterMark(screen);
    if (!sample) return check(false, "the screen shows a moving watermark");
    host.keepWaterMarkSample(*sample);
    if (!last || last->hidden != sample->hidden || last->position != sample->position)
      Host::say("watermark +" + secondsText(sample->time - start) + ": " + describe(*sample));
    last = sample;
  }
  return true;
}

// The host chooses the same caption track twice: the first choice fetches
// its file, the second finds its cues kept.
bool chooseCaptionTwice(Host& host, VideoService& service, orvu::OrvuAsset& asset,
                        orvu::PlayerViewController& screen) {
  const auto captions = asset.captions();
  if (!check(captions && captions->size() > kChosenCaptionTrack, "the video has caption tracks"))
    return false;
  const auto& caption = (*captions)[kChosenCaptionTrack];
  const auto& track = testsupport::FpsVideoExtras::kCaptionTracks[kChosenCaptionTrack];
  const auto path = testsupport::FpsVideoExtras::captionPath(VideoService::kFpsVideo, track);
  const auto cached = platform::Home::caches() / track.file;
  // Earlier roads of the same run may have fetched it for a screen of theirs.
  const auto fetchedBefore = service.server().requestCount(path);
  // The screen's callbacks of earlier steps are not this step's.
  const auto callbacksBefore = host.screenCallbacks().size();
  bool chosen = true;
  for (int time = 0; time < 2; ++time) {
    Host::say("host: setCaption(" + caption->label().value_or(caption->lang().value_or("")) + ")");
    chosen = check(asset.setCaption(caption), "the caption was chosen") && chosen;
    // The track's cues are in once the screen's settings offer to search them.
    const bool searchable = Host::waitFor(
        [&] { return screen.isSettingAvailable(orvu::Meta_CollapseSettings::captionSearch); });
    chosen = check(searchable, "the screen offers to search the captions") && chosen;
    host.printNewRequests();
  }
  std::string told;
  const auto callbacks = host.screenCallbacks();
  for (auto line = callbacks.begin() + static_cast<std::ptrdiff_t>(callbacksBefore);
       line != callbacks.end(); ++line)
    if (line->starts_with("didChangeCaptionFor ")) told += "\n  " + *line;
  Host::say("host: the screen told of captions:" + (told.empty() ? " nothing" : told));
  return chosen & check(std::filesystem::exists(cached), "the caption file is in the caches") &
         check(service.server().requestCount(path) == fetchedBefore + 1,
               "the caption file was fetched once");
}

bool hasCallback(const Host& host, const std::string& line) {
  const auto all = host.screenCallbacks();
  return std::find(all.begin(), all.end(), line) != all.end();
}

// The callbacks that tell the host about the picture in the background.
std::vector<std::string> backgroundCallbacks(const Host& host) {
  auto all = host.screenCallbacks();
  std::erase_if(all, [](const std::string& line) {
    return !line.starts_with("didEnterBackgroundModeFor") &&
           !line.starts_with("didExitBackgroundModeFor");
  });
  return all;
}

// The host's page: a window whose root controller shows a bar of
// kPageBar points and, below it, the player screen's view as a child.
struct EmbeddedScreen {
  std::shared_ptr<platform::UIWindow> window;
  std::shared_ptr<platform::UIViewController> page;
  std::shared_ptr<orvu::PlayerViewController> screen;
};

constexpr double kPageBar = 100;

// The host starts the video (with its player options, if any), lays the
// screen's view out in its page (which loads the view) while the video gets
// ready, and shows the page only then.
std::optional<EmbeddedScreen> embedWhileReady(
    Host& host, VideoService& service, std::shared_ptr<orvu::OrvuAsset>& asset,
    const std::shared_ptr<orvu::PlayerOptions>& options = nullptr) {
  asset = readyOnline(host, service, VideoService::kFpsVideo, "demo-token-screen", options);
  if (!asset) return std::nullopt;
  EmbeddedScreen page;
  auto scene = std::make_shared<platform::UIWindowScene>();
  platform::UIApplication::shared().connectScene(scene);
  page.window = std::make_shared<platform::UIWindow>(platform::CGRect{{0, 0}, {390, 844}});
  page.window->setWindowScene(scene);
  page.page = std::make_shared<platform::UIViewController>();
  page.page->view()->setFrame(page.window->bounds());
  page.screen = orvu::sharedPlayerViewController();
  Host::say("host: lays the player screen's view out in its page, below a bar of " +
            std::to_string(static_cast<int>(kPageBar)) + " points");
  page.page->addChild(page.screen);
  page.screen->view()->setFrame(platform::CGRect{{0, kPageBar}, {390, 220}});
  page.page->view()->addSubview(page.screen->view());
  page.screen->didMove(page.page);
  // Loading the view started the screen's observers: it handles the ready
  // item, which starts playback, before anything is shown.
  if (!check(Host::waitFor([&] { return host.player()->rate() != 0.0f; }),
             "the video started before the page was shown"))
    return std::nullopt;
  Host::say("host: a key window shows the page");
  page.window->setRootViewController(page.page);
  page.window->makeKeyAndVisible();
  if (!check(Host::waitFor([&] { return page.screen->isAppeared(); }),
             "the player screen appeared"))
    return std::nullopt;
  return page;
}

// What the viewer sees of the embedded screen: the watermark over the video
// and under the controls, the play button showing that it plays, the video
// within the screen's own view.
bool showsItsPlaybackWithin(const orvu::PlayerViewController& screen) {
  const auto view = screen.viewIfLoaded();
  if (!view || !screen.playerControl) return check(false, "the screen shows its overlay");
  const auto& views = view->subviews();
  const auto overlay = std::find(views.begin(), views.end(), screen.playerControl);
  const bool marked = screen.waterMarkScene && overlay != views.begin() && overlay != views.end() &&
                      std::dynamic_pointer_cast<platform::SKView>(*(overlay - 1));
  const auto play = screen.playerControl->playBtn.lock();
  const auto layer = screen.playerLayer() ? screen.playerLayer()->frame() : platform::CGRect{};
  return check(marked, "the watermark lies over the video, under the controls") &
         check(play && play->isSelected(), "the play button shows that the video plays") &
         check(view->frame().origin.y == kPageBar && layer == view->bounds(),
               "the video fills the screen's view, below the page's bar");
}

// The host leaves its page, taking the player screen out of it: the one
// screen is free again for whatever shows it next.
void leavePage(const EmbeddedScreen& page) {
  Host::say("host: leaves its page, taking the player screen out of it");
  page.screen->willMove(nullptr);
  page.screen->view()->removeFromSuperview();
  page.screen->removeFromParent();
}

}  // namespace

bool playerScreen(Host& host, VideoService& service) {
  // What the library kept of the viewer's earlier session: the speed chosen
  // then, which the video's configuration asks to keep.
  Host::say("host: the viewer chose " + std::string(kKeptSpeed.text) +
            " in an earlier session (kept by the library)");
  orvu::AssetListManager::shared()->saveConservedSpeed(
      std::make_shared<orvu::PlaybackSpeedOptionType>(false, kKeptSpeed.text, kKeptSpeed.rate));

  std::shared_ptr<orvu::OrvuAsset> asset;
  const auto page = embedWhileReady(host, service, asset);
  if (!page) return false;
  const auto& shown = page->screen;
  printOutline("at readiness", *shown);
  const bool within = showsItsPlaybackWithin(*shown);
  auto player = host.player();
  const std::string id = VideoService::kFpsVideo;
  const std::string rate = "didChangePlayerRateFor " + id + " " + kKeptSpeed.rateText;
  bool autoplay = check(player->rate() == kKeptSpeed.rate && hasCallback(host, rate),
                        "the screen started playback at the kept " + std::string(kKeptSpeed.text) +
                            " and told the host");
  if (player->rate() == 0.0f) {
    Host::say("host: play");
    player->play();
  }
  Host::play(1);
  printOutline("after the first second", *shown);
  bool captioned = chooseCaptionTwice(host, service, *asset, *shown);
  bool watched = watchWaterMark(host, *shown, 8, 0.25);

  Host::say("host: enterFullscreen()");
  shown->enterFullscreen();
  Host::play(1);
  const bool full = check(shown->presentingViewController() == page->page,
                          "the screen went full screen over the page");
  Host::say("host: exitFullscreen()");
  shown->exitFullscreen();
  Host::play(1);
  const bool back = check(shown->parent() == page->page, "the screen came back into the page");
  Host::say("host: setBackgroundMode(true)");
  shown->setBackgroundMode(true);

  bool sent = enterBackgroundSendingUsage(service);
  Host::say("host: the app becomes active");
  platform::NotificationCenter::defaultCenter()->post(
      platform::UIApplication::didBecomeActiveNotification);
  host.printNewRequests();

  Host::say("host: lets the video play to its end");
  const std::string end = "playbackDidPlayToEndFor " + id;
  for (int step = 0; step < 40 && !hasCallback(host, end); ++step) Host::play(0.5);
  host.printNewRequests();
  const bool passed =
      within & autoplay & captioned & watched & full & back &
      check(sent, "the API-usage counts were sent") &
      check(backgroundCallbacks(host) == std::vector<std::string>{"didEnterBackgroundModeFor " + id,
                                                                  "didExitBackgroundModeFor " + id},
            "the screen told the host it left and regained the picture") &
      check(hasCallback(host, end), "the screen told the host the video played to its end") &
      check(host.errors().empty(), "no error reached the host");
  leavePage(*page);
  return passed;
}

bool clippedPlayerScreen(Host& host, VideoService& service) {
  Host::say("host: plays the fps video clipped to its first " + secondsText(kScreenClipEnd));
  auto clipping = std::make_shared<orvu::Clipping>(std::nullopt, 0, kScreenClipEnd, true);
  std::shared_ptr<orvu::OrvuAsset> asset;
  const auto page =
      embedWhileReady(host, service, asset, std::make_shared<orvu::PlayerOptions>(clipping));
  if (!page) return false;
  const auto& shown = page->screen;
  printOutline("at readiness", *shown);
  const auto slider = shown->playerControl ? shown->playerControl->seekSlider.lock() : nullptr;
  bool window = check(slider && slider->minimumValue() == 0.0f &&
                          slider->maximumValue() == static_cast<float>(kScreenClipEnd),
                      "the slider spans the clip, 0 to " + secondsText(kScreenClipEnd));
  auto player = host.player();
  for (int step = 0; step < 60 && player->rate() != 0.0f; ++step) Host::play(0.5);
  const double at = player->currentTime().seconds();
  Host::say("host: the player stopped at " + secondsText(at));
  printOutline("at the clip's end", *shown);
  const bool stopped =
      check(player->rate() == 0.0f && at >= kScreenClipEnd - 1e-6 && at < kScreenClipEnd + 1.0,
            "playback stopped at the clip's end (" + secondsText(kScreenClipEnd) + ")");
  leavePage(*page);
  return window & stopped & check(host.errors().empty(), "no error reached the host");
}

}  // namespace host
