// Caption files parsed into search entries, long digit runs, and the caption
// search's match, on synthetic files; and the first search of a fresh process
// in the app's own path (a sample process per run: the benchmark runs itself
// with --first-search). With ORVU_BENCH_FIXTURES_OUT set, the
// WebVTT files, the cue texts and this side's cue counts are written there for
// the peers (bench/peers/captions.sh).
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "OrvuFramework/UIPlayer/CaptionSearch.hpp"
#include "OrvuFramework/UIPlayer/SearchableCaptions.hpp"
#include "OrvuFramework/UIPlayer/Subtitles.hpp"
#include "OrvuFramework/UIPlayer/SubtitlesViewModel.hpp"
#include "Platform/Foundation/URL.hpp"
#include "bench/RunScratch.hpp"
#include "bench/SampleProcess.hpp"
#include "bench/SyntheticCaptions.hpp"

namespace {

const int kCounts[] = {2000, 20000, 200000};
const char* const kQueries[] = {"the", "quartz", "zzzz"};

std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// For each WebVTT file: the file, the entries' texts (one JSON string a line)
// and a summary line: cues, first and last start, end and text.
void writeFixtures() {
  const char* dir = std::getenv("ORVU_BENCH_FIXTURES_OUT");
  if (!dir) return;
  std::ofstream summary(std::string(dir) + "/native-cues.tsv");
  for (const bool unicode : {false, true}) {
    for (const int count : kCounts) {
      const std::string name =
          std::string(unicode ? "unicode" : "ascii") + "_" + std::to_string(count);
      const std::string text = synthetic::file(synthetic::Format::vtt, count, unicode);
      std::ofstream(std::string(dir) + "/" + name + ".vtt", std::ios::binary) << text;
      const orvu::SearchableCaptions captions{orvu::Subtitles(orvu::Subtitles::parsePayload(text))};
      std::ofstream texts(std::string(dir) + "/" + name + ".jsonl", std::ios::binary);
      for (const auto& c : captions.captions()) texts << jsonText(c->displayText()) << "\n";
      const auto& first = captions.captions().front();
      const auto& last = captions.captions().back();
      summary << name << "\t" << captions.captions().size() << "\t" << first->fromTime() << "\t"
              << jsonText(first->displayText()) << "\t" << last->fromTime() << "\t"
              << jsonText(last->displayText()) << "\n";
      for (const char* query : kQueries) {
        orvu::CaptionSearchEntries entries(captions.captions().begin(), captions.captions().end());
        summary << name << "\tquery\t" << query << "\t"
                << orvu::matchCaptions(entries, query, std::string(query))->size() << "\n";
      }
    }
  }
}

const bool fixturesWritten = (writeFixtures(), true);

void BM_ParseAndBuild(benchmark::State& state) {
  const auto format = state.range(0) ? synthetic::Format::vtt : synthetic::Format::srt;
  const bool unicode = state.range(1) != 0;
  const int count = static_cast<int>(state.range(2));
  const std::string text = synthetic::file(format, count, unicode);
  std::size_t cues = 0;
  for (auto _ : state) {
    const orvu::SearchableCaptions captions{orvu::Subtitles(orvu::Subtitles::parsePayload(text))};
    cues = captions.captions().size();
    benchmark::DoNotOptimize(cues);
  }
  if (cues != static_cast<std::size_t>(count)) state.SkipWithError("wrong cue count");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["cues/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseAndBuild)
    ->ArgNames({"vtt", "unicode", "cues"})
    ->ArgsProduct({{0, 1}, {0, 1}, {2000, 20000, 200000}})
    ->Unit(benchmark::kMillisecond);

// Two lines of digits and one cue: a backtracking engine takes quadratic
// time on these. Up to 1 MiB of digits.
void BM_HostileDigits(benchmark::State& state) {
  const auto digits = static_cast<std::size_t>(state.range(0));
  const std::string text = std::string(digits, '1') + "\n" + std::string(digits, '2') +
                           "\n1\n00:00:01,000 --> 00:00:02,000\nA\n";
  for (auto _ : state) {
    auto payload = orvu::Subtitles::parsePayload(text);
    benchmark::DoNotOptimize(payload);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_HostileDigits)
    ->RangeMultiplier(2)
    ->Range(8000, 512 * 1024)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_Match(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string query = kQueries[state.range(1)];
  const orvu::SearchableCaptions captions{orvu::Subtitles(
      orvu::Subtitles::parsePayload(synthetic::file(synthetic::Format::vtt, count, false)))};
  const orvu::CaptionSearchEntries entries(captions.captions().begin(), captions.captions().end());
  orvu::matchCaptions(entries, query, query);  // repeat queries: one ran before
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = orvu::matchCaptions(entries, query, query)->size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_Match)
    ->ArgNames({"cues", "query"})
    ->ArgsProduct({{20000, 200000}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

// The same on cue texts beyond ASCII.
void BM_MatchUnicode(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string query = kQueries[state.range(1)];
  const orvu::SearchableCaptions captions{orvu::Subtitles(
      orvu::Subtitles::parsePayload(synthetic::file(synthetic::Format::vtt, count, true)))};
  const orvu::CaptionSearchEntries entries(captions.captions().begin(), captions.captions().end());
  orvu::matchCaptions(entries, query, query);
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = orvu::matchCaptions(entries, query, query)->size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_MatchUnicode)
    ->ArgNames({"cues", "query"})
    ->ArgsProduct({{20000}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

// The first query after a file loaded, as the viewer meets it on the main
// queue: the entries were just built and nothing searched them yet. Only the
// query is timed.
void BM_FirstMatch(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool unicode = state.range(1) != 0;
  const std::string query = kQueries[state.range(2)];
  const std::string text = synthetic::file(synthetic::Format::vtt, count, unicode);
  std::size_t hits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto captions = std::make_unique<orvu::SearchableCaptions>(
        orvu::Subtitles(orvu::Subtitles::parsePayload(text)));
    auto entries = std::make_unique<orvu::CaptionSearchEntries>(captions->captions().begin(),
                                                                captions->captions().end());
    state.ResumeTiming();
    hits = orvu::matchCaptions(*entries, query, query)->size();
    benchmark::DoNotOptimize(hits);
    state.PauseTiming();
    entries.reset();
    captions.reset();
    state.ResumeTiming();
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_FirstMatch)
    ->ArgNames({"cues", "unicode", "query"})
    ->ArgsProduct({{20000}, {0, 1}, {0, 1, 2}})
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

// ---- The first search of a fresh process -----------------------------------

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ASCII words with many and few hits, one with none, and one beyond ASCII.
const char* const kFirstQueries[] = {"the", "quartz", "zzzz", "über"};
constexpr int kFreshProcessCues = 20000;
constexpr int kFreshProcessSamples = 15;

[[noreturn]] void fail(const std::string& why) {
  std::cerr << "caption_search: " << why << std::endl;
  std::exit(2);
}

// The caption file of a sample, written once per run and removed at exit.
fs::path captionFile(bool unicode) {
  auto file = bench::runScratch("orvu-caption-search") /
              (std::string(unicode ? "unicode" : "ascii") + ".vtt");
  if (!fs::exists(file)) {
    std::ofstream(file, std::ios::binary)
        << synthetic::file(synthetic::Format::vtt, kFreshProcessCues, unicode);
  }
  return file;
}

// One timed step on the calling thread: its wall and CPU time, and the page
// faults and preemptions in it.
struct Measure {
  double seconds = -1;
  double cpuSeconds = -1;
  long faults = 0;
  long preemptions = 0;
};

template <typename Step>
Measure measure(Step step) {
  const auto cpuSeconds = [] {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  };
  rusage before{}, after{};
  ::getrusage(RUSAGE_THREAD, &before);
  const double cpu = cpuSeconds();
  const auto start = Clock::now();
  step();
  Measure out;
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  out.cpuSeconds = cpuSeconds() - cpu;
  ::getrusage(RUSAGE_THREAD, &after);
  out.faults = (after.ru_minflt + after.ru_majflt) - (before.ru_minflt + before.ru_majflt);
  out.preemptions = after.ru_nivcsw - before.ru_nivcsw;
  return out;
}

void print(const Measure& m) {
  std::printf("%.9f %.9f %ld %ld ", m.seconds, m.cpuSeconds, m.faults, m.preemptions);
}

bool scan(std::FILE* in, Measure& m) {
  return std::fscanf(in, "%lf %lf %ld %ld", &m.seconds, &m.cpuSeconds, &m.faults, &m.preemptions) ==
         4;
}

// In the fresh process, as the app does it: the file parsed into entries on
// a worker (the download's completion), the list handed to the main thread,
// which makes the search screen's rows of it; then the typed text made into a
// query, matched and shown, measured, twice; then the hits.
int runFirstSearch(const fs::path& file, const std::string& typed) {
  orvu::SubtitlesViewModel::Entries parsed;
  std::thread worker([&] {
    orvu::SubtitlesViewModel::parseCaptionFile(
        platform::URL::fileURLWithPath(file.string()),
        [&](orvu::SubtitlesViewModel::Entries entries) { parsed = std::move(entries); });
  });
  worker.join();
  orvu::CaptionSearchEntries rows;
  rows.reserve(parsed.size());
  for (const auto& entry : parsed) {
    if (auto row = std::dynamic_pointer_cast<orvu::SelectableOptionObject>(entry))
      rows.push_back(std::move(row));
  }
  if (rows.size() != static_cast<std::size_t>(kFreshProcessCues)) fail("wrong cue count");
  orvu::CaptionSearchEntries shown = rows;  // the screen shows every row at first
  const std::optional<std::string> text = typed;
  // As the screen's filter: the rows shown become the results.
  const auto search = [&] {
    orvu::matchCaptions(rows, orvu::captionSearchQuery(typed), text, shown);
  };
  print(measure(search));
  const std::size_t hits = shown.size();
  print(measure(search));
  if (shown.size() != hits) fail("the repeated search found other rows");
  std::printf("%zu\n", hits);
  return 0;
}

// In the fresh process: the text library's loading for a search, measured.
int runPrepare() {
  print(measure(orvu::prepareCaptionSearch));
  std::printf("\n");
  return 0;
}

struct Sample {
  Measure first;
  Measure repeat;  // the same query once more
  std::size_t hits = 0;
};

Sample sampleInFreshProcess(const std::string& arguments) {
  ::unsetenv("ORVU_BENCH_FIXTURES_OUT");  // written by this process already
  const auto command = bench::quoted(fs::read_symlink("/proc/self/exe").string()) + " " + arguments;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) fail("cannot run " + command);
  Sample sample;
  bool read = scan(pipe, sample.first);
  if (read && arguments != "--prepare")
    read = scan(pipe, sample.repeat) && std::fscanf(pipe, "%zu", &sample.hits) == 1;
  const int status = ::pclose(pipe);
  if (status != 0) fail("the sample " + bench::endOf(status) + ": " + command);
  if (!read) fail("the sample printed no figures: " + command);
  return sample;
}

void report(benchmark::State& state, const char* name, const Measure& m) {
  const std::string prefix = name;
  state.counters[prefix + "cpu_us"] = m.cpuSeconds * 1e6;
  state.counters[prefix + "faults"] = static_cast<double>(m.faults);
  state.counters[prefix + "preempted"] = static_cast<double>(m.preemptions);
}

void minMaxAndMedian(benchmark::internal::Benchmark* b) {
  b->UseManualTime()
      ->Iterations(1)
      ->Repetitions(kFreshProcessSamples)
      ->ComputeStatistics(
          "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics(
          "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMicrosecond);
}

// The first search of a fresh process at 20,000 cues, the query included, in
// wall time; beside it the main thread's CPU time, page faults and
// preemptions in it, and the same query repeated ("repeat_").
void BM_FirstSearchFreshProcess(benchmark::State& state) {
  const bool unicode = state.range(0) != 0;
  const std::string typed = kFirstQueries[state.range(1)];
  state.SetLabel(typed);
  Sample sample;
  for (auto _ : state) {
    sample = sampleInFreshProcess(bench::quoted("--first-search=" + typed) + " " +
                                  bench::quoted("--file=" + captionFile(unicode).string()));
    state.SetIterationTime(sample.first.seconds);
  }
  report(state, "", sample.first);
  report(state, "repeat_", sample.repeat);
  state.counters["repeat_us"] = sample.repeat.seconds * 1e6;
  state.counters["hits"] = static_cast<double>(sample.hits);
}
BENCHMARK(BM_FirstSearchFreshProcess)
    ->ArgNames({"unicode", "query"})
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Apply(minMaxAndMedian);

// What the first search of a process paid before the parse worker did it:
// the text library loading its data for a search (break rules, case mapping,
// composition), in a fresh process.
void BM_TextLibraryFirstUse(benchmark::State& state) {
  Sample sample;
  for (auto _ : state) {
    sample = sampleInFreshProcess("--prepare");
    state.SetIterationTime(sample.first.seconds);
  }
  report(state, "", sample.first);
}
BENCHMARK(BM_TextLibraryFirstUse)->Apply(minMaxAndMedian);

// And what a first search paid for results made in fresh memory: touching
// pages the process never used (each a page fault), per page. A search with
// 9,900 hits grew its results through about 100 such pages.
void BM_FreshPages(benchmark::State& state) {
  const auto pages = static_cast<std::size_t>(state.range(0));
  const std::size_t size = pages * 4096;
  double seconds = 0;
  for (auto _ : state) {
    void* memory =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) fail("no memory");
    auto* bytes = static_cast<volatile char*>(memory);
    const auto start = Clock::now();
    for (std::size_t page = 0; page < pages; ++page) bytes[page * 4096] = 1;
    const double touched = std::chrono::duration<double>(Clock::now() - start).count();
    seconds += touched;
    state.SetIterationTime(touched);
    ::munmap(memory, size);
  }
  state.counters["us_per_page"] =
      seconds * 1e6 / static_cast<double>(state.iterations() * static_cast<std::int64_t>(pages));
}
BENCHMARK(BM_FreshPages)->Arg(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::string typed, file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--first-search=", 0) == 0) typed = arg.substr(15);
    if (arg.rfind("--file=", 0) == 0) file = arg.substr(7);
  }
  if (!file.empty()) return runFirstSearch(file, typed);
  if (argc == 2 && std::string(argv[1]) == "--prepare") return runPrepare();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
