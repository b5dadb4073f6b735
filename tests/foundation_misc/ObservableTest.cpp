/*
 * Drives observables through set and checks which handler calls come out, with which values and on
 * which thread. Handlers note what they get in locals of the test, and the assertions compare
 * those afterwards. The token returned by observe carries the observation: while it is held the
 * handler is called, and invalidating it, destroying it or assigning over it ends that. Later
 * cases do the same from inside a running handler, after the observable is gone, and from several
 * threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/Observable.hpp"

using platform::Observable;
using platform::Observation;
using platform::ObservedChange;
using platform::ObservingOptions;

using Change = ObservedChange<int>;

namespace {
// Writes a change as old>new with a dash for a value it does not carry: 1 to 2 with only newValue
// asked for reads "->2".
std::string describe(const Change& c) {
  auto part = [](const std::optional<int>& v) { return v ? std::to_string(*v) : "-"; };
  return part(c.oldValue) + ">" + part(c.newValue);
}
}  // namespace

TEST(Observable, OptionsChooseInitialCallAndCarriedValues) {
  struct Case {
    ObservingOptions options;
    std::vector<std::string> expected;  // after observe, then set(2)
  };
  // The value starts at 1. initial adds a call during observe, which carries no old value even
  // when asked: all three options give "->1", then "1>2". With neither value option the handler
  // still runs and notes "->-".
  std::vector<Case> cases{
      {{}, {"->-"}},
      {{.newValue = true}, {"->2"}},
      {{.oldValue = true}, {"1>-"}},
      {{.newValue = true, .oldValue = true}, {"1>2"}},
      {{.initial = true, .newValue = true}, {"->1", "->2"}},
      {{.initial = true, .newValue = true, .oldValue = true}, {"->1", "1>2"}},
      {{.initial = true}, {"->-", "->-"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Observable<int> value(1);
    std::vector<std::string> seen;
    // The token must stay in scope past set(2); a discarded temporary would end the observation
    // before the change.
    auto token =
        value.observe(cases[i].options, [&](const Change& c) { seen.push_back(describe(c)); });
    value.set(2);
    EXPECT_EQ(seen, cases[i].expected) << "case " << i;
    EXPECT_EQ(value.get(), 2);
  }
}

TEST(Observable, HandlerRunsOnTheChangingThread) {
  Observable<int> value;
  std::thread::id handlerThread;
  auto token = value.observe({.newValue = true},
                             [&](const Change&) { handlerThread = std::this_thread::get_id(); });
  std::thread::id setter;
  std::thread worker([&] {
    setter = std::this_thread::get_id();
    value.set(3);
  });
  // join puts the worker's writes before the comparison, so the two ids need no lock. A handler
  // that never ran would leave the default id, which matches no running thread.
  worker.join();
  EXPECT_EQ(handlerThread, setter);
}

TEST(Observable, InvalidatedDestroyedOrReplacedObservationsReceiveNothing) {
  Observable<int> value;
  int a = 0, b = 0, c = 0;
  Observation first = value.observe({.newValue = true}, [&](const Change&) { ++a; });
  Observation replaced = value.observe({.newValue = true}, [&](const Change&) { ++c; });
  {
    auto scoped = value.observe({.newValue = true}, [&](const Change&) { ++b; });
    // This change reaches all three handlers and the later set(2) none of them, so each counter
    // ends at 1.
    value.set(1);
  }
  EXPECT_TRUE(first.isValid());
  first.invalidate();
  first.invalidate();  // twice: harmless
  EXPECT_FALSE(first.isValid());
  replaced = value.observe({}, [](const Change&) {});  // the old one stops
  value.set(2);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 1);
}

TEST(Observable, HandlerMayInvalidateItselfChangeTheValueAndObserveAgain) {
  Observable<int> rate(1);
  std::vector<std::string> seen;
  Observation observation;
  // Named as a std::function because the lambda hands itself to observe again. It refers to this
  // variable, which must therefore outlive the last set.
  std::function<void(const Change&)> handler = [&](const Change& c) {
    seen.push_back(describe(c));
    // Stop observing around our own change, then observe again; the
    // assignment drops the running observation's token while it runs.
    observation.invalidate();
    // For 2 this sets 200 while nothing observes, so no nested call is noted; the later 300 is not
    // below 100 and stays.
    if (*c.newValue < 100) rate.set(*c.newValue * 100);
    observation = rate.observe({.newValue = true, .oldValue = true}, handler);
  };
  observation = rate.observe({.newValue = true, .oldValue = true}, handler);
  rate.set(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"1>2"}));
  EXPECT_EQ(rate.get(), 200);
  rate.set(300);
  EXPECT_EQ(seen, (std::vector<std::string>{"1>2", "200>300"}));
  EXPECT_TRUE(observation.isValid());
}

TEST(Observable, ObservationInvalidatedDuringAChangeMissesThatChange) {
  Observable<int> value;
  int second = 0;
  Observation secondToken;
  // Relies on handlers running in the order they were added; the other way round, second would
  // already be 1.
  auto first = value.observe({.newValue = true}, [&](const Change&) { secondToken.invalidate(); });
  secondToken = value.observe({.newValue = true}, [&](const Change&) { ++second; });
  value.set(1);
  EXPECT_EQ(second, 0);
}

TEST(Observable, ObservationAddedDuringAChangeMissesThatChange) {
  Observable<int> value;
  std::vector<std::string> late;
  std::optional<Observation> lateToken;
  auto token = value.observe({.newValue = true}, [&](const Change&) {
    // Without this check set(2) would replace the late observation during the change, and it would
    // miss that one too.
    if (!lateToken) {
      lateToken =
          value.observe({.newValue = true}, [&](const Change& c) { late.push_back(describe(c)); });
    }
  });
  value.set(1);
  EXPECT_TRUE(late.empty());
  value.set(2);
  EXPECT_EQ(late, (std::vector<std::string>{"->2"}));
}

TEST(Observable, TokenMayOutliveTheProperty) {
  Observation token;
  {
    Observable<std::string> name("a");
    token = name.observe({.newValue = true}, [](const ObservedChange<std::string>&) {});
  }
  // The observable is already destroyed here, so invalidating has to work without it.
  token.invalidate();
  EXPECT_FALSE(token.isValid());
}

TEST(Observable, ConcurrentChangesAndObservationsAreSafe) {
  Observable<int> value;
  std::atomic<int> stableCalls{0};
  // Added before the setters start and held to the end, so it must see each of the 4 * 300 = 1200
  // sets.
  auto stable = value.observe({.newValue = true}, [&](const Change&) { ++stableCalls; });
  constexpr int kSetters = 4, kSets = 300;
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    // Atomic because setter threads may run the handler alongside the initial call made here;
    // declared outside the loop so that it outlives each token.
    std::atomic<int> ignored{0};
    while (!stop) {
      auto token =
          value.observe({.initial = true, .newValue = true}, [&](const Change&) { ++ignored; });
      token.invalidate();
    }
  });
  std::vector<std::thread> setters;
  for (int i = 0; i < kSetters; ++i) {
    setters.emplace_back([&, i] {
      for (int k = 0; k < kSets; ++k) value.set(i * kSets + k);
    });
  }
  for (auto& t : setters) t.join();
  // Set only after the setters have finished, so observations come and go throughout the changes.
  stop = true;
  churn.join();
  EXPECT_EQ(stableCalls.load(), kSetters * kSets);
}
