// The library's own sine and cosine of fractions of a turn, against the C library's in long double.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "hrv/measures_internal.h"

namespace kep::hrv::internal {
namespace {

const long double kTwoPi = 6.283185307179586476925286766559L;
// Three units in the last place of values up to 1, and the reference's own error: its angles, up
// to 2π, are rounded to long double, which on armhf is double.
constexpr double kTolerance = 3.4e-16 + 8 * LDBL_EPSILON;

TEST(HrvUnitCircle, AgreesWithTheCLibraryAllRoundTheTurn) {
  const struct {
    std::uint64_t turn;
    std::uint64_t stride;
  } cases[] = {{1000, 1}, {2'000'000, 997}, {8, 1}, {4, 1}};
  for (const auto& c : cases) {
    for (std::uint64_t steps = 0; steps < c.turn; steps += c.stride) {
      double cosine = 0;
      double sine = 0;
      UnitPhasor(steps, c.turn, cosine, sine);
      const long double angle = kTwoPi * steps / c.turn;
      ASSERT_NEAR(cosine, static_cast<double>(cosl(angle)), kTolerance)
          << steps << " of " << c.turn;
      ASSERT_NEAR(sine, static_cast<double>(sinl(angle)), kTolerance) << steps << " of " << c.turn;
    }
  }
}

// Quarter turns are exact, and a whole turn more is the same angle.
TEST(HrvUnitCircle, QuarterTurnsAreExactAndTurnsWrap) {
  const struct {
    std::uint64_t steps;
    double cosine, sine;
  } cases[] = {{0, 1, 0}, {250, 0, 1}, {500, -1, 0}, {750, 0, -1}, {1000, 1, 0}, {1250, 0, 1}};
  for (const auto& c : cases) {
    double cosine = 2;
    double sine = 2;
    UnitPhasor(c.steps, 1000, cosine, sine);
    EXPECT_EQ(cosine, c.cosine) << c.steps;
    EXPECT_EQ(sine, c.sine) << c.steps;
  }
}

}  // namespace
}  // namespace kep::hrv::internal
