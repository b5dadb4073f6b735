/*
 * Checks how LicenceExchange::send turns a transport that answers through a callback into a
 * blocking call, using small fake transports in place of the network. The fakes answer from
 * another thread, answer twice, stay silent or are missing altogether. Together they fix the rule
 * that the first answer wins and that a time-out counts as the end, so whatever arrives later is
 * ignored.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "OrvuFramework/Streaming/LicenceExchange.hpp"
#include "OrvuFramework/Streaming/LicenceRequest.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchSemaphore.hpp"

namespace orvu {
namespace {

// A minimal request that the builder accepts; the fake transports do not contact its address.
platform::URLRequest request() {
  LicenceRequestContent content;
  content.credentials.token = "t";
  content.credentials.tokenType = TokenType::token;
  return std::get<platform::URLRequest>(LicenceRequest::make("https://l.example/x", content, "en"));
}

TEST(LicenceExchange, BlocksUntilTheTransportAnswersFromAnotherThread) {
  platform::URLRequest sent = request();
  LicenceExchange::Transport transport = [&](const platform::URLRequest& r,
                                             LicenceExchange::Completion completion) {
    EXPECT_EQ(r.httpBody, sent.httpBody);
    // The answer is given from a global queue after the transport has returned, so send() has to
    // wait for it rather than find it ready.
    platform::DispatchQueue::global()->async([completion] {
      completion({platform::dataFromString("{}"), 200, std::nullopt});
    });
  };
  // Run as a key callback would: on a serial queue of its own, while nobody
  // pumps the main queue.
  auto queue = platform::DispatchQueue::make("licence.test");
  platform::DispatchSemaphore done;
  LicenceExchange::Received received;
  queue->async([&] {
    received = LicenceExchange::send(sent, transport);
    // The signal comes after the assignment, so the test thread reads a finished result once its
    // wait succeeds.
    done.signal();
  });
  // The limit of 10 seconds turns a send() that hangs into a failure instead of a stuck test run.
  ASSERT_EQ(done.wait(10), platform::DispatchTimeoutResult::success);
  EXPECT_EQ(received.httpStatus, 200);
  EXPECT_EQ(received.body, platform::dataFromString("{}"));
  EXPECT_FALSE(received.transportError);
}

TEST(LicenceExchange, KeepsTheFirstAnswerOfATransportThatAnswersTwice) {
  auto received =
      LicenceExchange::send(request(), [](const platform::URLRequest&, auto completion) {
        completion({std::nullopt, 500, std::nullopt});
        completion({std::nullopt, 200, std::nullopt});
      });
  // The first status, 500, stays although a success follows it.
  EXPECT_EQ(received.httpStatus, 500);
}

TEST(LicenceExchange, SilentTransportEndsAsATimeOutAndItsLateAnswerIsDropped) {
  platform::URLRequest slow = request();
  // The builder sets a time-out of 60 seconds; with zero the silent transport is given up quickly.
  slow.timeoutInterval = 0;
  std::mutex mutex;
  LicenceExchange::Completion late;
  auto received = LicenceExchange::send(
      slow,
      [&](const platform::URLRequest&, LicenceExchange::Completion completion) {
        std::lock_guard lock(mutex);
        // Keeping the completion lets the test answer after send() has returned, so the completion
        // must not depend on that call's stack frame.
        late = std::move(completion);
      },
      0.05);
  ASSERT_TRUE(received.transportError);
  EXPECT_EQ(received.transportError->code, platform::NSURLErrorTimedOut);
  EXPECT_FALSE(received.body);
  std::lock_guard lock(mutex);
  late({platform::Data{1}, 200, std::nullopt});  // after the exchange: no effect, no crash
}

TEST(LicenceExchange, NoTransportDeliversNothing) {
  auto received = LicenceExchange::send(request(), nullptr);
  EXPECT_FALSE(received.body);
  EXPECT_FALSE(received.httpStatus);
  // A missing transport is not reported as an error: the three parts are simply empty.
  EXPECT_FALSE(received.transportError);
}

}  // namespace
}  // namespace orvu
