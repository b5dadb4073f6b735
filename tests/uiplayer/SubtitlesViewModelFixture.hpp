// The caption controller's fixture: player items made from master playlists,
// caption tracks served by a loopback service, a recording delegate.

#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/SubtitlesViewModel.hpp"
#include "Platform/AVFoundation/AVMediaCharacteristic.hpp"
#include "Platform/AVFoundation/AVMediaSelectionGroup.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/CoreMedia/CMTime.hpp"
#include "Platform/Foundation/Home.hpp"
#include "tests/support/ListText.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/TrackedErrors.hpp"

namespace captiontest {

namespace fs = std::filesystem;
using orvu::ClosedCaption;
using orvu::ClosedCaptionOptionType;
using orvu::SubtitlesViewModel;
using testsupport::LoopbackAnswer;
using testsupport::LoopbackServer;
using testsupport::pumpMainUntil;
using Tracks = std::vector<std::shared_ptr<ClosedCaption>>;
using Text = std::optional<std::string>;

// An answer of the loopback service with `body`.
inline LoopbackAnswer ok(std::string body, int status = 200) {
  LoopbackAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

// One SUBTITLES rendition of a master playlist.
struct Rendition {
  const char* language;
  const char* name;
  const char* characteristics = nullptr;
  bool isDefault = false;
};

inline std::string masterPlaylist(const std::vector<Rendition>& renditions) {
  std::string text = "#EXTM3U\n";
  for (const auto& r : renditions) {
    text += std::string("#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"") + r.name +
            "\",LANGUAGE=\"" + r.language +
            "\",AUTOSELECT=NO,DEFAULT=" + (r.isDefault ? "YES" : "NO") + ",URI=\"s/" + r.language +
            ".m3u8\"";
    if (r.characteristics) text += std::string(",CHARACTERISTICS=\"") + r.characteristics + "\"";
    text += "\n";
  }
  text += renditions.empty() ? "#EXT-X-STREAM-INF:BANDWIDTH=800000\n"
                             : "#EXT-X-STREAM-INF:BANDWIDTH=800000,SUBTITLES=\"s\"\n";
  return text + "video.m3u8\n";
}

inline const std::vector<Rendition> kFrEnDe = {
    {"fr", "Francais"},
    {"en-US", "English", "public.accessibility.transcribes-spoken-dialog"},
    {"de", "Deutsch"}};

// Caption files: numbered cues, times with hours.
inline std::string cueFile(const std::vector<std::string>& cues) {
  std::string text;
  int number = 1;
  for (const auto& cue : cues) text += std::to_string(number++) + "\n" + cue + "\n\n";
  return text;
}

inline const std::string kEnglishCues = cueFile({"00:00:01,000 --> 00:00:02,000\nhello"});
inline const std::string kFrenchCues = cueFile({"00:00:03,000 --> 00:00:04,000\nbonjour"});

inline std::shared_ptr<ClosedCaption> track(Text url, Text lang, Text label = std::nullopt,
                                            Text captionName = std::nullopt,
                                            bool isSelected = false) {
  return std::make_shared<ClosedCaption>(std::move(url), std::move(lang), std::move(label),
                                         std::move(captionName), false, isSelected);
}

// A track that only its language code ties to a row: named and labelled
// unlike any row.
inline std::shared_ptr<ClosedCaption> namedTrack(std::string url, const std::string& lang) {
  return track(std::move(url), lang, "label " + lang, "name " + lang);
}

// A clip from 10 s to 60 s, active or not, its start moved where given.
inline std::shared_ptr<orvu::Clipping> clip10To60(bool clipped,
                                                  std::optional<platform::CMTime> start = {}) {
  auto made = std::make_shared<orvu::Clipping>(std::nullopt, 10, 60, clipped);
  if (start) made->setClipStart(*start);
  return made;
}

inline orvu::Meta_PlayerConfigOptions config(bool showCaptionsControl, bool enableCaptionSearch) {
  orvu::Meta_PlayerConfigOptions options;
  options.mut().showCaptionsControl = showCaptionsControl;
  options.mut().enableCaptionSearch = enableCaptionSearch;
  return options;
}

class RecordingDelegate : public orvu::SubtitlesViewModelDelegate {
 public:
  void seekToCaption(std::int64_t at) override { calls.push_back("seek " + std::to_string(at)); }
  void updateCaptionSearchButton(bool isAllowed, bool isEnabled) override {
    calls.push_back(std::string("button ") + (isAllowed ? "allowed" : "hidden") +
                    (isEnabled ? " enabled" : ""));
    if (onButton) onButton();
  }
  void notifyCaptionChange(const std::shared_ptr<ClosedCaptionOptionType>& caption) override {
    calls.push_back("change to '" + caption->languageCode() + "'");
  }
  std::vector<std::string> calls;
  // Runs inside each button call: what the screen would read then.
  std::function<void()> onButton;
};

// The texts of a list of entries, "none" when absent.
inline std::string texts(const std::optional<SubtitlesViewModel::Entries>& entries) {
  if (!entries) return "none";
  std::string out;
  for (const auto& entry : *entries) testsupport::appendListed(out, "|", entry->displayText());
  return out;
}

class SubtitlesViewModelTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    LoopbackServer::trustTestCA();
    ASSERT_TRUE(server.start());
    testsupport::openAnalyticsEvents();
    fs::create_directories(platform::Home::caches());
  }

  std::shared_ptr<platform::AVPlayerItem> item(const std::vector<Rendition>& renditions) {
    auto folder = videoFolder() / std::to_string(++videos);
    fs::create_directories(folder);
    std::ofstream(folder / "master.m3u8") << masterPlaylist(renditions);
    // Kept: a controller holds its item weakly.
    return items.emplace_back(platform::AVPlayerItem::make(
        platform::AVURLAsset::make(platform::URL::fileURLWithPath(folder.string(), true))));
  }
  // Where the test's master playlists are written.
  fs::path videoFolder() const { return home.path() / "videos"; }
  std::shared_ptr<SubtitlesViewModel> make(
      const std::shared_ptr<platform::AVPlayerItem>& playerItem, std::optional<Tracks> tracks,
      std::optional<orvu::Meta_PlayerConfigOptions> options = config(true, true),
      std::shared_ptr<orvu::Clipping> clip = nullptr) {
    return SubtitlesViewModel::make(playerItem, std::move(tracks), options, delegate,
                                    std::move(clip));
  }
  std::string url(const std::string& path) const { return server.urlString(path); }

  // The name of the item's selected legible option, "" for none.
  static std::string shown(const platform::AVPlayerItem& playerItem) {
    auto group = playerItem.asset()->mediaSelectionGroup(platform::AVMediaCharacteristic::legible);
    auto option = playerItem.currentMediaSelection().selectedMediaOption(group);
    return option ? option->displayName() : "";
  }
  // The rows' language codes ("off" for the off row), the marked ones starred.
  static std::string rows(const SubtitlesViewModel& model) {
    std::string out;
    for (const auto& row : model.availableCaptions()) {
      if (!out.empty()) out += ",";
      if (row->isSelected()) out += "*";
      out += row == ClosedCaptionOptionType::off() ? "off" : row->languageCode();
    }
    return out;
  }
  // The analytics events queued since the last call, with their payloads.
  std::vector<std::string> newEvents() {
    auto events = orvu::TallyoTrackingManager::shared()->fields().pendingEvents;
    std::vector<std::string> out;
    for (auto i = seenEvents; i < events.size(); ++i) {
      std::string line = events[i]["name"].get<std::string>();
      if (events[i].contains("payload")) line += " " + events[i]["payload"].dump();
      out.push_back(line);
    }
    seenEvents = events.size();
    return out;
  }
  // Loads the cues for the row of `languageCode`, as choosing it does.
  static void choose(SubtitlesViewModel& model, const std::string& languageCode) {
    for (const auto& row : model.availableCaptions())
      if (row->languageCode() == languageCode) return model.loadSearchableCaptions(row);
    ADD_FAILURE() << "no row " << languageCode;
  }
  std::vector<std::string> takeCalls() { return std::exchange(delegate->calls, {}); }
  // Waits until the entries of `which` are cached.
  static bool cached(const SubtitlesViewModel& model, const ClosedCaption& which) {
    return pumpMainUntil([&] { return model.parsedCaptions().count(which) == 1; });
  }

  LoopbackServer server;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::vector<std::shared_ptr<platform::AVPlayerItem>> items;
  int videos = 0;
  std::size_t seenEvents = 0;
};

}  // namespace captiontest
