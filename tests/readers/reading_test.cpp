/*
 * Checks how a reading's decimal text becomes numbers and how durations add up. SetMilliseconds
 * stores the text in a Reading, and Value() then offers it as an unsigned duration, a clamped
 * int64 and an exact int64 where there is one. The rows gather at the limits of the 64-bit types,
 * where the three answers part.
 */
#include "readers/reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using kep::readers::MsValue;
using kep::readers::Reading;

// Every consumer takes a reading's value from the one decoding: the time it takes, the int64
// column's value (saturated) and the exact value where int64 holds it.
TEST(ReadingValue, DecodesTheTextOnceForEveryUse) {
  struct Case {
    const char* ms;
    std::uint64_t duration;
    std::int64_t clamped;
    std::optional<std::int64_t> exact;
  };
  // A negative value takes no time, so "-4" has duration 0 but keeps -4 in the other two.
  // 9223372036854775808 is one past INT64_MAX: the duration still holds it, the clamped value
  // stops at the maximum and there is no exact one.
  const Case cases[] = {
      {"0", 0, 0, 0},
      {"812", 812, 812, 812},
      {"-4", 0, -4, -4},
      {"4294967296", 4294967296, 4294967296, 4294967296},  // beyond the engine's 32 bits
      {"9223372036854775807", 9223372036854775807u, INT64_MAX, INT64_MAX},
      {"9223372036854775808", 9223372036854775808u, INT64_MAX, std::nullopt},
      {"-9223372036854775808", 0, INT64_MIN, INT64_MIN},
      {"-9223372036854775809", 0, INT64_MIN, std::nullopt},
      {"18446744073709551615", UINT64_MAX, INT64_MAX, std::nullopt},
      {"99999999999999999999", UINT64_MAX, INT64_MAX, std::nullopt},  // saturates
      {"-99999999999999999999", 0, INT64_MIN, std::nullopt},
  };
  for (const Case& c : cases) {
    Reading reading;
    kep::readers::SetMilliseconds(reading, c.ms);
    const MsValue value = reading.Value();
    EXPECT_EQ(value.Duration(), c.duration) << c.ms;
    EXPECT_EQ(value.Clamped(), c.clamped) << c.ms;
    EXPECT_EQ(value.Exact(), c.exact) << c.ms;
  }
}

TEST(SaturatingAdd, SaturatesInsteadOfWrapping) {
  struct Case {
    std::uint64_t a;
    std::uint64_t b;
    std::uint64_t sum;
  };
  // Plain unsigned addition would give 0 for the third row and UINT64_MAX - 1 for the last.
  const Case cases[] = {
      {1, 2, 3},
      {UINT64_MAX - 1, 1, UINT64_MAX},
      {UINT64_MAX - 1, 2, UINT64_MAX},
      {UINT64_MAX, UINT64_MAX, UINT64_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kep::readers::SaturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
  }
}

}  // namespace
