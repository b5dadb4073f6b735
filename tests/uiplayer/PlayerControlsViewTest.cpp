#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "OrvuFramework/UIPlayer/PlayerControlsView.hpp"

namespace orvu {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Minutes and seconds without an hour field; halves round away from zero;
// values with no integer form read as nothing played, huge ones are clamped.
TEST(PlayerControlsViewTimerText, Table) {
  struct Case {
    double seconds;
    std::string text;
  };
  const Case cases[] = {
      {0, "00:00"},
      {0.4, "00:00"},
      {0.5, "00:01"},
      {59.5, "01:00"},
      {3'725, "62:05"},
      {6'000, "100:00"},
      {-0.5, "00:-1"},
      {-90, "-1:-30"},
      {std::numeric_limits<double>::quiet_NaN(), "00:00"},
      {kInfinity, "00:00"},
      {-kInfinity, "00:00"},
      {1e300, "153722867280912913:04"},
      {-1e300, "-153722867280912930:-8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlayerControlsView::timerText(c.seconds), c.text) << c.seconds;
  }
}

}  // namespace
}  // namespace orvu
