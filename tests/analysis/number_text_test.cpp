/*
 * Checks the text forms of numbers: AppendReal for doubles and AppendSeconds for milliseconds
 * written as seconds. Reals are written, read back with strtod and compared bit for bit, and their
 * digits are counted against the shortest form std::to_chars gives. Fixed tables then pin the
 * exact spelling, and AppendSeconds is compared with AppendReal in a range where a double holds
 * the value well enough.
 */
#include "analysis/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

using kep::analysis::AppendReal;
using kep::analysis::AppendSeconds;

std::string TextOf(double value) {
  std::string text;
  AppendReal(text, value);
  return text;
}

// Comparing bits tells 0.0 from -0.0, which == treats as equal. memcpy is the well-defined way to
// read them.
std::uint64_t BitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The significant digits of a text, without sign, point, exponent and leading zeros.
std::size_t SignificantDigits(const std::string& text) {
  // Digits before any exponent are collected, then zeros are cut at both ends: "123456.0" gives
  // 1234560 and then 123456, so 6. A zero leaves nothing and counts as 1.
  std::string digits;
  for (const char c : text.substr(0, text.find('e'))) {
    if (c >= '0' && c <= '9') {
      digits += c;
    }
  }
  digits.erase(0, digits.find_first_not_of('0'));
  // For an empty string the search gives npos, and npos + 1 wraps to 0, so the erase is valid and
  // does nothing.
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits.empty() ? 1 : digits.size();
}

std::size_t ShortestDigits(double value) {
  char text[32];
  // Without a precision, to_chars writes the fewest digits that read back exactly. It adds no
  // terminating zero, so the string is built up to result.ptr.
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  return SignificantDigits(std::string(text, result.ptr));
}

// Reads back bit for bit (the sign of zero too), with no more digits than the shortest form.
void ExpectShortestRoundTrip(double value) {
  const std::string text = TextOf(value);
  EXPECT_EQ(BitsOf(std::strtod(text.c_str(), nullptr)), BitsOf(value)) << text;
  EXPECT_EQ(SignificantDigits(text), ShortestDigits(value)) << text;
}

TEST(RealText, EdgeValuesReadBackWithTheFewestDigits) {
  // Includes both zeros, the smallest subnormal 5e-324, the limits of the normal range, and
  // 9007199254740993, which is 2^53 + 1 and is rounded to 9007199254740992 when compiled.
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -3.0,
                           0.1,
                           0.3,
                           7.1040102921989154,
                           27.294688127912362,
                           -0.7573010931823246,
                           123456.0,
                           1e15,
                           1e16,
                           1e22,
                           1e23,
                           123456789012345678.0,
                           0.0001,
                           1e-5,
                           5e-324,
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::max(),
                           9007199254740993.0,
                           0.30000000000000004};
  for (const double value : values) {
    ExpectShortestRoundTrip(value);
  }
}

TEST(RealText, RandomDoublesReadBackWithTheFewestDigits) {
  // A fixed seed makes a failure repeatable.
  std::mt19937_64 random(20261225);
  std::uniform_real_distribution<double> scores(-3.0, 3.0);
  std::uniform_real_distribution<double> milliseconds(0.0, 2000.0);
  for (int i = 0; i < 20000; ++i) {
    double value;
    const std::uint64_t bits = random();
    std::memcpy(&value, &bits, sizeof value);
    // Random bits reach all magnitudes but also form infinities and NaNs, which are left out.
    if (std::isfinite(value)) {
      ExpectShortestRoundTrip(value);
    }
    ExpectShortestRoundTrip(scores(random));
    ExpectShortestRoundTrip(milliseconds(random));
    // Stops at the first round with a failure, which would otherwise be buried under thousands of
    // messages.
    if (::testing::Test::HasFailure()) {
      return;
    }
  }
}

// One spelling for every output: a whole real keeps its point, so a real column never reads as a
// count.
TEST(RealText, SpellingOfEveryOutput) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{-3.0, "-3.0"},
               {3.0, "3.0"},
               {0.0, "0.0"},
               {-0.0, "-0.0"},
               {7.1040102921989154, "7.104010292198915"},
               {0.1 + 0.2, "0.30000000000000004"},
               {1e16, "1e+16"},
               {1e-5, "1e-05"},
               {123456789.125, "123456789.125"}};
  for (const auto& c : cases) {
    EXPECT_EQ(TextOf(c.value), c.text);
  }
}

std::string SecondsOf(std::uint64_t ms) {
  std::string text;
  AppendSeconds(text, ms);
  return text;
}

// Times in ms as exact seconds at any magnitude; where a double holds them, as AppendReal
// writes ms / 1000.
TEST(SecondsText, ExactAtAnyMagnitudeAndTheRealsSpellingWhereADoubleHoldsIt) {
  // Zeros at the end are dropped down to one decimal: 1610 gives 1.61 and 16000 gives 16.0. The
  // two largest values have more digits than a double can hold.
  const struct {
    std::uint64_t ms;
    const char* text;
  } cases[] = {{0, "0.0"},
               {800, "0.8"},
               {1610, "1.61"},
               {16000, "16.0"},
               {1005, "1.005"},
               {4611686018427387610u, "4611686018427387.61"},
               {UINT64_MAX, "18446744073709551.615"}};
  for (const auto& c : cases) {
    EXPECT_EQ(SecondsOf(c.ms), c.text);
  }
  std::string negative;
  // The magnitude of INT64_MIN does not fit a signed 64-bit integer, so simply negating the value
  // would overflow.
  AppendSeconds(negative, std::int64_t{INT64_MIN});
  EXPECT_EQ(negative, "-9223372036854775.808");
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Below 2^49 = 562949953421312 a value has at most 15 digits, and a double keeps any decimal
    // of 15 digits. The shortest text of ms / 1000 is therefore the exact one.
    const std::uint64_t ms = random() % (std::uint64_t{1} << 49);
    ASSERT_EQ(SecondsOf(ms), TextOf(static_cast<double>(ms) / 1000.0)) << ms;
  }
}

}  // namespace
