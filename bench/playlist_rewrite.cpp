// Master and media playlist rewriting on synthetic playlists, and the
// attribute reader's growth with the value's length.
#include <benchmark/benchmark.h>

#include <string>

#include "OrvuFramework/Streaming/MainPlaylistRewriter.hpp"
#include "OrvuFramework/Streaming/MediaPlaylistRewriter.hpp"
#include "OrvuFramework/Streaming/Utils.hpp"
#include "bench/SyntheticPlaylists.hpp"

namespace {

// The same sizes stand as literals in the ArgsProduct lists below, so a size changed here must be
// changed there too, or the fixtures and the timed runs differ.
const std::vector<int> variantCounts = {8, 64, 512};
const std::vector<int> segmentCounts = {1000, 10000};

// The rewrites the peers are compared on: no active quality, no captions.
std::string rewriteMaster(const std::string& text) {
  orvu::PlaylistRewriteInput input;
  input.manifestUrl = synthetic::manifestUrl;
  input.playlist = text;
  return orvu::MainPlaylistRewriter::rewriteMainPlaylist(input).text;
}

// Leaves manifestUrl at its default; the media playlist's own URL goes in as the second argument.
std::string rewriteMedia(const std::string& text) {
  orvu::PlaylistRewriteInput input;
  input.playlist = text;
  return orvu::MediaPlaylistRewriter::rewriteMediaPlaylist(input, synthetic::mediaUrl).text;
}

// Runs during static initialisation, before main, whichever benchmarks are selected. It must stay
// below the two vectors: initialisation follows declaration order within a file.
const bool fixturesWritten =
    (synthetic::writeFixtures(variantCounts, segmentCounts, rewriteMaster, rewriteMedia), true);

void BM_RewriteMaster(benchmark::State& state) {
  const int variants = static_cast<int>(state.range(0));
  const std::string text = synthetic::master(variants);
  orvu::PlaylistRewriteInput input;
  input.manifestUrl = synthetic::manifestUrl;
  input.playlist = text;
  // The active quality takes the average bandwidth at the middle index: 4 of 8 variants, 256 of
  // 512.
  if (state.range(1)) {
    input.activeQuality =
        orvu::PlaylistRewriteInput::ActiveQuality{"u", synthetic::averageBandwidth(variants / 2)};
  }
  // The argument is both switch and count: 0 leaves captions unset, 10 asks for ten.
  if (state.range(2)) {
    input.captions = synthetic::captions(static_cast<int>(state.range(2)));
    input.isCaptionEnabled = true;
  }
  for (auto _ : state) {
    auto result = orvu::MainPlaylistRewriter::rewriteMainPlaylist(input);
    benchmark::DoNotOptimize(result);
  }
  // Throughput counts the input playlist's bytes, not the rewritten text's.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_RewriteMaster)
    ->ArgNames({"variants", "active", "captions"})
    ->ArgsProduct({{8, 64, 512}, {0, 1}, {0, 10}})
    ->Unit(benchmark::kMicrosecond);

void BM_RewriteMedia(benchmark::State& state) {
  const std::string text = synthetic::media(static_cast<int>(state.range(0)), state.range(1) != 0);
  orvu::PlaylistRewriteInput input;
  input.playlist = text;
  for (auto _ : state) {
    auto result = orvu::MediaPlaylistRewriter::rewriteMediaPlaylist(input, synthetic::mediaUrl);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_RewriteMedia)
    ->ArgNames({"segments", "cmaf"})
    ->ArgsProduct({{1000, 10000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

// One quoted value of the given length: the time must grow linearly.
void BM_ParseAttributes(benchmark::State& state) {
  // The equals sign sits inside the quotes, so it belongs to the value, which is two characters
  // longer than the argument: 1026 for 1024.
  const std::string line = "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"" +
                           std::string(static_cast<std::size_t>(state.range(0)), 'a') +
                           "=b\",NAME=\"x\"";
  for (auto _ : state) {
    auto attributes = orvu::Utils::parseAttributeList(line, "#EXT-X-MEDIA:");
    benchmark::DoNotOptimize(attributes);
  }
  state.SetComplexityN(state.range(0));
}
// Runs 1024, 4096, 32768, 262144 and 1048576, the powers of 8 between the two ends. The linear fit
// is reported with its error; a poor fit does not fail the run.
BENCHMARK(BM_ParseAttributes)
    ->RangeMultiplier(8)
    ->Range(1 << 10, 1 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
