// A first host program built against an installed OrvuFramework: it plays
// one video online the way the README's "What a host does" says, step by
// step under the same numbers, from the umbrella header alone.
// Usage: consumer <service origin> <CA file> <video id> <token>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "OrvuFramework/OrvuFramework.hpp"

namespace {

int failures = 0;

void expect(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "consumer: %s\n", what);
    ++failures;
  }
}

// 1. The host's run loop, on the first thread: pumps the main queue until
// `done` holds, at most 30 s.
bool runUntil(const std::function<bool()>& done) {
  auto main = platform::DispatchQueue::main();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    main->drain();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= limit) return false;
    main->waitForWork(std::chrono::milliseconds(10));
  }
}

// What the host hears from the library, on the main queue.
class Delegate : public orvu::AssetPlaybackDelegate {
 public:
  void streamPlaybackManagerWithPlayerReadyToPlay(
      const std::shared_ptr<platform::AVPlayer>& ready) override {
    player = ready;
  }
  void streamPlaybackManagerWithPlayerCurrentItemDidChange(
      const std::shared_ptr<platform::AVPlayer>&) override {}
  void streamLoadErrorWithError(const orvu::OrvuError& error) override {
    std::fprintf(stderr, "consumer: load error %ld \"%s\"\n", static_cast<long>(error.code),
                 error.message.c_str());
    failed = true;
  }

  std::shared_ptr<platform::AVPlayer> player;
  bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: consumer <service origin> <CA file> <video id> <token>\n");
    return 2;
  }
  const std::string origin = argv[1], caFile = argv[2], videoId = argv[3], token = argv[4];
  expect(orvu::LibraryInfo::version() == ORVU_EXPECTED_VERSION,
         "the library's version differs from the package's");

  // 2. The settings, the playback delegate, and the analytics address: the
  // service's, whose certificate comes from its own CA.
  orvu::Lumeno::setLogLevel(orvu::Lumeno::LogLevel::error);
  auto delegate = std::make_shared<Delegate>();
  orvu::Lumeno::setPlaybackDelegate(delegate);
  orvu::NetworkManager::setAnalyticsBaseAddress(origin);

  // 3. Trust that CA.
  platform::URLSessionConfiguration::setDefaultCAFile(caFile);

  // 4. The asset, made from the stored metadata.
  const auto stored = orvu::MetadataStorageManager::shared()->getAllStoredMetadata();
  const auto metadata = stored.find(videoId);
  if (metadata == stored.end()) {
    std::fprintf(stderr, "consumer: no stored metadata for %s\n", videoId.c_str());
    return 1;
  }
  auto asset = orvu::OrvuAssetBuilder::build(videoId, metadata->second);
  if (!asset) {
    std::fprintf(stderr, "consumer: no asset for %s\n", videoId.c_str());
    return 1;
  }

  // 5. Play it online.
  asset->playOnline(orvu::Token{token});

  // 6. Ready to play, or a load error, on the main queue; without the player
  // screen the host starts playback.
  expect(runUntil([&] { return delegate->player || delegate->failed; }) && delegate->player,
         "the player never became ready");
  if (auto player = delegate->player) {
    player->play();
    expect(runUntil([&] { return player->currentTime().seconds() > 0; }),
           "the player's time never moved on");
  }

  std::printf("OrvuFramework %s: %s %s\n", orvu::LibraryInfo::version().c_str(), videoId.c_str(),
              failures == 0 ? "played" : "FAILED");
  return failures == 0 ? 0 : 1;
}
