/*
 * Checks how an error is turned into JSON and what reporting it does to a tracking session. The
 * payload tests call TallyoErrorPayload::make directly. The session tests report through tracking,
 * then read its fields at once or advance the time and look into the resulting update with
 * expectAt. Licence load times and the caption search level are covered too: switching analytics
 * off drops errors and licence times, but the level still rises.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Telemetry/TallyoErrorPayload.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/telemetry/AnalyticsServiceTest.hpp"

namespace analyticstest {
namespace {

using orvu::OrvuError;
using orvu::TallyoCaptionSearchLevel;

// An underlying error with a code and one userInfo entry, so that a payload shows whether both
// were carried over.
std::shared_ptr<const platform::Error> offline() {
  auto error = std::make_shared<platform::Error>("NSURLErrorDomain", -1009, "The Internet is off.");
  error->userInfo = {{"NSErrorFailingURLStringKey", "https://example.test/a.m3u8"}};
  return error;
}

// The OrvuError constructor used here takes a message and a code; the underlying error is attached
// afterwards and may be shared between errors.
OrvuError withUnderlying(std::string message, std::int64_t code,
                         std::shared_ptr<const platform::Error> underlying) {
  OrvuError error(std::move(message), code);
  error.underlyingError = std::move(underlying);
  return error;
}

TEST(ErrorPayload, TheLibraryRangesCarryTheUnderlyingErrorOtherCodesOnlyTheirOwn) {
  struct Case {
    std::int64_t code;
    bool library;
  };
  // The cases sit on both sides of each boundary: library codes run from 2001 to 2999 and from
  // 3101 to 3999. 2000, 3000, 3100 and 4000 fall just outside, and -1005 shows that a negative
  // code is no library code.
  const Case cases[] = {{2000, false}, {2001, true},  {2005, true},  {2999, true},
                        {3000, false}, {3050, false}, {3100, false}, {3101, true},
                        {3999, true},  {4000, false}, {1005, false}, {-1005, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(orvu::TallyoErrorPayload::isLibraryCode(c.code), c.library);
    // For 2005 the payload has "orvu": 2005 and "ios": -1009. For 3050 the same underlying error
    // is ignored, and "ios" holds 3050 itself.
    const auto payload = orvu::TallyoErrorPayload::make(withUnderlying("m", c.code, offline()));
    if (c.library) {
      EXPECT_EQ(
          payload,
          (Json{{"message", "m"},
                {"orvu", c.code},
                {"ios", -1009},
                {"userInfo", {{"NSErrorFailingURLStringKey", "https://example.test/a.m3u8"}}}}));
    } else {
      // The error's own code, even with an underlying error.
      EXPECT_EQ(payload, (Json{{"message", "m"}, {"ios", c.code}}));
    }
    // Without an underlying error only the message and the code.
    EXPECT_EQ(orvu::TallyoErrorPayload::make(OrvuError("m", c.code)),
              (Json{{"message", "m"}, {c.library ? "orvu" : "ios", c.code}}));
  }
}

TEST(ErrorPayload, TheUnderlyingErrorsTextsForPeopleComeAlongWhenItHasThem) {
  auto underlying = std::make_shared<platform::Error>("NSCocoaErrorDomain", 640);
  underlying->localizedFailureReason = "The disk is full.";
  underlying->localizedRecoverySuggestion = "Free some space.";
  underlying->localizedRecoveryOptions = std::vector<std::string>{"Retry", "Cancel"};
  const auto payload =
      orvu::TallyoErrorPayload::make(withUnderlying("Save failed", 2010, underlying));
  // userInfo is present as an empty object although the error has none, whereas the three texts
  // for people appear because they were set.
  EXPECT_EQ(payload, (Json{{"message", "Save failed"},
                           {"orvu", 2010},
                           {"ios", 640},
                           {"userInfo", Json::object()},
                           {"failureReason", "The disk is full."},
                           {"recoverySuggestion", "Free some space."},
                           {"recoveryOptions", {"Retry", "Cancel"}}}));
}

class ErrorReportTest : public AnalyticsServiceTest {};

TEST_F(ErrorReportTest, AnErrorIsAnEventAndAKeyOfTheNextUpdateAndMakesTheSessionIdle) {
  start();
  // The second argument says whether the error is muted. An unmuted one sets both flags at once,
  // before any update is made.
  tracking->trackError(withUnderlying("Network lost", 2005, offline()), false);
  const auto fields = tracking->fields();
  EXPECT_TRUE(fields.isIdle);
  EXPECT_TRUE(fields.shouldWaitForNewEventToResume);
  advance(10, 1);
  const Json payload = {
      {"message", "Network lost"},
      {"orvu", 2005},
      {"ios", -1009},
      {"userInfo", {{"NSErrorFailingURLStringKey", "https://example.test/a.m3u8"}}}};
  // The update carries the payload twice: as the top-level "error" key and inside the event of
  // that name.
  expectAt("/error", payload);
  EXPECT_EQ(eventNames(), std::vector<std::string>{"error"});
  expectAt("/events/0/payload", payload);
}

TEST_F(ErrorReportTest, AMutedErrorIsAnEventAloneAndLeavesTheFlags) {
  start();
  // After an end the client waits for a new event; a muted error is none.
  tracking->updateFields([](auto& f) { f.shouldWaitForNewEventToResume = true; });
  // 3310 is a library code with no underlying error, so its payload has "orvu" and no "ios".
  tracking->trackError(OrvuError("Key request failed", 3310), true);
  auto fields = tracking->fields();
  EXPECT_FALSE(fields.isIdle);
  EXPECT_TRUE(fields.shouldWaitForNewEventToResume);
  // A muted error must not reach the data store, or the next update would carry it as the
  // session's "error" key.
  EXPECT_FALSE(fields.dataStore.contains("error"));
  ASSERT_EQ(fields.pendingEvents.size(), 1U);
  EXPECT_EQ(fields.pendingEvents[0]["name"], "mutedError");
  EXPECT_EQ(fields.pendingEvents[0]["payload"],
            (Json{{"message", "Key request failed"}, {"orvu", 3310}}));
}

TEST_F(ErrorReportTest, AUserInfoTextThatIsNotUtf8DoesNotStopTheUpdate) {
  start();
  auto underlying = std::make_shared<platform::Error>("NSURLErrorDomain", -1001);
  // The bytes FF and FE can't occur in UTF-8, and the JSON library throws by default when it
  // serialises such a string. The text has to be repaired before or while the update is written.
  underlying->userInfo = {{"reason", std::string("bad \xff\xfe bytes")}};
  tracking->trackError(withUnderlying("Timed out", 3312, underlying), false);
  advance(10, 1);
  // Each bad byte becomes one U+FFFD, which is EF BF BD in UTF-8, and the text around them is
  // kept.
  expectAt("/error/userInfo/reason", "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
}

TEST_F(ErrorReportTest, WithAnalyticsOffErrorsAndLicenceTimesAreDropped) {
  start();
  // The start time is set while analytics is still on, so the later licenseDidLoad has a time to
  // measure from and is dropped because of the switch alone.
  tracking->setLicenseRequestStartTime(platform::Date::now().timeIntervalSince1970);
  orvu::Lumeno::setEnableTallyo(false);
  tracking->trackError(OrvuError("m", 2005), false);
  tracking->trackError(OrvuError("m", 2005), true);
  tracking->licenseDidLoad();
  const auto fields = tracking->fields();
  EXPECT_TRUE(fields.pendingEvents.empty());
  EXPECT_EQ(fields.dataStore, Json::object());
  EXPECT_FALSE(fields.isIdle);
}

TEST_F(ErrorReportTest, LicenceLoadDurationIsTheWholeMillisecondsSinceTheRequestStarted) {
  start();
  // Without a start time there is nothing to subtract from, so no duration is stored.
  tracking->licenseDidLoad();  // no request started yet
  EXPECT_FALSE(tracking->fields().dataStore.contains("licenseLoadDuration"));

  tracking->setLicenseRequestStartTime(platform::Date::now().timeIntervalSince1970);
  clock.advance(0.412);
  tracking->licenseDidLoad();
  // 0.412 s on the manual clock gives 412.
  EXPECT_EQ(tracking->fields().dataStore["licenseLoadDuration"], 412);
  advance(10, 1);
  expectAt("/licenseLoadDuration", 412);

  // A later request overwrites it.
  tracking->setLicenseRequestStartTime(platform::Date::now().timeIntervalSince1970);
  clock.advance(0.0405);
  tracking->licenseDidLoad();
  // 40.5 ms is stored as 40: the fraction is dropped.
  EXPECT_EQ(tracking->fields().dataStore["licenseLoadDuration"], 40);
}

TEST_F(ErrorReportTest, TheCaptionSearchLevelOnlyRisesAndIsNotGated) {
  start();
  // Turns on the debug lines that the test compares; it is removed again before the checks after
  // the loop.
  setenv("Lumeno_Debug_Logging", "1", 1);
  testsupport::LogCapture log;
  struct Step {
    TallyoCaptionSearchLevel level;
    const char* stored;  // none: unchanged since the previous step
  };
  // The steps show the ranking: seek follows click as a rise, then search and none are lower and
  // the second seek is equal, so these three change nothing.
  const Step steps[] = {{TallyoCaptionSearchLevel::click, "click"},
                        {TallyoCaptionSearchLevel::seek, "seek"},
                        {TallyoCaptionSearchLevel::search, nullptr},
                        {TallyoCaptionSearchLevel::none, nullptr},
                        {TallyoCaptionSearchLevel::seek, nullptr}};
  std::vector<std::string> expectedLines;
  for (const auto& step : steps) {
    // Erased before each step, so that finding the key afterwards proves this step wrote it. The
    // level itself is a separate field and is left alone.
    tracking->updateFields([](auto& f) { f.dataStore.erase("captionSearch"); });
    tracking->setCaptionSearchLevel(step.level);
    const auto store = tracking->fields().dataStore;
    if (step.stored) {
      EXPECT_EQ(store.value("captionSearch", ""), step.stored);
      expectedLines.push_back(std::string("[orvu] New Caption Search level is ") + step.stored);
    } else {
      EXPECT_FALSE(store.contains("captionSearch")) << store.dump();
    }
  }
  unsetenv("Lumeno_Debug_Logging");
  // Two rises give exactly two lines; a step that changes nothing must print nothing.
  EXPECT_EQ(log.lines(), expectedLines);
  EXPECT_EQ(tracking->fields().captionSearchLevel, TallyoCaptionSearchLevel::seek);
  // A new session keeps the level reached.
  tracking->resetSession();
  EXPECT_EQ(tracking->fields().captionSearchLevel, TallyoCaptionSearchLevel::seek);
}

// The level is recorded here without a call to start(), and still reaches the data store.
TEST_F(ErrorReportTest, TheLevelRisesWithAnalyticsOffToo) {
  orvu::Lumeno::setEnableTallyo(false);
  tracking->setCaptionSearchLevel(TallyoCaptionSearchLevel::click);
  EXPECT_EQ(tracking->fields().captionSearchLevel, TallyoCaptionSearchLevel::click);
  EXPECT_EQ(tracking->fields().dataStore.value("captionSearch", ""), "click");
}

}  // namespace
}  // namespace analyticstest
