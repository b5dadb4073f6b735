/*
 * Makes a child process die of an uncaught exception, then checks that a second child delivers the
 * stored record. The parent side runs crashThenNextStart() twice: it starts a child, reads the
 * store from disk, starts the next child and compares the service's counts before and after. The
 * child side enters at runChildRole(), which picks crashingStart() or nextStart(). The processes
 * share the store on disk, the argument string and the exit status, so the crash has to be on disk
 * before the uploading child starts.
 */
#include "examples/host/CrashReportRoad.hpp"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Telemetry/CrashLogger.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "Platform/Foundation/URLSessionConfiguration.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "tests/support/LoopbackServer.hpp"

namespace host {

// A host whose delegate gives up on the first load error by throwing.
// Outside an anonymous namespace, so that its frames have exported names.
struct GivingUpDelegate : orvu::AssetPlaybackDelegate {
  void streamPlaybackManagerWithPlayerReadyToPlay(
      const std::shared_ptr<platform::AVPlayer>&) override {}
  void streamPlaybackManagerWithPlayerCurrentItemDidChange(
      const std::shared_ptr<platform::AVPlayer>&) override {}
  void streamLoadErrorWithError(const orvu::OrvuError& error) override {
    // Nothing here catches this, so if the library lets it through, std::terminate aborts the
    // process with SIGABRT, the signal the parent tests for.
    throw std::runtime_error("the host gave up after error " + std::to_string(error.code));
  }
};

namespace {

int crashingStart() {
  // This local pointer keeps the delegate alive through the wait below, whatever kind of reference
  // the library holds.
  auto delegate = std::make_shared<GivingUpDelegate>();
  orvu::Lumeno::setPlaybackDelegate(delegate);
  // An fps video without fallback licence servers, so nothing is retried,
  // whose manifest lies where nothing listens: the load fails at once.
  auto asset = orvu::OrvuAssetBuilder::build("crash-demo", orvu::Meta_MetadataTable());
  asset->setTech(orvu::Tech::fps);
  asset->setManifestUrl("https://127.0.0.1:9/v/master.m3u8");
  asset->playOnline(orvu::Token{"demo-token-crash"});
  // The condition never holds, so this just pumps the main queue until the exception ends the
  // process or the default 20 seconds run out.
  Host::waitFor([] { return false; });
  return 1;  // still alive
}

// The certificate file and the address are set before the first call that asks for an upload,
// because that upload needs both.
int nextStart(const std::string& origin, const std::string& caFile, bool analyticsOff) {
  platform::URLSessionConfiguration::setDefaultCAFile(caFile);
  orvu::NetworkManager::setAnalyticsBaseAddress(origin);
  if (analyticsOff) {
    // With analytics off no crash handler is installed, so this and every
    // entry point after it asks for an upload.
    orvu::Lumeno::setEnableTallyo(false);
    orvu::Lumeno::setPreferredCaptionsLanguage("en");
    orvu::Lumeno::setLogLevel(orvu::Lumeno::LogLevel::warning);
    orvu::Lumeno::getValueOfPlaybackProperty(orvu::Lumeno::PlaybackProperty::totalPlayed);
  }
  // The first entry point of this start asks for the upload.
  orvu::Lumeno::setEnableAutoPlay(true);
  auto store = orvu::CrashLogger::shared()->groupUserDefaults();
  // A missing key counts as success, so a store that was empty from the start would give 0 at
  // once. The parent therefore checks for a record before it starts this role.
  return Host::waitFor([&] { return !store->object(orvu::CrashLogger::kStoreKey); }) ? 0 : 1;
}

}  // namespace

std::optional<nlohmann::json> storedCrashLogs() {
  std::ifstream in(platform::Home::preferences() / (orvu::CrashLogger::suiteName() + ".plist"),
                   std::ios::binary);
  // The empty braces become the end-of-stream iterator, so the vector takes the file's bytes
  // unchanged.
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  auto suite = platform::PropertyListSerialization::propertyList(bytes);
  const auto* entries = suite ? suite->dictionary() : nullptr;
  if (!entries) return std::nullopt;
  auto found = entries->find(orvu::CrashLogger::kStoreKey);
  const auto* data = found == entries->end() ? nullptr : found->second.data();
  if (!data) return std::nullopt;
  // With exceptions switched off, malformed JSON comes back as a discarded value inside a filled
  // optional. Callers must test is_array() before indexing; an empty optional means that no data
  // was found under the key.
  return nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
}

namespace {

// The record has to be a JSON object, since value() throws on other types. A record without a
// stack gives false.
bool hasLibraryFrame(const nlohmann::json& record) {
  return record.value("stack_trace", "").find("libOrvuFramework") != std::string::npos;
}

// One line for a stored record, which the library prints whole.
std::string summary(const nlohmann::json& record) {
  const auto stack = record.value("stack_trace", "");
  // Frames are separated by '\r', so "a\rb\rc" has two separators and counts as 3 frames; an empty
  // stack is 0, not 1.
  const auto frames = stack.empty() ? 0 : std::count(stack.begin(), stack.end(), '\r') + 1;
  return record.value("name", "?") + " \"" + record.value("reason", "") + "\", " +
         std::to_string(frames) + " frames" +
         (hasLibraryFrame(record) ? " through libOrvuFramework" : "") +
         (record.value("isMainThread", false) ? ", on the main thread" : ", off the main thread");
}

// One crashing start, then a next start (`role`) that uploads the record.
bool crashThenNextStart(Host& host, testsupport::VideoService& service, const std::string& role,
                        const std::string& nextStart) {
  Host::say("host: a first start; its playback delegate throws on a load error");
  const auto first = host.runChild("crash");
  bool ok =
      check(first.signal == SIGABRT, "the first start died by abort (" + first.describe() + ")");
  const auto stored = storedCrashLogs();
  // Stops here on failure, because the code below indexes the first element.
  if (!check(stored && stored->is_array() && stored->size() == 1, "one crash record stored"))
    return false;
  // Refers into `stored`, which must stay alive and unchanged until the last comparison.
  const auto& record = (*stored)[0];
  Host::say("host: the record, in short: " + summary(record));
  ok &= check(hasLibraryFrame(record), "its stack crosses the library");

  Host::say(nextStart);
  // The service is shared by both rounds, so arrivals are measured against this count: 0 in a
  // fresh service's first round, 1 in the second.
  const std::size_t before = service.crashLogs().size();
  // runChildRole() splits this at whitespace, so neither the origin nor the file path may contain
  // a space.
  const auto next = host.runChild(role + " " + service.server().origin() + " " +
                                  testsupport::LoopbackServer::caFile());
  ok &= check(next.succeeded(), "the next start saw its upload accepted (" + next.describe() + ")");
  const bool arrived = Host::waitFor([&] { return service.crashLogs().size() > before; });
  host.printNewRequests();
  if (!check(arrived, "the service received the crash log")) return false;
  const auto logs = service.crashLogs();
  // Comparing the request count as well catches a repeated request that added no log. With one
  // earlier upload, both figures must be 2.
  ok &= check(
      logs.size() == before + 1 && service.server().requestCount("/api/crash/log") == before + 1,
      "one upload for the one stored record");
  const auto& log = logs.back();
  // The size test comes first, so log[0] is read only when the element exists.
  ok &= check(log.size() == 1 && log[0].value("reason", "") == record.value("reason", "") &&
                  log[0].contains("upload_time") && hasLibraryFrame(log[0]),
              "it carries the record with its upload time");
  // The single & evaluates both sides, so this check prints its line even after an earlier one
  // failed.
  return ok & check(!storedCrashLogs(), "the store holds no crash record any more");
}

}  // namespace

bool crashReport(Host& host, testsupport::VideoService& service) {
  bool ok = crashThenNextStart(host, service, "next-start",
                               "host: the next start calls the library once");
  // Here too & rather than && lets the second round run when the first has failed.
  return ok & crashThenNextStart(host, service, "next-start-off",
                                 "host: the next start switches analytics off and calls the "
                                 "library four more times");
}

int runChildRole(const std::string& argument) {
  std::istringstream words(argument);
  std::string role, origin, caFile;
  words >> role >> origin >> caFile;
  if (role == "crash") return crashingStart();
  if (role == "next-start") return nextStart(origin, caFile, false);
  if (role == "next-start-off") return nextStart(origin, caFile, true);
  // An unknown role gets its own status, distinct from the 1 of a role that ran but did not reach
  // its goal.
  return 2;
}

}  // namespace host
