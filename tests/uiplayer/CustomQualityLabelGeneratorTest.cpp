/*
 * Checks the texts that the label generator writes onto video qualities, from exact wording for
 * known bitrates and sizes to extreme input. A typical case turns bitrate and size rows into fresh
 * qualities, passes them to generateLabels with a separator, a list of kinds and a duration in
 * seconds, and reads the labels back in the same order. The generator writes into the quality
 * objects themselves, so a list that has been labelled once is not reused for another expectation.
 * Helpers that round numbers, name tiers or append text are also called directly where a full run
 * would hide the rule. Log capture and locale are process-wide state, which the tests put back
 * after use.
 */
#include "OrvuFramework/UIPlayer/CustomQualityLabelGenerator.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "OrvuFramework/Core/LogOutput.hpp"
#include "Platform/Foundation/Locale.hpp"

namespace orvu {
namespace {

namespace gen = CustomQualityLabelGenerator;
using Quality = OrvuAsset::VideoQuality;
using Kind = Meta_QualityLabels;

// An absent width or height stands for a quality whose size is unknown, which differs from a size
// of zero on input although both print as 0.
struct Spec {
  std::uint64_t bitrate;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
};

// Keeps the order of the rows, so index i of the result belongs to row i. Bitrate and resolution
// are the inputs that vary; the remaining constructor arguments are the same for all qualities.
gen::Qualities qualitiesOf(const std::vector<Spec>& specs) {
  gen::Qualities out;
  for (const Spec& s : specs) {
    out.push_back(std::make_shared<Quality>("", s.bitrate, false, false, "", std::nullopt,
                                            Quality::Resolution{s.width, s.height}));
  }
  return out;
}

// Keeps the optional, so a quality that never got a label (nullopt) stays distinct from one
// labelled with an empty string.
std::vector<std::optional<std::string>> labelsOf(const gen::Qualities& qualities) {
  std::vector<std::optional<std::string>> out;
  for (const auto& q : qualities) out.push_back(q->label());
  return out;
}

Meta_QualityTrackLabels settings(std::string separator, std::vector<Kind> kinds) {
  Meta_QualityTrackLabels labels;
  labels.separator = std::move(separator);
  labels.label = std::move(kinds);
  return labels;
}

// Captures the lines the generator prints.
class Lines {
 public:
  // The sink holds a pointer to this object, so the object must stay where it is while installed.
  // Use one at a time: a second instance would replace the sink of the first, and its destructor
  // would leave none installed.
  Lines() {
    LogOutput::setSink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  // Removes the sink before the mutex and the vector it uses are destroyed.
  ~Lines() { LogOutput::setSink(nullptr); }
  // Returns a copy made under the lock, so the caller can compare it while further lines may still
  // arrive.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The 1024-based rates are 1953.125, 976.5625 and 488.28125 kbps. Over the 600 s used below, the
// first quality takes 2,000,000 * 600 / 8 = 150,000,000 bytes.
const std::vector<Spec> kExample = {
    {2'000'000, 1920, 1080}, {1'000'000, 1280, 720}, {500'000, 640, 360}};

TEST(QualityLabels, WorkedExampleOneKindAtATime) {
  struct Row {
    Kind kind;
    std::vector<std::string> texts;
  };
  // The size kind divides by 1,048,576: 150,000,000 bytes give 143.05, shown as 143 MB. Plain kbps
  // rounds to the nearest whole number (976.56 to 977), while the rounded kinds keep two
  // significant digits as long as the values stay distinct (976.56 to 980, 858.3 to 860).
  const std::vector<Row> rows = {
      {Kind::mb, {"143 MB", "72 MB", "36 MB"}},
      {Kind::standardHq, {"HQ", "SD", "LQ"}},
      {Kind::standardHd, {"FHD", "HD", "SD"}},
      {Kind::roundedKbps, {"2000 kbps", "980 kbps", "490 kbps"}},
      {Kind::kbps, {"1953 kbps", "977 kbps", "488 kbps"}},
      {Kind::gbPerHour, {"860 MB/hr", "430 MB/hr", "210 MB/hr"}},
      {Kind::pixels, {"1080p", "720p", "360p"}},
      {Kind::dimension, {"1920x1080", "1280x720", "640x360"}},
      {Kind::natural, {"High", "Medium", "Low"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    Lines lines;
    const auto qualities = qualitiesOf(kExample);
    gen::generateLabels(qualities, settings("|", {row.kind}), 600);
    // Wraps the texts in optionals so that they compare directly with what labelsOf returns.
    std::vector<std::optional<std::string>> expected(row.texts.begin(), row.texts.end());
    EXPECT_EQ(labelsOf(qualities), expected);
    // Only the size in megabytes is also printed, one line per quality.
    EXPECT_EQ(lines.lines(), row.kind == Kind::mb ? row.texts : std::vector<std::string>{});
  }

  // Without settings the text pairs the rate with a decimal size: the same 150,000,000 bytes read
  // 150 MB here, not 143 MB.
  const auto qualities = qualitiesOf(kExample);
  gen::generateLabels(qualities, std::nullopt, 600);
  EXPECT_EQ(qualities[0]->label(), "1953 kbps \u2022 150 MB");
}

TEST(QualityLabels, SettingsDecideBetweenDefaultAndKinds) {
  // A value outside the named kinds, as settings from a newer source might carry.
  const auto unknown = static_cast<Kind>(42);
  struct Case {
    const char* name;
    std::optional<Meta_QualityTrackLabels> labels;
    double duration;
    std::vector<std::optional<std::string>> expected;
  };
  // The default text appears when there are no settings or the list of kinds is empty. A list
  // holding nothing but unknown kinds is not empty, so it yields no label at all. The default also
  // cuts the rate instead of rounding it, hence 976 kbps where the plain kind says 977. A duration
  // of 0.9 s or NaN drops the size part and its separator, leaving the other kinds intact.
  const std::vector<Case> cases = {
      {"no settings",
       std::nullopt,
       600,
       {"1953 kbps \u2022 150 MB", "976 kbps \u2022 75 MB", "488 kbps \u2022 37.5 MB"}},
      {"no kinds",
       settings("|", {}),
       600,
       {"1953 kbps \u2022 150 MB", "976 kbps \u2022 75 MB", "488 kbps \u2022 37.5 MB"}},
      {"only unknown kinds",
       settings("|", {unknown, unknown}),
       600,
       {std::nullopt, std::nullopt, std::nullopt}},
      {"unknown kind skipped",
       settings("|", {unknown, Kind::pixels}),
       600,
       {"1080p", "720p", "360p"}},
      {"MB skipped under a second",
       settings("|", {Kind::mb, Kind::pixels}),
       0.9,
       {"1080p", "720p", "360p"}},
      {"only MB under a second",
       settings("|", {Kind::mb}),
       0.9,
       {std::nullopt, std::nullopt, std::nullopt}},
      {"two kinds joined",
       settings("|", {Kind::pixels, Kind::mb}),
       600,
       {"1080p | 143 MB", "720p | 72 MB", "360p | 36 MB"}},
      {"duration not a number",
       settings("|", {Kind::mb, Kind::pixels}),
       std::nan(""),
       {"1080p", "720p", "360p"}},
      {"default size of an infinite duration",
       std::nullopt,
       std::numeric_limits<double>::infinity(),
       {"1953 kbps \u2022 0 bytes", "976 kbps \u2022 0 bytes", "488 kbps \u2022 0 bytes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lines lines;
    const auto qualities = qualitiesOf(kExample);
    gen::generateLabels(qualities, c.labels, c.duration);
    EXPECT_EQ(labelsOf(qualities), c.expected);
  }
}

// Has no expectations: it passes if the calls return. The kinds include ones that compare
// qualities with each other, where an empty list has no highest or lowest value.
TEST(QualityLabels, EmptyQualityListChangesNothing) {
  gen::generateLabels({}, settings("|", {Kind::mb, Kind::natural, Kind::gbPerHour}), 600);
  gen::generateLabels({}, std::nullopt, 600);
}

TEST(QualityLabels, HeightsAndMissingSizes) {
  struct Case {
    std::optional<std::int64_t> width, height;
    const char* hd;
    const char* pixels;
    const char* dimension;
  };
  // Pairs of neighbouring heights pin the borders: up to 700 is SD, 701 to 1079 HD, 1080 to 1300
  // FHD, 1301 to 1900 2K, and 1901 starts 4K. Width has no influence on the name, and a missing
  // side counts as 0.
  const std::vector<Case> cases = {
      {1, 700, "SD", "700p", "1x700"},          {1, 701, "HD", "701p", "1x701"},
      {1, 1079, "HD", "1079p", "1x1079"},       {1, 1080, "FHD", "1080p", "1x1080"},
      {1, 1300, "FHD", "1300p", "1x1300"},      {1, 1301, "2K", "1301p", "1x1301"},
      {1, 1900, "2K", "1900p", "1x1900"},       {1, 1901, "4K", "1901p", "1x1901"},
      {640, std::nullopt, "SD", "0p", "640x0"}, {std::nullopt, 720, "HD", "720p", "0x720"},
  };
  for (const Case& c : cases) {
    const auto qualities = qualitiesOf({{1000, c.width, c.height}});
    gen::generateLabels(qualities,
                        settings("[]", {Kind::standardHd, Kind::pixels, Kind::dimension}), 10);
    // A separator of two characters encloses the parts, so height 700 gives [SD][700p][1x700].
    std::string expected = "[";
    for (const char* part : {c.hd, "][", c.pixels, "][", c.dimension, "]"}) expected += part;
    EXPECT_EQ(qualities[0]->label(), expected);
  }
}

TEST(QualityLabels, TierAndNaturalTexts) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> bitrates;  // in stored order
    std::vector<std::string> tiers;
    std::vector<std::string> naturals;
  };
  // The highest bitrate gets the top name even when it is also the lowest, as with one quality or
  // two equal ones. Middles are numbered upwards from the lowest: of 1000 to 5000, 2000 is SD 1
  // and 4000 is SD 3. Equal middles share a number, and four qualities still get numbers although
  // just one distinct middle rate exists.
  const std::vector<Case> cases = {
      {"one", {1000}, {"HQ"}, {"High"}},
      {"two equal", {1000, 1000}, {"HQ", "HQ"}, {"High", "High"}},
      {"two", {1000, 2000}, {"LQ", "HQ"}, {"Low", "High"}},
      {"four with equal middles",
       {4000, 2000, 2000, 1000},
       {"HQ", "SD 1", "SD 1", "LQ"},
       {"High", "Medium 1", "Medium 1", "Low"}},
      {"five",
       {5000, 1000, 3000, 2000, 4000},
       {"HQ", "LQ", "SD 2", "SD 1", "SD 3"},
       {"High", "Low", "Medium 2", "Medium 1", "Medium 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Spec> specs;
    for (auto b : c.bitrates) specs.push_back({b, 1, 1});
    // Two separate lists, because a second run on the same qualities could extend the first label
    // instead of starting a new one.
    const auto tiers = qualitiesOf(specs);
    const auto naturals = qualitiesOf(specs);
    gen::generateLabels(tiers, settings("|", {Kind::standardHq}), 10);
    gen::generateLabels(naturals, settings("|", {Kind::natural}), 10);
    EXPECT_EQ(labelsOf(tiers),
              std::vector<std::optional<std::string>>(c.tiers.begin(), c.tiers.end()));
    EXPECT_EQ(labelsOf(naturals),
              std::vector<std::optional<std::string>>(c.naturals.begin(), c.naturals.end()));
  }
  // A value that is not in the list is a plain middle tier.
  EXPECT_EQ(gen::tierLabel(5, {1, 2, 3, 4}), "SD");
  // The empty list also shows that the lookup copes with having no highest or lowest entry.
  EXPECT_EQ(gen::naturalLabel(5, {}), "Medium");
}

TEST(QualityLabels, DistinctRounding) {
  struct Case {
    const char* name;
    std::vector<double> in, out;
  };
  // Rounding starts at two significant digits and takes more until the values differ: 1234 and
  // 1245 both become 1200 at two, but 1230 and 1250 at three. If 1953.125 meets 1950, two digits
  // give 2000 twice and three give 1950 twice, so the input comes back unchanged. A value with
  // fewer than two significant digits, such as 2000 or 0, keeps the whole list unrounded.
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"two digits separate", {1953.125, 976.5625, 488.28125}, {2000, 980, 490}},
      {"a value of one digit stops rounding",
       {2000, 976.5625, 488.28125},
       {2000, 976.5625, 488.28125}},
      {"duplicates at every count", {1953.125, 1950, 488.28125}, {1953.125, 1950, 488.28125}},
      {"a single value is distinct", {1953.125}, {2000}},
      {"per hour", {858.3, 429.2, 214.6}, {860, 430, 210}},
      {"three digits needed", {1234, 1245, 1256}, {1230, 1250, 1260}},
      {"zero counts none", {0, 1953.125}, {0, 1953.125}},
      {"not a number counts none", {std::nan(""), 1953.125}, {std::nan(""), 1953.125}},
      {"tiny fractions capped", {1e-20, 1.5e-20}, {1e-20, 1.5e-20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = gen::distinctRounded(c.in);
    // Stops the case here on a mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(got.size(), c.out.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      // NaN is unequal to itself, so it needs its own check; other values are compared exactly,
      // without tolerance.
      if (std::isnan(c.out[i])) {
        EXPECT_TRUE(std::isnan(got[i]));
      } else {
        EXPECT_EQ(got[i], c.out[i]) << i;
      }
    }
  }
}

TEST(QualityLabels, RoundedKbpsAgainstKbps) {
  struct Case {
    std::vector<std::uint64_t> bitrates;
    std::vector<std::string> rounded, plain;
  };
  // 2,048,000 / 1024 is exactly 2000, a single significant digit, so that list stays unrounded.
  // The rounded kind then cuts 976.5625 to 976, whereas the plain kind rounds it to 977.
  const std::vector<Case> cases = {
      {{2'048'000, 1'000'000, 500'000},
       {"2000 kbps", "976 kbps", "488 kbps"},
       {"2000 kbps", "977 kbps", "488 kbps"}},
      {{2'000'000, 1'996'800, 500'000},  // k = 1953.125, 1950, 488.28125
       {"1953 kbps", "1950 kbps", "488 kbps"},
       {"1953 kbps", "1950 kbps", "488 kbps"}},
      {{2'000'000}, {"2000 kbps"}, {"1953 kbps"}},
  };
  for (const Case& c : cases) {
    std::vector<Spec> specs;
    for (auto b : c.bitrates) specs.push_back({b, 1, 1});
    const auto rounded = qualitiesOf(specs);
    const auto plain = qualitiesOf(specs);
    gen::generateLabels(rounded, settings("|", {Kind::roundedKbps}), 10);
    gen::generateLabels(plain, settings("|", {Kind::kbps}), 10);
    EXPECT_EQ(labelsOf(rounded),
              std::vector<std::optional<std::string>>(c.rounded.begin(), c.rounded.end()));
    EXPECT_EQ(labelsOf(plain),
              std::vector<std::optional<std::string>>(c.plain.begin(), c.plain.end()));
  }
}

TEST(QualityLabels, PerHourTexts) {
  // Megabytes per hour are b*60/8192*60/1024 kept to one decimal. A quality
  // of exactly 1000.0 beside the one tested counts one digit, so the list
  // stays unrounded and the value shows as it is formatted.
  constexpr std::uint64_t kThousand = 2'330'169;
  struct Case {
    std::uint64_t bitrate;
    const char* text;
  };
  // The unit changes at 1024, not at 1000: 1000.0 remains in MB and 1024.0 becomes 1 GB. Gigabytes
  // keep one decimal, so 1500 / 1024 = 1.46 shows as 1.5.
  const std::vector<Case> beside = {
      {kThousand, "1000 MB/hr"}, {2'000'000, "858.3 MB/hr"}, {3'495'253, "1.5 GB/hr"},  // 1500.0
      {4'772'186, "2 GB/hr"},                                                           // 2048.0
      {2'386'093, "1 GB/hr"},                                                           // 1024.0
  };
  for (const Case& c : beside) {
    const auto qualities = qualitiesOf({{c.bitrate, 1, 1}, {kThousand, 1, 1}});
    gen::generateLabels(qualities, settings("|", {Kind::gbPerHour}), 10);
    EXPECT_EQ(qualities[0]->label(), c.text) << c.bitrate;
  }
  // Alone, a value always rounds to two digits.
  const std::vector<Case> alone = {{2'000'000, "860 MB/hr"}, {2'386'093, "1000 MB/hr"}};
  for (const Case& c : alone) {
    const auto qualities = qualitiesOf({{c.bitrate, 1, 1}});
    gen::generateLabels(qualities, settings("|", {Kind::gbPerHour}), 10);
    EXPECT_EQ(qualities[0]->label(), c.text) << c.bitrate;
  }
  // The rates give 858.3, 858.0 and 1.0. The last has one significant digit, which keeps the list
  // unrounded, and a zero decimal is dropped from the text.
  const auto qualities = qualitiesOf({{2'000'000, 1, 1}, {1'999'300, 1, 1}, {2'330, 1, 1}});
  gen::generateLabels(qualities, settings("|", {Kind::gbPerHour}), 10);
  EXPECT_EQ(labelsOf(qualities),
            (std::vector<std::optional<std::string>>{"858.3 MB/hr", "858 MB/hr", "1 MB/hr"}));
}

TEST(QualityLabels, NumbersIgnoreTheLocale) {
  // A locale with a decimal comma, where the machine has one, and the
  // platform's own setting.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that the returned pointer
  // refers to.
  const std::string saved = previous ? previous : "C";
  // Stops at the first locale the machine has. If none is installed, the C locale stays as it was
  // and the platform setting alone is exercised.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"}) {
    if (std::setlocale(LC_NUMERIC, name)) break;
  }
  platform::Locale::setCurrentIdentifier("de_DE");
  const auto qualities = qualitiesOf({{2'000'000, 1, 1}, {1'999'300, 1, 1}, {3'495'253, 1, 1}});
  gen::generateLabels(qualities, settings("|", {Kind::gbPerHour}), 10);
  const auto defaults = qualitiesOf({{500'000, 1, 1}});
  gen::generateLabels(defaults, std::nullopt, 600);
  // Both settings are restored before the expectations, after all labels have been made under the
  // comma locale.
  platform::Locale::setCurrentIdentifier(std::nullopt);
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(labelsOf(qualities),
            (std::vector<std::optional<std::string>>{"858.3 MB/hr", "858 MB/hr", "1.5 GB/hr"}));
  EXPECT_EQ(defaults[0]->label(), "488 kbps \u2022 37.5 MB");
}

TEST(QualityLabels, SeparatorsByLength) {
  struct Case {
    const char* name;
    std::string separator;
    std::string expected;
  };
  // Length is counted in visible characters, not bytes or code points, so an accented letter or a
  // flag counts as one. One character goes between the parts with spaces around it, two become the
  // opening and closing mark, and other lengths, including zero, fall back to parentheses.
  const std::vector<Case> cases = {
      {"one", "|", "720p | 72 MB | HD"},
      {"one cluster of several code points", "e\u0301", "720p e\u0301 72 MB e\u0301 HD"},
      {"one flag", "\U0001F1EB\U0001F1F7",
       "720p \U0001F1EB\U0001F1F7 72 MB \U0001F1EB\U0001F1F7 HD"},
      {"two", "[]", "[720p][72 MB][HD]"},
      {"two wide characters", "\u00AB\u00BB", "\u00AB720p\u00BB\u00AB72 MB\u00BB\u00ABHD\u00BB"},
      {"three", "<->", "(720p)(72 MB)(HD)"},
      {"empty", "", "(720p)(72 MB)(HD)"},
      {"a byte that is not UTF-8 counts one", "\xff", "720p \xff 72 MB \xff HD"},
      {"two spaces are stripped", "  ", "720p 72 MB HD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lines lines;
    const auto qualities = qualitiesOf({{1'000'000, 1280, 720}});
    gen::generateLabels(qualities,
                        settings(c.separator, {Kind::pixels, Kind::mb, Kind::standardHd}), 600);
    EXPECT_EQ(qualities[0]->label(), c.expected);
  }
}

TEST(QualityLabels, ApplyExtendsAndRefusesAListOfAnotherLength) {
  const auto qualities = qualitiesOf({{1000, 1, 1}, {2000, 1, 1}});
  // One text for two qualities: nothing is written, not even to the first quality.
  gen::apply({"a"}, qualities, "|");
  EXPECT_EQ(labelsOf(qualities),
            (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
  gen::apply({"a", "b"}, qualities, "|");
  // The second call appends to the label left by the first, with the separator between them.
  gen::apply({"c", "d"}, qualities, "|");
  EXPECT_EQ(labelsOf(qualities), (std::vector<std::optional<std::string>>{"a | c", "b | d"}));
}

TEST(QualityLabels, ExtremeInputsGiveTexts) {
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const double inf = std::numeric_limits<double>::infinity();
  // Asking for all kinds at once means a label remains even where the duration makes the size drop
  // out.
  const std::vector<Kind> all = {Kind::mb,          Kind::standardHq, Kind::standardHd,
                                 Kind::roundedKbps, Kind::kbps,       Kind::gbPerHour,
                                 Kind::pixels,      Kind::dimension,  Kind::natural};
  for (double duration : {inf, -inf, std::nan(""), 1e300, -1e300, -5.0, 0.0}) {
    Lines lines;
    const auto qualities = qualitiesOf(
        {{top, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()},
         {0, std::nullopt, std::nullopt}});
    gen::generateLabels(qualities, settings("|", all), duration);
    for (const auto& label : labelsOf(qualities)) EXPECT_TRUE(label && !label->empty()) << duration;
    const auto defaults = qualitiesOf({{top, 1, 1}});
    gen::generateLabels(defaults, std::nullopt, duration);
    EXPECT_TRUE(defaults[0]->label().has_value());
  }
  // A negative duration is computed as written.
  Lines lines;
  const auto qualities = qualitiesOf({{1'000'000, 1, 1}});
  // 1,000,000 * -600.5 / 8 / 1,048,576 is about -71.6, which rounds to -72.
  gen::generateLabels(qualities, settings("|", {Kind::mb}), -600.5);
  EXPECT_EQ(qualities[0]->label(), "-72 MB");
}

}  // namespace
}  // namespace orvu
