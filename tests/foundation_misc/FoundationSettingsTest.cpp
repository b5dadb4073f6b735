/*
 * Checks the settings that stand in for what a system would supply: translated texts, bundles,
 * locale, identifiers and process information. Much of this is state shared by the whole process,
 * so the tests change it through static setters, read it back through the ordinary getters, and in
 * several places put it back afterwards. The locale tests use a fixture for that, as they also
 * change the LANG variable. Several checks alter a setting between two reads to show that the
 * getter does not hold on to an earlier answer.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/Locale.hpp"
#include "Platform/Foundation/LocalizedStrings.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "tests/support/ManualClock.hpp"

using namespace platform;

TEST(LocalizedStrings, LookupReadsTheTableOnEveryUse) {
  // The table is shared by the process, so the test starts by emptying it.
  LocalizedStrings::clear();
  EXPECT_EQ(localizedString("Off", "Off default"), "Off default");
  EXPECT_EQ(localizedString("Off"), "Off");  // untranslated key reads as itself
  LocalizedStrings::set("Off", "Aus");
  EXPECT_EQ(localizedString("Off", "Off default"), "Aus");
  LocalizedStrings::set("Off", "");  // an entry, even empty, wins
  EXPECT_EQ(localizedString("Off", "Off default"), "");
  LocalizedStrings::load({{"licenseRequestTimeout", "Zu langsam"}});  // replaces the table
  // "Off" had an entry until load() replaced the whole table, so the fallback given by the caller
  // shows again.
  EXPECT_EQ(localizedString("Off", "Off default"), "Off default");
  EXPECT_EQ(localizedString("licenseRequestTimeout", "Slow"), "Zu langsam");
  LocalizedStrings::remove("licenseRequestTimeout");
  EXPECT_EQ(LocalizedStrings::lookup("licenseRequestTimeout"), std::nullopt);
}

TEST(Bundle, MainBundleDefaultsAreSettable) {
  auto main = Bundle::main();
  // The same object each time, so what is set through one pointer is seen through the next call.
  EXPECT_EQ(main, Bundle::main());
  EXPECT_EQ(main->bundleIdentifier(), "com.orvu.host");
  EXPECT_EQ(main->shortVersion(), "1.0");
  EXPECT_EQ(main->buildVersion(), "1");
  EXPECT_EQ(main->displayName(), "OrvuHost");

  main->setObject(Bundle::kShortVersionKey, "2.3.4");
  // Setting no value removes the entry, as the count of 0 in the dictionary below confirms.
  main->setObject(Bundle::kNameKey, std::nullopt);
  EXPECT_EQ(Bundle::main()->shortVersion(), "2.3.4");
  EXPECT_EQ(Bundle::main()->displayName(), std::nullopt);
  EXPECT_EQ(main->object("CFBundleShortVersionString"), "2.3.4");
  EXPECT_EQ(main->infoDictionary().count(Bundle::kNameKey), 0u);

  // Entries keep their kind: a number is no text.
  main->setValue(Bundle::kShortVersionKey, PropertyValue(std::int64_t{3}));
  EXPECT_EQ(main->shortVersion(), std::nullopt);
  // The entry is there with its own kind; only the text getter above declines it.
  EXPECT_EQ(main->value(Bundle::kShortVersionKey)->integer(), 3);
  main->setValue(Bundle::kShortVersionKey, std::nullopt);
  EXPECT_EQ(main->value(Bundle::kShortVersionKey), std::nullopt);
}

TEST(Bundle, FoundByIdentifier) {
  // The main bundle is found without having been registered here.
  EXPECT_EQ(Bundle::forIdentifier("com.orvu.host"), Bundle::main());
  EXPECT_EQ(Bundle::forIdentifier("com.example.plugin"), nullptr);
  auto plugin = std::make_shared<Bundle>(std::map<std::string, std::string>{
      {Bundle::kIdentifierKey, "com.example.plugin"}, {Bundle::kShortVersionKey, "5.0"}});
  Bundle::registerBundle(plugin);
  Bundle::registerBundle(std::make_shared<Bundle>());  // no identifier: ignored
  Bundle::registerBundle(nullptr);
  // The registered object itself comes back, not a copy.
  EXPECT_EQ(Bundle::forIdentifier("com.example.plugin"), plugin);
  EXPECT_EQ(Bundle::forIdentifier(""), nullptr);
  Bundle::unregisterBundle("com.example.plugin");
  EXPECT_EQ(Bundle::forIdentifier("com.example.plugin"), nullptr);
}

// Declared outside the platform namespace, so its type name does not belong to the module set up
// below.
struct OutsideAnyModule {};

TEST(Bundle, AClassIsInItsModulesBundleElseInTheMainOne) {
  EXPECT_EQ(Bundle::forClass(typeid(Bundle)), Bundle::main());
  auto module = std::make_shared<Bundle>();
  // The key matches the namespace of platform::Bundle, which is how the class is assigned to this
  // module.
  Bundle::setBundleForModule("platform", module);
  EXPECT_EQ(Bundle::forClass(typeid(Bundle)), module);
  EXPECT_EQ(Bundle::forClass(typeid(OutsideAnyModule)), Bundle::main());
  // A null bundle takes the assignment away, and the class falls back to the main bundle.
  Bundle::setBundleForModule("platform", nullptr);
  EXPECT_EQ(Bundle::forClass(typeid(Bundle)), Bundle::main());
}

// Keeps LANG and the two locale overrides from leaking out of a test: the variable is saved before
// and restored after, and the overrides are cleared.
class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string, because the pointer from getenv may no longer be valid once the
    // variable is changed.
    if (const char* lang = std::getenv("LANG")) saved_ = lang;
  }
  void TearDown() override {
    if (saved_) {
      setenv("LANG", saved_->c_str(), 1);
    } else {
      unsetenv("LANG");
    }
    Locale::setCurrentIdentifier(std::nullopt);
    Locale::setPreferredLanguages(std::nullopt);
  }
  // Empty when LANG was not set at all, in which case it has to be unset again rather than set to
  // some text.
  std::optional<std::string> saved_;
};

TEST_F(LocaleTest, FollowsLangOrFallsBackToUSEnglish) {
  struct Case {
    std::optional<std::string> lang;
    std::string identifier;
    std::string language;
    std::string preferred;
  };
  // For "de_DE.UTF-8" the part from the dot on is dropped, leaving de_DE; the language is what
  // stands before the underscore, and the preferred form swaps that underscore for a hyphen. With
  // ".UTF-8" nothing is left, so it falls back to en_US, as "C" and "POSIX" do.
  std::vector<Case> cases{
      {"de_DE.UTF-8", "de_DE", "de", "de-DE"},
      {"pt_BR", "pt_BR", "pt", "pt-BR"},
      {"fr_CA@euro", "fr_CA", "fr", "fr-CA"},
      {"fr", "fr", "fr", "fr"},
      {"C", "en_US", "en", "en-US"},
      {"POSIX.UTF-8", "en_US", "en", "en-US"},
      {"", "en_US", "en", "en-US"},
      {std::nullopt, "en_US", "en", "en-US"},
      {".UTF-8", "en_US", "en", "en-US"},
  };
  // Each row changes LANG and reads straight away, so a getter that remembered its first answer
  // would fail from the second row on.
  for (const auto& c : cases) {
    if (c.lang) {
      setenv("LANG", c.lang->c_str(), 1);
    } else {
      unsetenv("LANG");
    }
    auto label = c.lang.value_or("(unset)");
    EXPECT_EQ(Locale::currentIdentifier(), c.identifier) << label;
    EXPECT_EQ(Locale::currentLanguageCode(), c.language) << label;
    EXPECT_EQ(Locale::preferredLanguages(), std::vector<std::string>{c.preferred}) << label;
  }
}

TEST_F(LocaleTest, SettingsOverrideTheEnvironmentUntilCleared) {
  // German stays in the environment throughout, so it can show only while no override is set.
  setenv("LANG", "de_DE.UTF-8", 1);
  Locale::setCurrentIdentifier("ja_JP");
  Locale::setPreferredLanguages(std::vector<std::string>{"ja-JP", "en-GB"});
  EXPECT_EQ(Locale::currentIdentifier(), "ja_JP");
  EXPECT_EQ(Locale::currentLanguageCode(), "ja");
  EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"ja-JP", "en-GB"}));

  Locale::setCurrentIdentifier("");  // no language at all
  EXPECT_EQ(Locale::currentLanguageCode(), std::nullopt);

  // Passing no value lifts an override, and LANG counts again.
  Locale::setCurrentIdentifier(std::nullopt);
  Locale::setPreferredLanguages(std::nullopt);
  EXPECT_EQ(Locale::currentIdentifier(), "de_DE");
  EXPECT_EQ(Locale::preferredLanguages(), std::vector<std::string>{"de-DE"});
}

TEST(UUID, RandomVersionFourUpperCaseText) {
  // The fixed 4 is the version digit. The first digit of the fourth group is 8, 9, A or B because
  // its top two bits are the variant, binary 10.
  static const std::regex kForm(
      "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 500; ++i) {
    auto text = UUID::random().uuidString();
    EXPECT_TRUE(std::regex_match(text, kForm)) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 500u);
  UUID fixed;
  fixed.bytes = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  // These bytes do not form a version 4 value (the third group starts with 6): the text shows the
  // bytes as they are and does not correct them.
  EXPECT_EQ(fixed.uuidString(), "00112233-4455-6677-8899-AABBCCDDEEFF");
}

TEST(ProcessInfo, EnvironmentLookup) {
  setenv("Lumeno_Debug_Logging", "", 1);
  EXPECT_EQ(ProcessInfo::environment("Lumeno_Debug_Logging"), "");  // set, empty: a value
  setenv("Lumeno_Debug_Logging", "1", 1);
  EXPECT_EQ(ProcessInfo::environment("Lumeno_Debug_Logging"), "1");
  unsetenv("Lumeno_Debug_Logging");
  EXPECT_EQ(ProcessInfo::environment("Lumeno_Debug_Logging"), std::nullopt);
  EXPECT_EQ(ProcessInfo::environment(""), std::nullopt);
  setenv("A", "x", 1);
  // The environment holds "A=x" as one entry, so a lookup that merely compared the start of
  // entries could take it for a name.
  EXPECT_EQ(ProcessInfo::environment("A=x"), std::nullopt);
}

TEST(ProcessInfo, UptimeFollowsTheProcessClock) {
  // Must exist before the first reading, so that both readings come from the same clock.
  testsupport::ManualClock clock;
  double start = ProcessInfo::systemUptime();
  clock.advance(42.5);
  // Only the difference is checked, since the starting value is not fixed.
  EXPECT_DOUBLE_EQ(ProcessInfo::systemUptime() - start, 42.5);
}

TEST(ProcessInfo, LowPowerModeAndHardwareModel) {
  EXPECT_FALSE(ProcessInfo::isLowPowerModeEnabled());
  ProcessInfo::setLowPowerModeEnabled(true);
  EXPECT_TRUE(ProcessInfo::isLowPowerModeEnabled());
  // Also puts the shared setting back to its initial state.
  ProcessInfo::setLowPowerModeEnabled(false);
  EXPECT_FALSE(ProcessInfo::isLowPowerModeEnabled());

  struct utsname info {};
  ASSERT_EQ(uname(&info), 0);
  EXPECT_EQ(ProcessInfo::hardwareModel(), info.machine);
  EXPECT_FALSE(ProcessInfo::hardwareModel().empty());
}

TEST(ProcessInfo, OperatingSystemVersionIsASetting) {
  // The default has to be checked before the loop, which overwrites it.
  EXPECT_EQ(ProcessInfo::operatingSystemVersion(), (OperatingSystemVersion{26, 0, 0}));
  struct Case {
    OperatingSystemVersion installed, asked;
    bool atLeast;
  };
  // The parts are compared in order, and a later one counts only when the earlier ones are equal:
  // 13.0.0 satisfies 12.9.9 although its minor and patch are smaller.
  std::vector<Case> cases{
      {{26, 0, 0}, {26, 0, 0}, true},  {{26, 0, 0}, {13, 0, 0}, true},
      {{26, 0, 0}, {26, 0, 1}, false}, {{26, 0, 0}, {27, 0, 0}, false},
      {{12, 4, 1}, {13, 0, 0}, false}, {{12, 4, 1}, {12, 4, 0}, true},
      {{13, 0, 0}, {12, 9, 9}, true},  {{15, 1, 0}, {15, 2, 0}, false},
  };
  for (const auto& c : cases) {
    ProcessInfo::setOperatingSystemVersion(c.installed);
    EXPECT_EQ(ProcessInfo::isOperatingSystemAtLeast(c.asked), c.atLeast)
        << c.installed.majorVersion << "." << c.installed.minorVersion << " vs "
        << c.asked.majorVersion << "." << c.asked.minorVersion << "." << c.asked.patchVersion;
  }
}
