/*
 * Checks how a model's published fields notify subscribers. An assignment first fires the model's
 * shared will-change signal, then the field's own publisher with the new value, and only then is
 * the value stored. Subscriptions last as long as their tokens.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/Combine/ObservableObject.hpp"
#include "Platform/Combine/Published.hpp"

namespace {

// Each field is handed its owner, which is how assigning either one reaches the same
// objectWillChange().
struct Model : platform::ObservableObject {
  platform::Published<int> count{*this};
  platform::Published<std::optional<std::string>> name{*this};
};

TEST(PublishedTest, EveryAssignmentIsAnnouncedBeforeItTakesEffect) {
  Model model;
  std::vector<std::string> events;
  auto willChange = model.objectWillChange().sink(
      [&] { events.push_back("will change, count " + std::to_string(model.count.value())); });
  auto counts = model.count.publisher().sink([&](const int& value) {
    events.push_back("count " + std::to_string(value) + ", stored " +
                     std::to_string(model.count.value()));
  });

  model.count = 1;
  model.count = 1;  // unchanged values are announced too
  model.name = std::string("a");

  // Assigning 1 over 0 sends "count 1" while 0 is still stored. The name assignment adds only the
  // last line, since the count publisher does not hear it.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "count 0, stored 0",  // the current value, at subscription
                        "will change, count 0",
                        "count 1, stored 0",
                        "will change, count 1",
                        "count 1, stored 1",
                        "will change, count 1",
                    }));
  EXPECT_EQ(model.count.value(), 1);
  EXPECT_EQ(model.name.value(), "a");
}

TEST(PublishedTest, TokensEndTheirSubscriptionWhenCancelledOrDropped) {
  Model model;
  int first = 0, second = 0, third = 0;
  auto a = model.objectWillChange().sink([&] { ++first; });
  {
    auto b = model.objectWillChange().sink([&] { ++second; });
    model.count = 1;
  }  // dropped
  auto c = model.objectWillChange().sink([&] { ++third; });
  model.count = 2;
  a.cancel();
  a.cancel();  // idempotent
  model.count = 3;

  platform::AnyCancellable moved = std::move(c);
  model.count = 4;
  moved = platform::AnyCancellable();  // replacing a token cancels it
  model.count = 5;

  // The first counts the assignments of 1 and 2, the third those of 2, 3 and 4: moving its token
  // keeps the subscription alive.
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(third, 3);
}

TEST(PublishedTest, ASubscriberMayCancelItselfDuringASend) {
  Model model;
  int calls = 0;
  // Declared before the subscription so that the closure can refer to the token that will hold it.
  platform::AnyCancellable self;
  self = model.objectWillChange().sink([&] {
    ++calls;
    self.cancel();
  });
  model.count = 1;
  model.count = 2;
  EXPECT_EQ(calls, 1);
}

}  // namespace
