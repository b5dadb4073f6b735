// The caption controller's cues: which track a row loads, the download into
// the caches directory, the cache per track, the clip window, and caption
// addresses that must not name files outside the caches directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/uiplayer/SubtitlesViewModelFixture.hpp"

namespace {

using namespace captiontest;

// Reads the bytes untranslated, so comparisons are exact. A file that cannot be opened gives an
// empty string instead of an error.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every entry under `root` but those under `skipped`, with what it holds.
std::map<std::string, std::string> snapshot(const fs::path& root,
                                            const std::vector<fs::path>& skipped) {
  // Keyed by full path, so two snapshots can be compared entry by entry. Directories get a marker
  // in place of content, which makes an added or removed one show up too.
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    // Paths are compared as the iterator spells them, so the skipped ones must be built from the
    // same root. Without stopping the recursion, only the directory's own entry would be left out
    // and its contents still listed.
    if (std::find(skipped.begin(), skipped.end(), it->path()) != skipped.end()) {
      it.disable_recursion_pending();
      continue;
    }
    out[it->path().string()] = it->is_directory() ? "<dir>" : readFile(it->path());
  }
  return out;
}

// Several tests must show that something did not happen, which gives no signal to wait for. They
// wait for a later download instead and look at the state afterwards.
class CueLoadingTest : public SubtitlesViewModelTest {
 protected:
  // Another track loaded and installed through a second controller without a
  // delegate: every download asked for before it has been parsed by the time
  // it is installed.
  void fence() {
    // A new path for each call makes every fence a request of its own, and the common prefix lets
    // a test filter fences out of the server's journal.
    auto path = "/fence/" + std::to_string(++fences) + ".vtt";
    server.answer(path, ok(kEnglishCues));
    // With no delegate, this controller adds nothing to the calls that a test later takes from the
    // recorded list.
    auto other = SubtitlesViewModel::make(item(kFrEnDe), Tracks{track(url(path), "fr")},
                                          config(true, true), {}, nullptr);
    ASSERT_TRUE(other->selectCaption(track(url(path), "fr"), other->mediaPlayerItem(), false));
    ASSERT_TRUE(pumpMainUntil([&] { return other->allowCaptionSearch(); }));
  }
  int fences = 0;
};

TEST_F(CueLoadingTest, TwoPassesPickTheTrackARowLoads) {
  // A track with this captionName is expected to serve the "en" row ahead of one whose label and
  // language code match, even when it stands later in the list.
  const std::string dialog = "public.accessibility.transcribes-spoken-dialog";
  server.answer("/c/*", ok(kEnglishCues));
  struct Case {
    const char* name;
    const char* row;                                         // language code, "" for the off row
    // An absent value means that the track lacks the field; without a file it has no url at all.
    std::vector<std::tuple<Text, Text, Text, Text>> tracks;  // file, lang, label, captionName
    const char* loads;                                       // none: nothing loads
  } cases[] = {
      {"the off row: the first unnamed track",
       "",
       {{"a.vtt", "de", "Deutsch", "A"}, {"b.vtt", "fr", "Francais", std::nullopt}},
       "b.vtt"},
      // A language row without identifier or title never takes another
      // track's cues for its own.
      {"a language row: its own track, not the first unnamed one",
       "fr",
       {{"a.vtt", "de", "Deutsch", std::nullopt}, {"b.vtt", "fr", "Other", std::nullopt}},
       "b.vtt"},
      {"a language row: not a track without a label",
       "de",
       {{"a.vtt", "xx", "Other", "A"}, {"b.vtt", "yy", std::nullopt, "B"}},
       nullptr},
      {"the label is the row's name",
       "de",
       {{"a.vtt", "xx", "Other", "A"}, {"b.vtt", "yy", "Deutsch", "B"}},
       "b.vtt"},
      {"the language code",
       "de",
       {{"a.vtt", "xx", "Other", "A"}, {"b.vtt", "de", "German", "B"}},
       "b.vtt"},
      {"the identifier wins over a label",
       "en",
       {{"a.vtt", "en", "English", "A"}, {"b.vtt", "xx", "Other", dialog}},
       "b.vtt"},
      {"an identified track without a url: the second pass",
       "en",
       {{std::nullopt, "xx", "Other", dialog}, {"b.vtt", "xx", "English", "B"}},
       "b.vtt"},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own folder, so the repeated names a.vtt and b.vtt still give distinct
    // addresses and a request can be tied to its case.
    auto folder = "/c/" + std::to_string(++number) + "/";
    Tracks tracks;
    for (const auto& [file, lang, label, name] : c.tracks)
      tracks.push_back(
          track(file ? std::optional(url(folder + *file)) : std::nullopt, lang, label, name));
    auto model = make(item(kFrEnDe), tracks);
    // Rows are found by language code, and the off row is the one whose code is empty.
    std::shared_ptr<ClosedCaptionOptionType> row;
    for (const auto& each : model->availableCaptions())
      if (each->languageCode() == c.row) row = each;
    ASSERT_TRUE(row);
    // Counted before loading, so that in a case that loads nothing the fence must account for the
    // only new request.
    const auto before = server.journal().size();
    model->loadSearchableCaptions(row);
    if (!c.loads) {
      fence();
      EXPECT_FALSE(model->allowCaptionSearch());
      auto journal = server.journal();
      EXPECT_EQ(journal.size(), before + 1);  // the fence's own
      continue;
    }
    ASSERT_TRUE(pumpMainUntil([&] { return model->allowCaptionSearch(); }));
    auto journal = server.journal();
    ASSERT_FALSE(journal.empty());
    // Comparing the path as well as the enabled search shows which track was picked, since every
    // file here is answered with the same cues.
    EXPECT_EQ(journal.back().path, folder + c.loads);
  }
}

TEST_F(CueLoadingTest, AChosenTrackDownloadsOnceThenComesFromTheCache) {
  server.answer("/c/en.vtt", ok(kEnglishCues));
  server.answer("/c/fr.vtt", ok(kFrenchCues));
  auto en = namedTrack(url("/c/en.vtt"), "en");
  auto fr = namedTrack(url("/c/fr.vtt"), "fr");
  auto model = make(item(kFrEnDe), Tracks{en, fr});
  takeCalls();

  choose(*model, "en");
  // The main loop has not been pumped since the choice, so the cues cannot be in place yet.
  EXPECT_FALSE(model->allowCaptionSearch());
  ASSERT_TRUE(pumpMainUntil([&] { return model->allowCaptionSearch(); }));
  EXPECT_EQ(texts(model->currentSelectedSearchableCaptions()), "hello");
  // The button is hidden as soon as the track is chosen and comes back enabled once its cues are
  // installed.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"button hidden", "button allowed enabled"}));
  // The body is stored unchanged under the last path component of its address.
  EXPECT_EQ(readFile(platform::Home::caches() / "en.vtt"), kEnglishCues);

  choose(*model, "fr");
  ASSERT_TRUE(pumpMainUntil([&] { return model->allowCaptionSearch(); }));
  EXPECT_EQ(texts(model->currentSelectedSearchableCaptions()), "bonjour");
  takeCalls();

  // Back to a track already loaded: installed at once, nothing fetched.
  choose(*model, "en");
  // Nothing is pumped before this check, so choosing a track from the cache has to install its
  // cues within the call itself.
  EXPECT_TRUE(model->allowCaptionSearch());
  EXPECT_EQ(texts(model->currentSelectedSearchableCaptions()), "hello");
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"button hidden", "button allowed enabled"}));
  EXPECT_EQ(server.requestCount("/c/en.vtt"), 1u);
  EXPECT_EQ(server.requestCount("/c/fr.vtt"), 1u);
}

TEST_F(CueLoadingTest, SearchDisabledNeverDownloads) {
  server.answer("/c/en.vtt", ok(kEnglishCues));
  auto en = track(url("/c/en.vtt"), "en");
  // A configuration with the search turned off and no configuration at all must have the same
  // effect.
  for (auto options :
       {std::optional(config(true, false)), std::optional<orvu::Meta_PlayerConfigOptions>()}) {
    auto model = make(item(kFrEnDe), Tracks{en}, options);
    ASSERT_TRUE(model->selectCaption(en, model->mediaPlayerItem(), false));
    // The fence's own controller has the search enabled, so its finished download shows that
    // downloading works while en.vtt stays unrequested.
    fence();
    EXPECT_FALSE(model->allowCaptionSearch());
    EXPECT_FALSE(model->currentSelectedSearchableCaptions());
  }
  EXPECT_EQ(server.requestCount("/c/en.vtt"), 0u);
}

TEST_F(CueLoadingTest, AnswersWithoutCuesInstallNothing) {
  struct Case {
    const char* name;
    LoopbackAnswer answer;
    // Only bytes that cannot be decoded count as a parsing error. Readable text that holds no cue,
    // such as stamps without hours, gives an empty result and prints nothing.
    bool printsParseError;
  } cases[] = {
      {"an error page", ok("<html>Not Found</html>", 404), false},
      {"text without cues", ok("WEBVTT\n\n00:07.000 --> 00:08.000\nno hours\n"), false},
      {"bytes that are not UTF-8", ok("1\n00:00:01,000 --> 00:00:02,000\n\xff\xfe\n"), true},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case keeps a line printed by an earlier one from counting here.
    testsupport::LogCapture log;
    // The wait below looks for this file, so a name reused from an earlier case would end it at
    // once.
    auto file = "bad" + std::to_string(++number) + ".vtt";
    server.answer("/c/" + file, c.answer);
    auto bad = track(url("/c/" + file), "en");
    auto model = make(item(kFrEnDe), Tracks{bad});
    ASSERT_TRUE(model->selectCaption(bad, model->mediaPlayerItem(), false));
    // The body is put in place before it is parsed, on the one callback queue.
    ASSERT_TRUE(pumpMainUntil([&] { return fs::exists(platform::Home::caches() / file); }));
    // The file's presence shows only that the body has arrived; the fence also covers the parsing
    // that follows.
    fence();
    EXPECT_FALSE(model->allowCaptionSearch());
    EXPECT_FALSE(model->currentSelectedSearchableCaptions());
    EXPECT_TRUE(model->parsedCaptions().empty());
    bool printed = false;
    // A match at position 0 makes this a prefix test, so the rest of the line, with the details of
    // the error, may vary.
    for (const auto& line : log.lines())
      printed =
          printed || line.rfind("\"Downloaded subtitltes parsing error\" Error Domain=", 0) == 0;
    EXPECT_EQ(printed, c.printsParseError);
  }
}

TEST_F(CueLoadingTest, ClippedListKeepsCuesInsideTheClipsWholeSeconds) {
  // The cues sit at the edges of the window from 10 to 60 s. "early" starts within second 10 and
  // "late end" ends within second 60, so both are left out, while "also inside" ends at 59.9 s and
  // stays.
  server.answer("/c/en.vtt", ok(cueFile({"00:00:10,400 --> 00:00:12,000\nearly",
                                         "00:00:11,000 --> 00:00:15,000\ninside",
                                         "00:00:20,000 --> 00:01:00,200\nlate end",
                                         "00:00:30,000 --> 00:00:59,900\nalso inside",
                                         "00:01:05,000 --> 00:01:06,000\nafter"})));
  // CMTime(700, 10) is 700 / 10 = 70 s, past the end at 60 s. An active clip with an unusable
  // window is expected to give an empty list, which differs from "none", the result without an
  // active clip.
  struct Case {
    const char* name;
    std::shared_ptr<orvu::Clipping> clip;
    const char* clipped;
  } cases[] = {
      {"10 to 60 s", clip10To60(true), "inside|also inside"},
      {"a clip that is not active", clip10To60(false), "none"},
      {"no clip", nullptr, "none"},
      {"a start after the end", clip10To60(true, platform::CMTime(700, 10)), ""},
      {"a start that is not a number", clip10To60(true, platform::CMTime()), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto en = track(url("/c/en.vtt"), "en");
    auto model = make(item(kFrEnDe), Tracks{en}, config(true, true), c.clip);
    ASSERT_TRUE(model->selectCaption(en, model->mediaPlayerItem(), false));
    ASSERT_TRUE(pumpMainUntil([&] { return model->allowCaptionSearch(); }));
    // The full list ignores the clip; only the second list is narrowed.
    EXPECT_EQ(texts(model->currentSelectedSearchableCaptions()),
              "early|inside|late end|also inside|after");
    EXPECT_EQ(texts(model->currentSelectedClippedSearchableCaptions()), c.clipped);
    // The same track again, from the cache: the clipped list is made anew.
    ASSERT_TRUE(model->selectCaption(en, model->mediaPlayerItem(), false));
    EXPECT_EQ(texts(model->currentSelectedClippedSearchableCaptions()), c.clipped);
  }
}

// The screen decides from the lists whether its settings offer the search,
// when it is told the search is enabled: they are in place by then, after a
// download and from the cache, clipped or not.
TEST_F(CueLoadingTest, TheListsAreInPlaceWhenTheSearchIsEnabled) {
  server.answer("/c/en.vtt", ok(cueFile({"00:00:11,000 --> 00:00:15,000\ninside"})));
  for (bool clipped : {false, true}) {
    SCOPED_TRACE(clipped ? "clipped" : "not clipped");
    auto en = track(url("/c/en.vtt"), "en");
    auto model = make(item(kFrEnDe), Tracks{en}, config(true, true), clip10To60(clipped));
    std::vector<std::string> seen;
    // Records both lists at the moment of each button call. Reading them after the wait would not
    // show whether they were there when the delegate was told.
    delegate->onButton = [&] {
      seen.push_back(texts(model->currentSelectedSearchableCaptions()) + " / " +
                     texts(model->currentSelectedClippedSearchableCaptions()));
    };
    const std::string expected = clipped ? "inside / inside" : "inside / none";
    ASSERT_TRUE(model->selectCaption(en, model->mediaPlayerItem(), false));
    ASSERT_TRUE(pumpMainUntil([&] { return model->allowCaptionSearch(); }));
    ASSERT_FALSE(seen.empty());
    // Only the last call matters: the button is hidden first, before the new cues are installed.
    EXPECT_EQ(seen.back(), expected);
    // Emptied so that the second selection, served from the cache, has to produce a call of its
    // own.
    seen.clear();
    ASSERT_TRUE(model->selectCaption(en, model->mediaPlayerItem(), false));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), expected);
    // The closure refers to locals of this iteration, while the delegate belongs to the fixture
    // and outlives them.
    delegate->onButton = nullptr;
  }
}

TEST_F(CueLoadingTest, ALateDownloadIsCachedButDoesNotReplaceALaterChoice) {
  // The slow file comes from a server of its own, so that it holds up no
  // other download.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    // The flag is set under the mutex, so a handler that is just about to wait cannot miss the
    // notification.
    void release() {
      std::lock_guard lock(mutex);
      open = true;
      opened.notify_all();
    }
  };
  // Shared with the route's handler and the releaser, so the gate lives as long as the last of
  // them.
  auto gate = std::make_shared<Gate>();
  LoopbackServer slow;
  ASSERT_TRUE(slow.start());
  slow.route("/en.vtt", [gate](const auto&) {
    std::unique_lock lock(gate->mutex);
    // The predicate covers spurious wakeups and a gate opened before the wait began. After 30 s
    // the handler answers anyway, so a stuck test still ends.
    gate->opened.wait_for(lock, std::chrono::seconds(30), [&] { return gate->open; });
    return ok(kEnglishCues);
  });
  // Declared after the slow server and therefore destroyed before it. If an assertion ends the
  // test early, the gate opens first and the handler is not left waiting while the server is torn
  // down.
  struct Releaser {
    std::shared_ptr<Gate> gate;
    ~Releaser() { gate->release(); }
  } releaser{gate};
  server.answer("/c/fr.vtt", ok(kFrenchCues));
  auto en = namedTrack(slow.urlString("/en.vtt"), "en");
  auto fr = namedTrack(url("/c/fr.vtt"), "fr");
  auto model = make(item(kFrEnDe), Tracks{en, fr});

  choose(*model, "en");
  // The request must have reached the slow server before the second choice; otherwise the first
  // download might not be under way yet.
  ASSERT_TRUE(pumpMainUntil([&] { return slow.requestCount("/en.vtt") == 1; }));
  choose(*model, "fr");
  ASSERT_TRUE(pumpMainUntil([&] { return model->allowCaptionSearch(); }));
  // Drops the calls made by both choices, so the empty list checked below speaks for the late
  // download alone.
  takeCalls();

  gate->release();
  // The late cues must be in the cache before the next checks, which would otherwise pass simply
  // because nothing had arrived.
  ASSERT_TRUE(cached(*model, *en));
  EXPECT_EQ(texts(model->currentSelectedSearchableCaptions()), "bonjour");
  EXPECT_TRUE(takeCalls().empty());

  choose(*model, "en");
  // Checked without pumping: the late download was kept, so this choice needs no second request.
  EXPECT_EQ(texts(model->currentSelectedSearchableCaptions()), "hello");
  EXPECT_EQ(slow.requestCount("/en.vtt"), 1u);
}

TEST_F(CueLoadingTest, AControllerGoneBeforeItsDownloadEndsGetsNothing) {
  server.answer("/c/gone.vtt", ok(kEnglishCues));
  auto gone = track(url("/c/gone.vtt"), "en");
  auto model = make(item(kFrEnDe), Tracks{gone});
  takeCalls();
  ASSERT_TRUE(model->selectCaption(gone, model->mediaPlayerItem(), false));
  // Gives up the test's reference with the download still pending. The file is put in place all
  // the same, which the next wait relies on.
  model.reset();
  ASSERT_TRUE(pumpMainUntil([&] { return fs::exists(platform::Home::caches() / "gone.vtt"); }));
  fence();
  // The one call comes from the selection itself. An enabling call would mean that the finished
  // download had still reached the delegate.
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"button hidden"});
}

TEST_F(CueLoadingTest, TracksSharingAFileNameKeepTheirOwnCues) {
  server.answer("/a/same.vtt", ok(kEnglishCues));
  server.answer("/b/same.vtt", ok(kFrenchCues));
  auto en = namedTrack(url("/a/same.vtt"), "en");
  auto fr = namedTrack(url("/b/same.vtt"), "fr");
  auto model = make(item(kFrEnDe), Tracks{en, fr});
  // Both are chosen without waiting in between, so the second selection starts before the first
  // one's cues are installed, and both bodies are stored as same.vtt.
  choose(*model, "en");
  choose(*model, "fr");
  ASSERT_TRUE(cached(*model, *en));
  ASSERT_TRUE(cached(*model, *fr));
  // The lookup throws for a track that is not there, which is why both tracks are first confirmed
  // to be cached.
  EXPECT_EQ(texts(model->parsedCaptions().at(*en)), "hello");
  EXPECT_EQ(texts(model->parsedCaptions().at(*fr)), "bonjour");
  EXPECT_EQ(texts(model->currentSelectedSearchableCaptions()), "bonjour");
}

// A caption address comes from a server; its last path component becomes
// the name of a file that is replaced.
TEST_F(CueLoadingTest, HostileCaptionAddressesTouchNothingOutsideTheCaches) {
  // Answers addresses under this prefix with valid cues, so a request that should not be made
  // would succeed and be noticed.
  server.answer("/h*", ok(kEnglishCues));
  // Written before the first snapshot, this file lies outside the caches directory and must keep
  // its content.
  std::ofstream(home.path() / "Library" / "keep.txt") << "kept";
  // The test's own playlists, and the URL cache's directory.
  const std::vector<fs::path> unwatched = {videoFolder(),
                                           platform::Home::caches() / "OrvuURLCache"};
  auto before = snapshot(home.path(), unwatched);
  struct Case {
    const char* name;
    const char* path;
    // For "/h/..%2F..%2Fx.vtt" the path decodes to "/h/../../x.vtt". Its last component is x.vtt,
    // so the file lands directly in the caches directory.
    const char* storedAs;  // "" when nothing may load
  } cases[] = {
      {"the server's root", "/", ""},
      {"ends in ..", "/h/c/..", ""},
      {"encoded ..", "/h/c/%2E%2E", ""},
      {"the directory itself", "/h/.", ""},
      {"a leading dot", "/h/.hidden.vtt", ""},
      {"an encoded NUL", "/h/x%00.vtt", ""},
      // The platform's names: a final slash is dropped, and the path is
      // decoded before it is split.
      {"ends in a slash", "/h/", "h"},
      {"encoded parent steps", "/h/..%2F..%2Fx.vtt", "x.vtt"},
  };
  std::vector<std::string> fetched;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto hostile = track(url(c.path), "en");
    auto model = make(item(kFrEnDe), Tracks{hostile});
    ASSERT_TRUE(model->selectCaption(hostile, model->mediaPlayerItem(), false));
    if (*c.storedAs) {
      ASSERT_TRUE(pumpMainUntil([&] { return model->allowCaptionSearch(); }));
      EXPECT_EQ(readFile(platform::Home::caches() / c.storedAs), kEnglishCues);
      fetched.push_back(c.path);
    } else {
      fence();
      EXPECT_FALSE(model->allowCaptionSearch());
    }
  }
  // The fences' own requests are left out. The rest must equal the fetched addresses in order,
  // percent escapes included, so the refused ones caused no request at all.
  std::vector<std::string> requested;
  for (const auto& request : server.journal())
    if (request.path.rfind("/fence/", 0) != 0) requested.push_back(request.path);
  EXPECT_EQ(requested, fetched);
  auto after = snapshot(home.path(), unwatched);
  // Whatever existed before must still be there with the same content, which rules out both
  // deletion and overwriting.
  for (const auto& [path, held] : before) {
    auto found = after.find(path);
    ASSERT_NE(found, after.end()) << path;
    EXPECT_EQ(found->second, held) << path;
  }
  for (const auto& [path, held] : after) {
    // A new entry must be a direct child of the caches directory, so a file in a subfolder fails
    // just like one outside.
    if (!before.count(path)) {
      EXPECT_EQ(fs::path(path).parent_path(), platform::Home::caches()) << path;
    }
  }
}

}  // namespace
