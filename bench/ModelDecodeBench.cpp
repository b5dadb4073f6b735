// Decoding, copying, equality and hashing of Meta_MetadataTable, and the same work done by
// libprotobuf code generated from the test copy of the schema (when built with the peer).
// After the run it prints our time over the peer's for each pair.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "OrvuFramework/Models/Meta.hpp"

#ifdef ORVU_BENCH_PEER
#include <google/protobuf/arena.h>
#include <google/protobuf/util/message_differencer.h>

#include "meta.pb.h"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// An absent file and an empty one end alike: a message on stderr and an empty vector, with the run
// going on.
Bytes readFixture(const char* name) {
  std::ifstream in(std::string(ORVU_FIXTURE_DIR) + "/" + name, std::ios::binary);
  Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.empty()) std::fprintf(stderr, "missing fixture %s\n", name);
  return bytes;
}

// The file is read on the first call and kept, so later calls return the same bytes without
// touching the disk.
const Bytes& realistic() {
  static const Bytes bytes = readFixture("meta_realistic.bin");
  return bytes;
}

const Bytes& minimal() {
  // title "Short film", duration 95
  static const Bytes bytes = {0x0A, 0x0A, 'S', 'h', 'o', 'r',  't',
                              ' ',  'f',  'i', 'l', 'm', 0x18, 0x5F};
  return bytes;
}

// The stored form of a download list: base64 text of one table per entry.
std::string base64Encode(const Bytes& in) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Whole groups of three bytes become four characters; the branch below pads what is left. The 14
  // bytes of minimal() make four groups and leave two bytes, which give three characters and one
  // '=', 20 characters in all.
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
  }
  if (i < in.size()) {
    unsigned v = in[i] << 16 | (i + 1 < in.size() ? in[i + 1] << 8 : 0);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Refills `out` from empty, so a caller can pass one buffer again and again and keep its capacity.
// On false, `out` may hold the bytes decoded before the bad character; both callers skip such an
// entry.
bool base64Decode(const std::string& in, Bytes& out) {
  static const auto table = [] {
    std::array<int, 256> t{};
    // -1 marks characters outside the alphabet, since 0 is the value of 'A'.
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
    return t;
  }();
  out.clear();
  unsigned buffer = 0;
  int bits = 0;
  for (unsigned char c : in) {
    // Padding ends the input: nothing after the first '=' is looked at, and bits still waiting are
    // dropped.
    if (c == '=') break;
    const int v = table[c];
    if (v < 0) return false;
    buffer = buffer << 6 | static_cast<unsigned>(v);
    bits += 6;
    // `bits` counts the bits not yet written, and the cast keeps the low eight after the shift.
    // For "QUI=" the values 16, 20 and 8 bring it to 6, 12 and 10: the second writes 0x41 and
    // leaves 4, the third writes 0x42 and leaves 2. Older bits stay in `buffer` and shift out at
    // the top, which is well defined for unsigned.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(buffer >> bits));
    }
  }
  return true;
}

const std::vector<std::string>& downloadList() {
  static const std::vector<std::string> entries = [] {
    std::vector<std::string> list;
    // Every fourth entry, from the first, is the minimal table: 50 minimal and 150 realistic ones.
    for (int i = 0; i < 200; ++i) list.push_back(base64Encode(i % 4 ? realistic() : minimal()));
    return list;
  }();
  return entries;
}

void Ours_DecodeRealistic(benchmark::State& state) {
  const Bytes& bytes = realistic();
  for (auto _ : state) {
    auto table = orvu::Meta_MetadataTable::decode(bytes);
    benchmark::DoNotOptimize(table);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(Ours_DecodeRealistic);

void Ours_DecodeMinimal(benchmark::State& state) {
  for (auto _ : state) {
    auto table = orvu::Meta_MetadataTable::decode(minimal());
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(Ours_DecodeMinimal);

void Ours_DownloadList200(benchmark::State& state) {
  // Declared outside the loop so that its allocation is reused, as in the peer's version.
  Bytes scratch;
  for (auto _ : state) {
    double total = 0;
    for (const auto& entry : downloadList()) {
      if (!base64Decode(entry, scratch)) continue;
      auto table = orvu::Meta_MetadataTable::decode(scratch);
      if (!table.ok()) continue;
      benchmark::DoNotOptimize((*table.value)->title.data());
      total += static_cast<double>((*table.value)->duration) +
               static_cast<double>((*table.value)->aspectRatio);
    }
    // Using the sum keeps the compiler from dropping the field reads that feed it.
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(Ours_DownloadList200);

// The gap between this and Ours_CopyOnly is what the write through mut() adds to a copy.
void Ours_CopyThenMutate(benchmark::State& state) {
  const auto table = *orvu::Meta_MetadataTable::decode(realistic()).value;
  for (auto _ : state) {
    orvu::Meta_MetadataTable copy = table;
    copy.mut().duration = 1;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(Ours_CopyThenMutate);

void Ours_CopyOnly(benchmark::State& state) {
  const auto table = *orvu::Meta_MetadataTable::decode(realistic()).value;
  for (auto _ : state) {
    orvu::Meta_MetadataTable copy = table;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(Ours_CopyOnly);

void Ours_EqualAndHash(benchmark::State& state) {
  const auto a = *orvu::Meta_MetadataTable::decode(realistic()).value;
  const auto b = *orvu::Meta_MetadataTable::decode(realistic()).value;  // own storage
  for (auto _ : state) {
    benchmark::DoNotOptimize(a == b);
    benchmark::DoNotOptimize(a.hashValue());
  }
}
BENCHMARK(Ours_EqualAndHash);

#ifdef ORVU_BENCH_PEER
void Peer_DecodeRealistic(benchmark::State& state) {
  const Bytes& bytes = realistic();
  for (auto _ : state) {
    Meta::MetadataTable table;
    benchmark::DoNotOptimize(table.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(Peer_DecodeRealistic);

void PeerArena_DecodeRealistic(benchmark::State& state) {
  const Bytes& bytes = realistic();
  for (auto _ : state) {
    // The arena is built and torn down in each iteration, so both costs are timed. It owns the
    // message, which must not be deleted.
    google::protobuf::Arena arena;
    auto* table = google::protobuf::Arena::CreateMessage<Meta::MetadataTable>(&arena);
    benchmark::DoNotOptimize(table->ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(PeerArena_DecodeRealistic);

void Peer_DecodeMinimal(benchmark::State& state) {
  for (auto _ : state) {
    Meta::MetadataTable table;
    benchmark::DoNotOptimize(
        table.ParseFromArray(minimal().data(), static_cast<int>(minimal().size())));
  }
}
BENCHMARK(Peer_DecodeMinimal);

void Peer_DownloadList200(benchmark::State& state) {
  Bytes scratch;
  for (auto _ : state) {
    double total = 0;
    for (const auto& entry : downloadList()) {
      // The same base64 decoder runs on both sides, so its cost is in both times and pulls the
      // ratio towards 1.
      if (!base64Decode(entry, scratch)) continue;
      Meta::MetadataTable table;
      if (!table.ParseFromArray(scratch.data(), static_cast<int>(scratch.size()))) continue;
      benchmark::DoNotOptimize(table.title().data());
      total += static_cast<double>(table.duration()) + static_cast<double>(table.aspectratio());
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(Peer_DownloadList200);

void Peer_CopyThenMutate(benchmark::State& state) {
  Meta::MetadataTable table;
  table.ParseFromArray(realistic().data(), static_cast<int>(realistic().size()));
  for (auto _ : state) {
    Meta::MetadataTable copy;
    copy.CopyFrom(table);
    copy.set_duration(1);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(Peer_CopyThenMutate);

void Peer_EqualAndHash(benchmark::State& state) {
  Meta::MetadataTable a, b;
  a.ParseFromArray(realistic().data(), static_cast<int>(realistic().size()));
  b.ParseFromArray(realistic().data(), static_cast<int>(realistic().size()));
  for (auto _ : state) {
    // Only the comparison is timed here, while Ours_EqualAndHash also takes a hash.
    benchmark::DoNotOptimize(google::protobuf::util::MessageDifferencer::Equals(a, b));
  }
}
BENCHMARK(Peer_EqualAndHash);
#endif

// Keeps each run's time so that the pairs can be compared after the console output.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Times are keyed by full name, so a later run of the same name replaces the earlier one.
    for (const auto& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatios() const {
    // An Ours_ entry is matched to the peers by the name after its prefix of five characters; one
    // without a partner, such as Ours_CopyOnly, prints nothing. With 150 for ours and 300 for the
    // peer the line says 0.50, so below 1 ours is faster.
    for (const auto& [name, ours] : times_) {
      if (name.rfind("Ours_", 0) != 0) continue;
      const std::string task = name.substr(5);
      for (const char* peer : {"Peer_", "PeerArena_"}) {
        auto it = times_.find(peer + task);
        if (it != times_.end() && it->second > 0) {
          std::printf("%-22s ours / %-10s = %.2f\n", task.c_str(), peer, ours / it->second);
        }
      }
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The times are complete only once the run above has returned.
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
