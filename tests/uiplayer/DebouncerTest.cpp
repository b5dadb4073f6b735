#include "OrvuFramework/UIPlayer/Debouncer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/Foundation/Timer.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"

namespace orvu {
namespace {

struct Quiet {
  testsupport::ManualClock clock;
  std::shared_ptr<Debouncer> debouncer = std::make_shared<Debouncer>(0.5);
  std::string ran;

  void after(double seconds) {
    clock.advance(seconds);
    testsupport::pumpMain();
  }
  void debounce(char name) {
    debouncer->debounce([this, name] { ran += name; });
  }
};

// Each closure drops the one pending and starts the wait again; only the
// last runs, once, half a second after it came.
TEST(Debouncer, RunsTheLastClosureOnceAfterTheQuiet) {
  Quiet f;
  f.debounce('a');
  f.after(0.3);
  f.debounce('b');
  f.after(0.3);
  EXPECT_EQ(f.ran, "") << "the second closure restarted the wait";
  EXPECT_TRUE(f.debouncer->handler());
  f.after(0.2);
  EXPECT_EQ(f.ran, "b");
  EXPECT_FALSE(f.debouncer->handler());
  EXPECT_FALSE(f.debouncer->timer()->isValid());
  f.after(5);
  EXPECT_EQ(f.ran, "b");
  // A closure after a run waits its own half second.
  f.debounce('c');
  f.after(0.49);
  EXPECT_EQ(f.ran, "b");
  f.after(0.01);
  EXPECT_EQ(f.ran, "bc");
}

// A closure may debounce again while it runs: the new one is kept.
TEST(Debouncer, AClosureMayDebounceAgain) {
  Quiet f;
  f.debouncer->debounce([&] {
    f.ran += 'a';
    f.debounce('b');
  });
  f.after(0.5);
  EXPECT_EQ(f.ran, "a");
  f.after(0.5);
  EXPECT_EQ(f.ran, "ab");
}

// Once the debouncer is released its timer fires into nothing.
TEST(Debouncer, ReleasedRunsNothing) {
  Quiet f;
  f.debounce('a');
  std::weak_ptr<platform::Timer> timer = f.debouncer->timer();
  f.debouncer.reset();
  f.after(1);
  EXPECT_EQ(f.ran, "");
  EXPECT_TRUE(timer.expired()) << "the run loop let go of the fired timer";
}

}  // namespace
}  // namespace orvu
