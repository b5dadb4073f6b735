#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "Platform/Foundation/URLSession.hpp"
#include "tests/network/Fetch.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/MainQueuePump.hpp"

using namespace networktest;
using testsupport::LoopbackAnswer;
using testsupport::LoopbackServer;

namespace {

constexpr std::size_t kBound = 256 * 1024;

// What a task delivered: the body's size (in memory or in the file), or the error.
struct Delivered {
  bool arrived = false;
  std::optional<std::size_t> size;
  long code = 0;
};

Delivered run(const std::shared_ptr<URLSession>& session, const URLRequest& request,
              bool download) {
  auto promise = std::make_shared<std::promise<Delivered>>();
  auto future = promise->get_future();
  if (download) {
    session
        ->downloadTask(request,
                       [promise](std::optional<URL> file, auto, std::optional<Error> error) {
                         Delivered d{true, std::nullopt, error ? error->code : 0};
                         if (file) d.size = std::filesystem::file_size(file->path());
                         promise->set_value(d);
                       })
        ->resume();
  } else {
    session
        ->dataTask(request,
                   [promise](std::optional<Data> body, auto, std::optional<Error> error) {
                     Delivered d{true, std::nullopt, error ? error->code : 0};
                     if (body) d.size = body->size();
                     promise->set_value(d);
                   })
        ->resume();
  }
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return {};
  return future.get();
}

// An answer longer than the request's bound ends the task with -1103: at
// once when its declared length says so, else as soon as the bytes pass the
// bound, while the server still has more to send. An answer at the bound
// arrives whole.
TEST(MaximumBodyLength, AnAnswerPastTheBoundEndsTheTaskAsSoonAsItPassesIt) {
  LoopbackServer::trustTestCA();
  LoopbackServer server;
  ASSERT_TRUE(server.start());
  LoopbackAnswer exact;
  exact.body = std::string(kBound, 'a');
  server.answer("/exact", exact);
  LoopbackAnswer declared;
  declared.body = std::string(kBound + 1, 'a');
  server.answer("/declared", declared);
  LoopbackAnswer endless;
  endless.body = "#EXTM3U\n";
  endless.fillerThenTrickle = kBound;
  server.answer("/endless", endless);
  auto configuration = URLSessionConfiguration::defaultConfiguration();
  // A transfer that waits for the endless body ends here instead.
  configuration.timeoutCap = 10;
  auto session = URLSession::make(configuration);

  struct Row {
    std::string path;
    long code;
  };
  const std::vector<Row> rows = {
      {"/exact", 0},
      {"/declared", NSURLErrorDataLengthExceedsMaximum},
      {"/endless", NSURLErrorDataLengthExceedsMaximum},
  };
  std::size_t cutShort = 0;
  for (bool download : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.path + (download ? " (download)" : " (data)"));
      URLRequest request(server.url(row.path));
      request.maximumBodyLength = kBound;
      auto delivered = run(session, request, download);
      ASSERT_TRUE(delivered.arrived);
      EXPECT_EQ(delivered.code, row.code);
      if (row.code == 0) {
        EXPECT_EQ(delivered.size, kBound);
      } else {
        EXPECT_FALSE(delivered.size);
      }
      if (row.path == "/endless") {
        // The server was still trickling when the client hung up.
        ++cutShort;
        EXPECT_TRUE(
            testsupport::pumpMainUntil([&] { return server.hangUps("/endless") == cutShort; }));
      }
    }
  }
  // Without a bound the same declared answer arrives.
  auto unbounded = fetch(session, server.url("/declared"));
  EXPECT_FALSE(unbounded.error);
  EXPECT_EQ(unbounded.text().size(), kBound + 1);
}

}  // namespace
