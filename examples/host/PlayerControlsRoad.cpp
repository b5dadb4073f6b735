#include "examples/host/PlayerControlsRoad.hpp"

#include "OrvuFramework/UIPlayer/AutoCompleterViewController.hpp"
#include "OrvuFramework/UIPlayer/CollapseInSettingsController.hpp"
#include "OrvuFramework/UIPlayer/CollapseInSettingsRow.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/SearchableCaptionType.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionsController.hpp"
#include "OrvuFramework/UIPlayer/SelfSizingTableView.hpp"
#include "OrvuFramework/UIPlayer/Utils/VideoStyleSlider.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/AVKit/AVPictureInPictureController.hpp"
#include "Platform/UIKit/UISearchBar.hpp"
#include "Platform/UIKit/UITableView.hpp"
#include "examples/host/PresentedScreen.hpp"
#include "tests/support/FpsVideoExtras.hpp"
#include "tests/support/ViewerGestures.hpp"

namespace host {

using testsupport::VideoService;

namespace {

// Controls that hid themselves come back with a tap on the picture.
void bringBackControls(const std::shared_ptr<orvu::PlayerControlsView>& overlay) {
  auto container = overlay->controlsContainerView.lock();
  if (container && container->isHidden()) {
    Host::say("viewer: taps the picture");
    testsupport::tapZone(overlay, 1);
  }
}

// The viewer taps a button of the overlay; only one that is shown, in a view
// that is shown.
bool tapShown(const std::shared_ptr<orvu::PlayerControlsView>& overlay,
              const std::weak_ptr<platform::UIButton>& outlet, const std::string& name) {
  bringBackControls(overlay);
  auto button = outlet.lock();
  auto holder = button ? button->superview() : nullptr;
  if (!check(button && !button->isHidden() && holder && !holder->isHidden(),
             "the " + name + " button is shown"))
    return false;
  Host::say("viewer: taps " + name);
  return testsupport::tap(button);
}

// Waits until the player plays again after a seek, then says where.
bool playingAgain(orvu::PlayerViewController& screen, const std::string& what) {
  auto player = screen.player();
  bool playing = Host::waitFor([&] { return player->rate() > 0 && !screen.pendingSeekTime; });
  Host::say("host: " + what + ": at " + secondsText(player->currentTime().seconds()) + ", rate " +
            figure(player->rate()));
  return check(playing, what + ": playing again");
}

// The option sheet the screen presents once `name` is tapped; the viewer
// picks the row titled `title`. True once the sheet is gone again.
bool pickInSheet(orvu::PlayerViewController& screen,
                 const std::weak_ptr<platform::UIButton>& button, const std::string& name,
                 const std::string& title) {
  if (!tapShown(screen.playerControl, button, name)) return false;
  std::shared_ptr<orvu::SelectableOptionsController> sheet;
  Host::waitFor([&] {
    sheet = std::dynamic_pointer_cast<orvu::SelectableOptionsController>(
        screen.presentedViewController());
    return sheet != nullptr;
  });
  if (!check(sheet != nullptr, "the " + name + " sheet is shown")) return false;
  std::string rows;
  std::optional<std::size_t> index;
  for (std::size_t i = 0; i < sheet->dataSource.size(); ++i) {
    const auto rowTitle = sheet->dataSource[i]->optionTitle();
    rows += (rows.empty() ? "" : ", ") + rowTitle;
    if (rowTitle == title) index = i;
  }
  Host::say("host: the " + name + " sheet lists " + rows);
  if (!check(index.has_value(), "the " + name + " sheet offers " + title)) return false;
  Host::say("viewer: picks " + title);
  if (!check(testsupport::tapRow(sheet->tableView(), *index),
             "the " + name + " sheet took the tap"))
    return false;
  // The sheet closes itself a moment after the choice.
  Host::play(0.5, 0.1);
  return check(Host::waitFor([&] { return screen.presentedViewController() != sheet; }),
               "the " + name + " sheet closed");
}

// The viewer opens the settings sheet, goes to the caption search, types a
// word of the chosen track's cues and picks the first cue found: the screen
// seeks to its start and plays on once the search is gone.
bool searchCaptions(Host& host, VideoService& service, orvu::PlayerViewController& screen) {
  // The settings offer the search once the chosen track's cues are in.
  Host::waitFor(
      [&] { return screen.isSettingAvailable(orvu::Meta_CollapseSettings::captionSearch); });
  if (!tapShown(screen.playerControl, screen.playerControl->settingsBtn, "settings")) return false;
  std::shared_ptr<orvu::CollapseInSettingsController> settings;
  Host::waitFor([&] {
    settings = std::dynamic_pointer_cast<orvu::CollapseInSettingsController>(
        screen.presentedViewController());
    return settings != nullptr;
  });
  if (!check(settings != nullptr, "the settings sheet is shown")) return false;
  std::string rows;
  std::optional<std::size_t> searchRow;
  for (std::size_t i = 0; i < settings->dataSource.size(); ++i) {
    const orvu::CollapseInSettingsRow row(settings->dataSource[i]);
    rows += (rows.empty() ? "" : ", ") + row.title();
    if (auto value = row.detailText()) rows += " (" + *value + ")";
    if (settings->dataSource[i].option == orvu::Meta_CollapseSettings::captionSearch) searchRow = i;
  }
  Host::say("host: the settings sheet lists " + rows);
  Host::say("viewer: picks the caption search");
  if (!check(searchRow && testsupport::tapRow(settings->tableView(), *searchRow),
             "the settings sheet offers the caption search"))
    return false;
  // The screen opens the search once the settings sheet has gone.
  Host::play(0.5, 0.1);
  std::shared_ptr<orvu::AutoCompleterViewController> search;
  Host::waitFor([&] {
    search = std::dynamic_pointer_cast<orvu::AutoCompleterViewController>(
        screen.presentedViewController());
    return search != nullptr;
  });
  if (!check(search != nullptr, "the caption search is shown")) return false;
  Host::say("host: the caption search lists " + std::to_string(search->searchResults().size()) +
            " cues");
  auto bar = search->textSearchBar();
  if (!check(bar != nullptr, "the caption search has its field")) return false;
  Host::say("viewer: types \"" + std::string(kControlsSearchWord) + "\"");
  testsupport::typeInto(bar, kControlsSearchWord);
  // The list follows the typing after half a second of quiet.
  Host::play(0.6, 0.1);
  for (const auto& entry : search->searchResults()) {
    auto cue = std::dynamic_pointer_cast<orvu::SearchableCaptionType>(entry);
    Host::say("host: found \"" + entry->optionTitle() + "\"" +
              (cue ? " at " + secondsText(cue->fromTime()) : ""));
  }
  if (!check(search->searchResults().size() == 1, "the search found the one cue")) return false;
  Host::say("viewer: picks the first cue");
  testsupport::tapRow(search->tableView(), 0);
  // The search closes itself a moment after the pick; once it is gone the
  // screen plays on.
  Host::play(1, 0.1);
  if (!check(Host::waitFor([&] { return screen.presentedViewController() != search; }),
             "the caption search closed"))
    return false;
  std::string seek;
  for (const auto& line : host.screenCallbacks())
    if (line.starts_with("didSeekFor ")) seek = line;
  Host::say("host: the screen told " + seek);
  if (!playingAgain(screen, "after the caption search")) return false;

  // The search's level rides on the session's next update, which the viewer
  // waits for with the video paused: a new quality starts a new session.
  const auto level = [&] {
    for (const auto& document : service.sessionDocuments()) {
      auto patched = service.patchedDocument(document.value("session", ""));
      if (patched && patched->contains("captionSearch")) return patched->value("captionSearch", "");
    }
    return std::string();
  };
  if (!tapShown(screen.playerControl, screen.playerControl->playBtn, "pause")) return false;
  // At most one period of the session's update timer, then the request's
  // own way to the service.
  if (level().empty()) Host::play(10.5);
  Host::waitFor([&] { return !level().empty(); });
  Host::say("service: the session's caption search went as far as \"" + level() + "\"");
  return check(level() == "seek", "the session tells of a seek from the caption search") &&
         tapShown(screen.playerControl, screen.playerControl->playBtn, "play") &&
         playingAgain(screen, "after the pause");
}

}  // namespace

bool playerControls(Host& host, VideoService& service) {
  const auto presented = PresentedScreen::present();
  if (!presented) return false;
  const auto& screen = presented->screen;
  auto asset =
      presented->playUntilHandled(host, service, VideoService::kFpsVideo, "demo-token-controls");
  if (!asset) return false;
  auto player = screen->player();
  if (player->rate() == 0.0f) {
    Host::say("host: play");
    player->play();
  }
  Host::play(2);
  const auto& controls = screen->playerControl;
  auto& overlay = *controls;

  bool skips =
      tapShown(controls, overlay.fwdBtn, "forward") && playingAgain(*screen, "after the skip") &&
      tapShown(controls, overlay.rewindBtn, "backward") && playingAgain(*screen, "after the skip");

  bool dragged = false;
  if (auto slider = overlay.seekSlider.lock()) {
    bringBackControls(controls);
    Host::say("viewer: drags the seek slider to " + secondsText(kControlsDragTo));
    dragged = check(testsupport::drag(*slider, kControlsDragTo), "the slider took the drag") &&
              playingAgain(*screen, "after the drag");
  }

  // The chapter sheet seeks to the chapter's start and goes on playing.
  const auto& chapter = testsupport::FpsVideoExtras::kChapters[kControlsChapter];
  bool chapters = pickInSheet(*screen, overlay.chaptersBtn, "chapters", chapter.title) &&
                  check(Host::waitFor([&] {
                          // The sheet's close took half a second of playing.
                          const double now = player->currentTime().seconds();
                          return now >= chapter.startSeconds && now < chapter.startSeconds + 1;
                        }),
                        "playing from the chapter's start");
  Host::say("host: after the chapter: at " + secondsText(player->currentTime().seconds()));

  // The caption sheet switches the captions on in the chosen language and
  // fetches that track's cues for the search.
  const auto& track = testsupport::FpsVideoExtras::kCaptionTracks[kControlsCaptionTrack];
  const auto captionPath = testsupport::FpsVideoExtras::captionPath(VideoService::kFpsVideo, track);
  const auto captionFetches = service.server().requestCount(captionPath);
  bool captions = pickInSheet(*screen, overlay.captionsBtn, "captions", track.label) &&
                  check(Host::waitFor([&] {
                          return service.server().requestCount(captionPath) == captionFetches + 1;
                        }),
                        "the chosen track's cues were fetched");
  host.printNewRequests();
  bool searched = captions && searchCaptions(host, service, *screen);

  bool speed = pickInSheet(*screen, overlay.playbackRateHiddenBtn, "speed", kControlsSpeed) &&
               check(player->rate() == kControlsRate, "playing at " + std::string(kControlsSpeed));

  // The new quality reloads the stream: a new item, a new licence.
  const auto licencesBefore = service.server().requestCount(VideoService::kLicencePaths[0]);
  const auto earlierScene = screen->waterMarkScene;
  bool quality = pickInSheet(*screen, overlay.adaptationsBtn, "quality", kControlsQuality) &&
                 presented->waitUntilHandled(earlierScene);
  host.printNewRequests();
  quality = quality &&
            check(service.server().requestCount(VideoService::kLicencePaths[0]) > licencesBefore,
                  "the new quality came with a licence of its own");
  Host::play(1);

  bool pip = false;
  if (auto controller = screen->pipController) {
    Host::say("system: Picture in Picture is possible");
    controller->setPictureInPicturePossibleForTesting(true);
    Host::waitFor([&] {
      auto button = overlay.pipBtn.lock();
      return button && !button->isHidden();
    });
    pip = tapShown(controls, overlay.pipBtn, "Picture in Picture");
    Host::say("system: the picture moves to its own window");
    pip = pip && controller->willStartPictureInPictureForTesting();
    Host::play(1);
    Host::say("system: the viewer brings the picture back");
    pip = pip && controller->restoreUserInterfaceForTesting([](bool) {}) &&
          controller->didStopPictureInPictureForTesting();
    pip = check(pip, "Picture in Picture started and ended") &&
          check(Host::waitFor([&] { return player->rate() == kControlsRate; }),
                "playing on at " + std::string(kControlsSpeed) + " in the screen");
  } else {
    check(false, "the screen set up Picture in Picture");
  }
  Host::play(1);

  const double resumeBefore = asset->playbackResumeTime().seconds();
  Host::say("host: the asset's resume time is " + secondsText(resumeBefore));
  bool closed = tapShown(controls, overlay.closeBtn, "close") &&
                check(Host::waitFor([&] { return !screen->presentingViewController(); }),
                      "the screen closed");
  Host::play(1);
  Host::say("host: the asset's resume time is " +
            secondsText(asset->playbackResumeTime().seconds()));
  host.printNewRequests();
  return skips & dragged & chapters & captions & searched & speed & quality & pip & closed &
         check(asset->playbackResumeTime().seconds() == resumeBefore,
               "closing mid-way left the asset's resume time alone") &
         check(host.errors().empty(), "no error reached the host");
}

}  // namespace host
