/*
 * Exercises the per-suite settings store by comparing two views of it: what a UserDefaults object
 * answers, and what its plist file holds when read back without that object. Each test runs on the
 * temporary home of its fixture, and the suite name decides which file below the preferences
 * directory is used. Files that must exist before a suite is opened are planted first, because the
 * status and the first values come from that opening. The cross-process tests start this same
 * binary again on a single DISABLED_ test and hand it the home through an environment variable.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempHome.hpp"

using platform::Date;
using platform::FileManager;
using platform::Home;
using platform::PropertyListFormat;
using platform::PropertyListSerialization;
using platform::PropertyValue;
using platform::UserDefaults;
using Status = UserDefaults::Status;

namespace {

// A literal becomes a string_view that ends before its terminating zero, so the zero is not among
// the bytes.
std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// What another process would read: the suite's file as it is on disk.
std::optional<PropertyValue> onDisk(const std::string& suite) {
  // Goes round UserDefaults on purpose: a value that was only kept in memory would not show up
  // here.
  auto contents = FileManager::defaultManager().contents(Home::preferences() / (suite + ".plist"));
  // A missing file gives no value, which compares unequal to any expected PropertyValue, so
  // callers need no separate check that the file exists.
  if (!contents) return std::nullopt;
  PropertyListFormat format{};
  auto value = PropertyListSerialization::propertyList(*contents, nullptr, &format);
  // Checked on every read, so each test that calls this also proves that its last write used the
  // binary format.
  EXPECT_EQ(format, PropertyListFormat::binary);
  return value;
}

// Plants a file before the suite that owns it is opened. The function is void because the ASSERT
// macros leave by a plain return; a failure here therefore ends only the helper, and the calling
// test runs on, already marked as failed.
void writeFile(const std::string& name, const std::vector<std::uint8_t>& contents) {
  auto& files = FileManager::defaultManager();
  // The directory comes first, since no suite may have written to this home yet and the write
  // needs a place to go.
  ASSERT_TRUE(files.createDirectory(Home::preferences(), true));
  ASSERT_TRUE(files.write(Home::preferences() / name, contents));
}

}  // namespace

using UserDefaultsTest = testsupport::TempHomeTest;

TEST_F(UserDefaultsTest, TypedValuesPersistAsOneBinaryPlistPerSuite) {
  auto suite = UserDefaults::suite("com.orvu.library");
  // A suite without a file is a normal, empty one, not an error.
  ASSERT_EQ(suite->status(), Status::ok);
  EXPECT_EQ(suite, UserDefaults::suite("com.orvu.library"));  // one object per name

  // Nested below "map" further down, so dictionaries inside dictionaries make the round trip too.
  PropertyValue::Dictionary resume{{"resumeTime", 12.5}, {"timestamp", 1'800'000'000.0}};
  PropertyValue::Array list{1, "two"};
  EXPECT_TRUE(suite->set("text", "en"));
  EXPECT_TRUE(suite->set("index", 2));
  EXPECT_TRUE(suite->set("rate", 1.25));
  EXPECT_TRUE(suite->set("flag", true));
  EXPECT_TRUE(suite->set("bytes", PropertyValue::Data{0, 255}));
  // The half second shows that dates keep their fraction.
  EXPECT_TRUE(suite->set("when", Date{1'800'000'000.5}));
  EXPECT_TRUE(suite->set("list", list));
  EXPECT_TRUE(suite->set("map", PropertyValue::Dictionary{{"v1", resume}}));

  EXPECT_EQ(suite->string("text"), "en");
  EXPECT_EQ(suite->integer("index"), 2);
  EXPECT_EQ(suite->doubleValue("rate"), 1.25);
  EXPECT_EQ(suite->boolValue("flag"), true);
  EXPECT_EQ(suite->data("bytes"), (PropertyValue::Data{0, 255}));
  EXPECT_EQ(suite->date("when"), Date{1'800'000'000.5});
  EXPECT_EQ(suite->array("list"), list);
  EXPECT_EQ(suite->dictionary("map")->at("v1"), PropertyValue(resume));
  EXPECT_EQ(suite->object("index"), PropertyValue(2));
  // Strict kinds and absent keys answer none.
  EXPECT_FALSE(suite->doubleValue("index"));
  // No conversion takes place between kinds: the integer 2 is not offered as a double, nor is the
  // text "en" parsed as a number.
  EXPECT_FALSE(suite->integer("text"));
  EXPECT_FALSE(suite->object("absent"));

  EXPECT_TRUE(suite->removeObject("flag"));
  // Removing a key that was not there counts as success, so callers need not look first.
  EXPECT_TRUE(suite->removeObject("never there"));
  EXPECT_FALSE(suite->object("flag"));
  // The file must equal the whole dictionary, which also shows that the removal of "flag" reached
  // the disk.
  EXPECT_EQ(onDisk("com.orvu.library"), PropertyValue(suite->dictionaryRepresentation()));
  // Eight keys were set and "flag" was removed, which leaves seven.
  EXPECT_EQ(suite->dictionaryRepresentation().size(), 7u);
  // The exact listing also proves that the ten changes above left no temporary file behind.
  EXPECT_EQ(FileManager::defaultManager().contentsOfDirectory(Home::preferences()),
            (std::vector<std::string>{"com.orvu.library.plist"}));
}

TEST_F(UserDefaultsTest, SuitesNeverShareAFileAndStandardUsesTheBundleIdentifier) {
  // The name is set before standard() is called, as it decides which suite that call answers.
  UserDefaults::setStandardSuiteName("com.example.app");
  auto standard = UserDefaults::standard();
  EXPECT_EQ(standard->suiteName(), "com.example.app");
  // The standard suite is not a separate store: asking for its name gives the same object, so both
  // routes see the same values.
  EXPECT_EQ(standard, UserDefaults::suite("com.example.app"));
  auto crashes = UserDefaults::suite("com.orvu.crashes");
  ASSERT_TRUE(standard->set("v1", PropertyValue::Data{1}));
  ASSERT_TRUE(crashes->set("crashLogs", "[]"));

  EXPECT_FALSE(crashes->object("v1"));
  EXPECT_FALSE(standard->object("crashLogs"));
  // The whole file is compared, not one key, so an entry that strayed in from the other suite
  // would fail here.
  EXPECT_EQ(onDisk("com.example.app"),
            PropertyValue(PropertyValue::Dictionary{{"v1", PropertyValue::Data{1}}}));
  EXPECT_EQ(onDisk("com.orvu.crashes"),
            PropertyValue(PropertyValue::Dictionary{{"crashLogs", "[]"}}));
}

TEST_F(UserDefaultsTest, UnsafeSuiteNamesAreRefusedAndNeverBecomePaths) {
  // Separators, a parent step, a percent-encoded slash, a leading dot and an embedded zero are all
  // covered. The zero needs the explicit length 3, since a string built from the bare literal
  // would end at "a".
  for (std::string name : {std::string(""), std::string("a/b"), std::string("../up"),
                           std::string("a\\b"), std::string("a%2Fb"), std::string(".hidden"),
                           std::string("a\0b", 3), std::string("/abs")}) {
    auto suite = UserDefaults::suite(name);
    // A refused name still yields an object that can be called; it answers nothing and turns down
    // each change, so callers need no null check.
    EXPECT_EQ(suite->status(), Status::refusedName) << name;
    EXPECT_FALSE(suite->set("k", 1)) << name;
    EXPECT_FALSE(suite->removeObject("k")) << name;
    EXPECT_FALSE(suite->object("k"));
    EXPECT_TRUE(suite->dictionaryRepresentation().empty());
  }
  // The listing is of the home itself: not even the preferences directory may have been made for a
  // refused name.
  EXPECT_EQ(FileManager::defaultManager().contentsOfDirectory(home.path()),
            std::vector<std::string>{});
}

TEST_F(UserDefaultsTest, UnreadableFilesLeaveTheSuiteEmptyAndAreKeptAside) {
  auto valid = PropertyListSerialization::data(PropertyValue::Dictionary{{"a", 1}, {"b", "text"}},
                                               PropertyListFormat::binary);
  ASSERT_TRUE(valid);
  // A binary property list ends in a fixed-size trailer that a reader needs to find everything
  // else, so losing the last 5 bytes spoils the file although its start still looks right.
  auto truncated = std::vector<std::uint8_t>(valid->begin(), valid->end() - 5);
  // This one is a well-formed property list, but its root is an array, and a suite can only be a
  // dictionary.
  auto array = PropertyListSerialization::data(PropertyValue::Array{1}, PropertyListFormat::xml);
  struct Case {
    const char* suite;
    std::vector<std::uint8_t> contents;
  } cases[] = {
      {"garbage", bytes("not a property list")},
      {"truncated", truncated},
      {"not-a-dictionary", *array},
      {"empty-file", {}},
  };
  for (const auto& c : cases) {
    writeFile(std::string(c.suite) + ".plist", c.contents);
    // An earlier kept-aside copy must survive too.
    writeFile(std::string(c.suite) + ".plist.corrupt", bytes("earlier"));
    // Opened only after both files are in place, as the damage is found on opening.
    auto suite = UserDefaults::suite(c.suite);
    EXPECT_EQ(suite->status(), Status::corrupt) << c.suite;
    EXPECT_FALSE(suite->statusMessage().empty());
    EXPECT_TRUE(suite->dictionaryRepresentation().empty());

    // A damaged file does not block the suite: the write succeeds and starts a new file holding
    // just this entry.
    ASSERT_TRUE(suite->set("new", 1)) << c.suite;
    auto& files = FileManager::defaultManager();
    auto base = Home::preferences() / c.suite;
    // The name ending in ".corrupt" is taken, so the damaged bytes go to ".corrupt.1". The result
    // is compared with the contents themselves, so for "empty-file" a missing copy is not mistaken
    // for an empty one.
    EXPECT_EQ(files.contents(base.string() + ".plist.corrupt.1"), c.contents) << c.suite;
    EXPECT_EQ(files.contents(base.string() + ".plist.corrupt"), bytes("earlier"));
    EXPECT_EQ(onDisk(c.suite), PropertyValue(PropertyValue::Dictionary{{"new", 1}}));
  }
}

// Temporary files that writes cut short by the end of their process left
// are swept when the suite is opened; other suites' stay until theirs is.
TEST_F(UserDefaultsTest, OpeningASuiteSweepsItsInterruptedWrites) {
  // A good file stands beside the leftovers, so the sweep has to tell them apart by name: a
  // leading dot, the file's name, then a suffix.
  writeFile("swept.plist", *PropertyListSerialization::data(PropertyValue::Dictionary{{"a", 1}},
                                                            PropertyListFormat::binary));
  writeFile(".swept.plist.Ab3xQ9", bytes("half a write"));
  writeFile(".swept.plist.Zz0001", bytes("another"));
  writeFile(".other.plist.Ab3xQ9", bytes("not this suite's"));
  auto suite = UserDefaults::suite("swept");
  // The sweep must not cost the suite its real file.
  EXPECT_EQ(suite->integer("a"), 1);
  auto& files = FileManager::defaultManager();
  EXPECT_FALSE(files.fileExists(Home::preferences() / ".swept.plist.Ab3xQ9"));
  EXPECT_FALSE(files.fileExists(Home::preferences() / ".swept.plist.Zz0001"));
  // The leftover of "other" stays, since only the suite being opened may clean up after itself.
  EXPECT_TRUE(files.fileExists(Home::preferences() / ".other.plist.Ab3xQ9"));
}

TEST_F(UserDefaultsTest, AFileThatCannotBeKeptAsideIsNeverOverwritten) {
  // A directory in the place of the suite's file cannot be read nor linked.
  ASSERT_TRUE(FileManager::defaultManager().createDirectory(
      Home::preferences() / "blocked.plist/inside", true));
  auto suite = UserDefaults::suite("blocked");
  // Unreadable is kept apart from corrupt: here there are no bytes to judge or to set aside, so
  // writing is refused altogether.
  EXPECT_EQ(suite->status(), Status::unreadable);
  EXPECT_FALSE(suite->set("k", 1));
  EXPECT_FALSE(suite->object("k"));  // a failed write is undone
  EXPECT_TRUE(
      FileManager::defaultManager().fileExists(Home::preferences() / "blocked.plist/inside"));
}

TEST_F(UserDefaultsTest, UnusableHomeAnswersEmptyAndFailsWrites) {
  // A plain file is made to serve as the home, so no directory can be created below it.
  ASSERT_TRUE(FileManager::defaultManager().write(home.path() / "file", bytes("x")));
  ::setenv("ORVU_HOME", (home.path() / "file").c_str(), 1);
  auto suite = UserDefaults::suite("under.a.file");
  EXPECT_EQ(suite->status(), Status::unreadable);
  EXPECT_FALSE(suite->set("k", 1));
  EXPECT_TRUE(suite->dictionaryRepresentation().empty());

  ::unsetenv("ORVU_HOME");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  // A name not used above, because a name already opened would give back its existing object. No
  // variable that could name a home is set any more at this point.
  auto homeless = UserDefaults::suite("no.home");
  EXPECT_EQ(homeless->status(), Status::unreadable);
  EXPECT_FALSE(homeless->set("k", 1));
}

TEST_F(UserDefaultsTest, ValuesTheFileCannotHoldAreRefusedWithoutPoisoningTheSuite) {
  auto suite = UserDefaults::suite("com.orvu.values");
  ASSERT_TRUE(suite->set("kept", 1));
  // The byte 0xFF cannot occur in UTF-8, so this text has no valid form in the file.
  EXPECT_FALSE(suite->set("bad", "\xff"));
  // Uses a key that already has a value, to show that a refused change leaves the old value 1 in
  // place.
  EXPECT_FALSE(suite->set("kept", std::string("a\0b", 3)));
  EXPECT_FALSE(suite->object("bad"));
  EXPECT_EQ(suite->integer("kept"), 1);
  // The refused values must not linger in the suite, or this write of the whole dictionary would
  // fail as well.
  EXPECT_TRUE(suite->set("later", 2));
  EXPECT_EQ(onDisk("com.orvu.values"),
            PropertyValue(PropertyValue::Dictionary{{"kept", 1}, {"later", 2}}));
}

TEST_F(UserDefaultsTest, SetEntriesChangesOnlyTheNamedEntriesAndIsUndoneWhenNotWritten) {
  using Dictionary = PropertyValue::Dictionary;
  // One entry that replaces ("b") and one that is new ("c"). With {a: 1, b: 2} stored before, the
  // result is {a: 1, b: 20, c: 3}; anything that is not a dictionary gives way to just these two.
  const Dictionary changes{{"b", 20}, {"c", 3}};
  const struct {
    const char* name;
    std::optional<PropertyValue> before;
    Dictionary after;
  } cases[] = {
      {"absent", std::nullopt, changes},
      {"another kind", PropertyValue("text"), changes},
      {"a dictionary", Dictionary{{"a", 1}, {"b", 2}}, Dictionary{{"a", 1}, {"b", 20}, {"c", 3}}},
  };
  auto suite = UserDefaults::suite("com.orvu.entries");
  // An unrelated key, so the comparisons of the whole suite would notice if setEntries touched its
  // neighbours.
  ASSERT_TRUE(suite->set("other", 7));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts "map" into its starting state, where no value means that the key must be absent. The
    // same step is repeated below, because the successful call changes it.
    ASSERT_TRUE(c.before ? suite->set("map", *c.before) : suite->removeObject("map"));
    EXPECT_TRUE(suite->setEntries("map", changes));
    EXPECT_EQ(suite->object("map"), PropertyValue(c.after));
    EXPECT_EQ(onDisk("com.orvu.entries"), PropertyValue(suite->dictionaryRepresentation()));

    // A write that fails leaves the suite as it was.
    ASSERT_TRUE(c.before ? suite->set("map", *c.before) : suite->removeObject("map"));
    const auto kept = suite->dictionaryRepresentation();
    // Here "b" could be stored and "bad" could not. Neither may be applied, so "b" must not become
    // 21.
    EXPECT_FALSE(suite->setEntries("map", Dictionary{{"b", 21}, {"bad", "\xff"}}));
    EXPECT_EQ(suite->dictionaryRepresentation(), kept);
    EXPECT_EQ(onDisk("com.orvu.entries"), PropertyValue(kept));
  }
}

// A value equal to the stored one leaves the file alone (each write is an
// atomic replacement, so a rewrite shows as a new inode); any other value,
// another kind with the same meaning included, is written.
TEST_F(UserDefaultsTest, SettingTheStoredValueAgainRewritesNothing) {
  const struct {
    const char* name;
    PropertyValue before;
    PropertyValue after;
    // Whether the second set is expected to replace the file.
    bool rewritten;
  } cases[] = {
      {"the same text", PropertyValue("en"), PropertyValue("en"), false},
      {"the same empty text", PropertyValue(""), PropertyValue(""), false},
      {"the same dictionary", PropertyValue::Dictionary{{"a", 1}},
       PropertyValue::Dictionary{{"a", 1}}, false},
      {"other text", PropertyValue("en"), PropertyValue("fr"), true},
      {"an integer then a real", PropertyValue(1), PropertyValue(1.0), true},
      {"an integer then a flag", PropertyValue(1), PropertyValue(true), true},
  };
  auto suite = UserDefaults::suite("com.orvu.unchanged");
  // Identifies the file now behind the suite's path. It must be called after a first write, as
  // stat fails when there is no file.
  auto inode = [] {
    struct stat st {};
    EXPECT_EQ(::stat((Home::preferences() / "com.orvu.unchanged.plist").c_str(), &st), 0);
    return st.st_ino;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(suite->set("key", c.before));
    // Taken after the starting value is written, so only the second set can account for a
    // difference.
    auto before = inode();
    // Skipping the write still reports success.
    EXPECT_TRUE(suite->set("key", c.after));
    // The old file keeps its inode until the new one takes over its name, so a single replacement
    // cannot show the same number.
    EXPECT_EQ(inode() != before, c.rewritten);
    // Tells kinds apart as well: after 1 and then 1.0, the file must hold the real and not the
    // integer.
    EXPECT_EQ(onDisk("com.orvu.unchanged"),
              PropertyValue(PropertyValue::Dictionary{{"key", c.after}}));
  }
}

TEST_F(UserDefaultsTest, ConcurrentWritersAllLand) {
  auto suite = UserDefaults::suite("com.orvu.threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value, since the loop goes on changing t while the threads
    // run. The suite can be captured by reference because the threads are joined before it goes
    // out of scope.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // Keys run from "0.0" to "3.24", so no two threads write the same one and each can expect
        // its own value back at once.
        auto key = std::to_string(t) + "." + std::to_string(i);
        EXPECT_TRUE(suite->set(key, i));
        EXPECT_EQ(suite->integer(key), i);
        // The result is unused; the call makes a full read run against the other threads' writes.
        suite->dictionaryRepresentation();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // 4 threads with 25 keys each make 100, so a lost update would show as a smaller count.
  EXPECT_EQ(suite->dictionaryRepresentation().size(), 100u);
  EXPECT_EQ(onDisk("com.orvu.threads"), PropertyValue(suite->dictionaryRepresentation()));
}

// Runs only inside the child process started by the test below.
TEST_F(UserDefaultsTest, DISABLED_ChildProcessWrites) {
  // Without the variable the test was not started by its parent and skips itself. The home must be
  // switched before the suite is opened, since that decides where the file lies.
  const char* home = std::getenv("ORVU_DEFAULTS_CHILD_HOME");
  if (!home) GTEST_SKIP();
  ::setenv("ORVU_HOME", home, 1);
  auto suite = UserDefaults::suite("com.orvu.shared");
  ASSERT_TRUE(suite->set("from", "child"));
  ASSERT_TRUE(suite->set("count", 3));
}

TEST_F(UserDefaultsTest, ASecondProcessReadsWhatTheFirstWrote) {
  // A fatal check, as the reads below mean nothing if the child did not finish its writes.
  ASSERT_EQ(testsupport::runTestInChildProcess("UserDefaultsTest.DISABLED_ChildProcessWrites",
                                               "ORVU_DEFAULTS_CHILD_HOME", home.path().string()),
            "");

  // Opened only after the child has ended, so these values can only have come from the file.
  auto suite = UserDefaults::suite("com.orvu.shared");
  EXPECT_EQ(suite->status(), Status::ok);
  EXPECT_EQ(suite->string("from"), "child");
  EXPECT_EQ(suite->integer("count"), 3);
}

namespace {

// Two processes on one suite: a writer of large values, and processes that
// only open the suite meanwhile (as a host and its extensions share one).
constexpr const char* kSharedSuite = "group.com.orvu.writers";
// Must stay at 256 or below: the values differ by a single byte, which would repeat beyond that.
constexpr int kLargeWrites = 200;
// 307,200 bytes, so that each write takes long enough for an opening in the other process to fall
// within it.
constexpr std::size_t kLargeValueSize = 300 * 1024;

// Fills the value with the low byte of its index, so the content tells which write it came from.
// Write 199 is 307,200 bytes of 199.
PropertyValue::Data largeValue(int index) {
  return PropertyValue::Data(kLargeValueSize, static_cast<std::uint8_t>(index));
}

}  // namespace

// Runs only inside a child process started by the test below: writes large
// values one after the other, then leaves a mark beside the home.
TEST_F(UserDefaultsTest, DISABLED_ChildWritesLargeValues) {
  const char* shared = std::getenv("ORVU_DEFAULTS_CHILD_HOME");
  if (!shared) GTEST_SKIP();
  ::setenv("ORVU_HOME", shared, 1);
  auto suite = UserDefaults::suite(kSharedSuite);
  // Failures are counted and reported once at the end, so that one failed write does not stop the
  // loop.
  int failed = 0;
  for (int i = 0; i < kLargeWrites; ++i) {
    if (!suite->set("large", largeValue(i))) ++failed;
  }
  // Not fatal on purpose: the mark below has to be written even after failures, since the opener
  // waits for it.
  EXPECT_EQ(failed, 0) << "of " << kLargeWrites << " writes";
  ASSERT_TRUE(FileManager::defaultManager().write(std::string(shared) + ".done", bytes("")));
}

// Runs only inside a child process started by the test below: opens the
// suite afresh, one launch after the other, until the writer is done.
TEST_F(UserDefaultsTest, DISABLED_ChildOpensTheSuite) {
  const char* shared = std::getenv("ORVU_DEFAULTS_CHILD_HOME");
  if (!shared) GTEST_SKIP();
  ::setenv("ORVU_HOME", shared, 1);
  const std::string done = std::string(shared) + ".done";
  int openings = 0;
  // The upper limit ends the loop if the writer dies before it leaves its mark.
  for (; openings < 100'000 && !FileManager::defaultManager().fileExists(done); ++openings) {
    // Within one launch the name would give back the object already made, and the file would not
    // be opened again.
    platform::Launch::relaunchForTesting();
    UserDefaults::suite(kSharedSuite);
  }
  // Shows in the log how many openings ran against the writer; a very low number means that the
  // two hardly overlapped.
  std::printf("opened the suite %d times\n", openings);
}

// Opening a suite never takes away the write another live process is
// making: every one of the writer's writes lands, and the last one is what
// the file holds.
TEST_F(UserDefaultsTest, OpeningASuiteLeavesAnotherProcesssWriteInFlightAlone) {
  // A directory below the test's own home, so the mark "shared.done" lands beside it yet still
  // inside that home.
  const auto shared = home.path() / "shared";
  int writer =
      testsupport::startTestInChildProcess("UserDefaultsTest.DISABLED_ChildWritesLargeValues",
                                           "ORVU_DEFAULTS_CHILD_HOME", shared.string());
  // Stops before the opener is started, which without a writer would never see the mark and would
  // run up to its limit.
  ASSERT_GT(writer, 0);
  int opener = testsupport::startTestInChildProcess("UserDefaultsTest.DISABLED_ChildOpensTheSuite",
                                                    "ORVU_DEFAULTS_CHILD_HOME", shared.string());
  // The writer is waited for first, because the opener ends only once the writer has left its
  // mark.
  auto wrote = testsupport::waitForChildProcess(writer, 300);
  auto opened = testsupport::waitForChildProcess(opener, 60);
  EXPECT_TRUE(wrote.succeeded()) << "the writer ended with " << wrote.describe();
  EXPECT_TRUE(opened.succeeded()) << "the opener ended with " << opened.describe();
  ::setenv("ORVU_HOME", shared.c_str(), 1);
  // The last index is 199, so the file must hold that value whole; an earlier one would mean that
  // a later write was lost.
  EXPECT_EQ(UserDefaults::suite(kSharedSuite)->data("large"), largeValue(kLargeWrites - 1));
}
