// The example host program as a user runs it (tools/demo), and the README's
// account of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "OrvuFramework/Core/LibraryInfo.hpp"
#include "examples/host/Roads.hpp"
#include "tests/support/ChildProcess.hpp"

namespace {

namespace fs = std::filesystem;

// The names of what `folder` holds, one a line.
std::string listing(const fs::path& folder) {
  std::string out;
  for (const auto& entry : fs::directory_iterator(folder))
    out += entry.path().filename().string() + "\n";
  return out;
}

// One run of the program with a temporary directory of its own.
struct HostRun {
  testsupport::ChildEnd end;
  // What it printed on standard output.
  std::string output;
  // What it left in its temporary directory, one name a line.
  std::string left;
};

HostRun runHost() {
  std::string pattern = (fs::temp_directory_path() / "host-run-XXXXXX").string();
  HostRun run;
  if (!mkdtemp(pattern.data())) {
    run.end.failure = "no folder for the run";
    return run;
  }
  const fs::path folder = pattern;
  const fs::path temporary = folder / "tmp";
  const fs::path output = folder / "output.txt";
  fs::create_directory(temporary);
  run.end = testsupport::waitForChildProcess(
      testsupport::startChildProcess({ORVU_HOST_PROGRAM}, {"TMPDIR=" + temporary.string()}, {},
                                     output.string()),
      300);
  std::ifstream in(output);
  run.output.assign(std::istreambuf_iterator<char>(in), {});
  run.left = listing(temporary);
  fs::remove_all(folder);
  return run;
}

// What the program printed under the heading of road `number`, up to the
// road's outcome (the outcome line included with `withOutcome`), or to the
// end of what it printed when the road did not end.
std::string roadSection(const std::string& output, std::size_t number, bool withOutcome = false) {
  const auto start = output.find("\n[" + std::to_string(number) + "/");
  if (start == std::string::npos) return {};
  const auto next = output.find("\n[" + std::to_string(number + 1) + "/", start);
  auto end = output.find("\n  => ", start);
  if (end == std::string::npos || end > next)
    end = next;
  else if (withOutcome)
    end = output.find('\n', end + 1);
  return output.substr(start, end == std::string::npos ? end : end - start);
}

// What shows why a run failed: how it ended, what each road that failed or
// did not end printed, and the summary with the violations.
std::string whatFailed(const HostRun& run) {
  std::string out = run.end.describe() + "\n";
  for (std::size_t number = 1;; ++number) {
    const auto section = roadSection(run.output, number, true);
    if (section.empty()) break;
    if (section.find("\n  => passed") == std::string::npos) out += section + "\n";
  }
  const auto summary = run.output.find("\nSummary: ");
  return out + (summary == std::string::npos ? "(no summary)" : run.output.substr(summary + 1));
}

// Every road in one run of the program: it ends with every road passed and
// takes its home (and whatever else it made there) away with it.
TEST(ExampleHost, WalksEveryRoadAndLeavesNothingInTheTemporaryDirectory) {
  const auto run = runHost();
  EXPECT_TRUE(run.end.succeeded()) << whatFailed(run);
  EXPECT_EQ(run.left, "");
}

// The service's requests and the library's own lines print in the order
// they happened, and each road's requests under that road.
TEST(ExampleHost, PrintsWhatHappenedInTheOrderItHappened) {
  const auto run = runHost();
  ASSERT_TRUE(run.end.succeeded()) << whatFailed(run);

  // The primary licence server's refusal is logged after the request it refused.
  const auto refusal = roadSection(run.output, 5);
  const auto request = refusal.find("\n    service: POST /licence\n");
  const auto logged = refusal.find("content key request has failed");
  ASSERT_NE(logged, std::string::npos) << refusal;
  EXPECT_LT(request, logged) << refusal;

  // Each road's requests print under it: road 3 sends its session's document
  // but moves no clock, so it makes no analytics update; one printed there
  // would be the road before's, printed late.
  const auto cbcsi = roadSection(run.output, 3);
  EXPECT_NE(cbcsi.find("service: PUT /api/v2/"), std::string::npos) << cbcsi;
  EXPECT_EQ(cbcsi.find("service: POST /api/v2/update/"), std::string::npos) << cbcsi;
}

// The lines of `text` that start with `prefix`, without it, each joined with
// the indented lines that continue it.
std::vector<std::string> items(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  bool inItem = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(prefix)) {
      out.push_back(line.substr(prefix.size()));
      inItem = true;
    } else if (inItem && line.starts_with("  ")) {
      out.back() += " " + line.substr(line.find_first_not_of(' '));
    } else {
      inItem = false;
    }
  }
  return out;
}

// The part of `readme` under the heading `title`.
std::string section(const std::string& readme, const std::string& title) {
  const auto start = readme.find("\n## " + title + "\n");
  if (start == std::string::npos) return {};
  const auto end = readme.find("\n## ", start + 1);
  return readme.substr(start, end == std::string::npos ? end : end - start);
}

// The README lists the roads under the headings the program prints, and
// what the library does not do here as the program prints it.
TEST(ExampleHost, TheReadmeListsWhatTheProgramPrints) {
  std::ifstream in(fs::path(ORVU_TESTS_DIR) / ".." / "README.md");
  ASSERT_TRUE(in) << "no README";
  const std::string readme{std::istreambuf_iterator<char>(in), {}};

  const auto tryIt = section(readme, "Try it");
  std::vector<std::string> numbered;
  for (std::size_t i = 1; i <= host::roads().size() + 1; ++i)
    for (const auto& item : items(tryIt, std::to_string(i) + ". ")) numbered.push_back(item);
  std::vector<std::string> names;
  for (const auto& road : host::roads()) names.push_back(road.name);
  EXPECT_EQ(numbered, names);

  EXPECT_EQ(items(section(readme, "What the library does not do on this platform"), "- "),
            orvu::LibraryInfo::missingOnThisPlatform());
}

}  // namespace
