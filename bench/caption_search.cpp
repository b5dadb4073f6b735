// Caption files parsed into search entries, long digit runs, and the caption
// search's match, on synthetic files. With ORVU_BENCH_FIXTURES_OUT set, the
// WebVTT files, the cue texts and this side's cue counts are written there for
// the peers (bench/peers/captions.sh).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "OrvuFramework/UIPlayer/CaptionSearch.hpp"
#include "OrvuFramework/UIPlayer/SearchableCaptions.hpp"
#include "OrvuFramework/UIPlayer/Subtitles.hpp"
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

}  // namespace
