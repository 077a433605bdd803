/*
 * Holds the printf-based number formatter to std::to_chars, which serves as the reference. Both
 * helpers turn a double into text, and the tests compare the strings, so a different digit, sign
 * or notation fails even where the value would read back the same.
 */
#include "analysis/shortest_double.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

using kep::analysis::AppendShortestByPrintf;

std::string ByToChars(double value) {
  char text[32];
  // to_chars writes no terminating null, so the string is built from the returned end. The longest
  // shortest form of a double has 24 characters, which fits.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string ByPrintf(double value) {
  std::string text;
  AppendShortestByPrintf(text, value);
  return text;
}

// The printf-built text is the standard library's, digit for digit and in the same notation.
TEST(ShortestDouble, PrintfFormMatchesToCharsOnEdgeValues) {
  // The values include both zeros, powers of ten around the change of notation, the smallest
  // subnormal and the limits. 9007199254740993 is 2^53 + 1, which no double holds, so it is stored
  // as 9007199254740992.
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           0.1,
                           0.3,
                           27.294688127912362,
                           -0.7573010931823246,
                           100.0,
                           123456.0,
                           1e15,
                           1e16,
                           1e21,
                           1e22,
                           1e23,
                           123456789012345678.0,
                           0.001,
                           0.0001,
                           1e-5,
                           1.5e-7,
                           5e-324,
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::max(),
                           9007199254740993.0,
                           0.30000000000000004};
  for (double value : values) {
    EXPECT_EQ(ByPrintf(value), ByToChars(value)) << value;
  }
}

TEST(ShortestDouble, PrintfFormMatchesToCharsOnRandomDoubles) {
  // A fixed seed repeats the same bit patterns on each run.
  std::mt19937_64 random(20261225);
  std::uniform_real_distribution<double> scores(-3.0, 3.0);
  std::uniform_real_distribution<double> milliseconds(0.0, 2000.0);
  for (int i = 0; i < 20000; ++i) {
    double value;
    const std::uint64_t bits = random();
    std::memcpy(&value, &bits, sizeof value);
    // Random bits reach the whole exponent range, but about one pattern in 2048 is an infinity or
    // a NaN, which is skipped.
    if (std::isfinite(value)) {
      ASSERT_EQ(ByPrintf(value), ByToChars(value)) << value;
    }
    const double score = scores(random);
    ASSERT_EQ(ByPrintf(score), ByToChars(score)) << score;
    const double ms = milliseconds(random);
    ASSERT_EQ(ByPrintf(ms), ByToChars(ms)) << ms;
  }
}

}  // namespace
