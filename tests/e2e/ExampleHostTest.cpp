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

// Every road in one run of the program, with a temporary directory of its
// own: it ends with every road passed and takes its home (and whatever else
// it made there) away with it.
TEST(ExampleHost, WalksEveryRoadAndLeavesNothingInTheTemporaryDirectory) {
  std::string pattern = (fs::temp_directory_path() / "host-tmp-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path temporary = pattern;

  const auto end = testsupport::waitForChildProcess(
      testsupport::startChildProcess({ORVU_HOST_PROGRAM}, {"TMPDIR=" + temporary.string()}), 300);
  EXPECT_TRUE(end.succeeded()) << end.describe();
  EXPECT_TRUE(fs::is_empty(temporary)) << listing(temporary);
  fs::remove_all(temporary);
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
