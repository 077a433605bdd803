/*
 * Checks the path from frequency text to whole milliseconds: ParseFrequency turns a decimal text
 * into a frequency or a problem, and that frequency then feeds TicksToMs, for integer conversion
 * of tick counts, or FrequencyHz, for a double. The tests are tables of texts with the expected
 * results. The conversion tests dereference the parsed frequency straight away, so their texts
 * must be ones that the parser accepts.
 */
#include "readers/frequency.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

using kep::readers::FrequencyProblem;
using kep::readers::ParseFrequency;
using kep::readers::TicksToMs;

TEST(FrequencyParse, AcceptsPositiveDecimalsOnly) {
  struct Case {
    const char* text;
    bool accepted;
    FrequencyProblem problem;
  };
  // The rows sit on both sides of each limit: six decimals pass and a seventh nonzero one is too
  // precise, 2147483648 passes and 2147483649 does not. A sign, an exponent or a trailing space
  // makes the text no number at all.
  const Case cases[] = {
      {"360", true, {}},
      {"128.5", true, {}},
      {"360.", true, {}},
      {".5", true, {}},
      {"0.000001", true, {}},
      {"250.000000000", true, {}},  // trailing zeros add no precision
      {"2147483648", true, {}},
      {"0", false, FrequencyProblem::kNotPositiveNumber},
      {"0.000", false, FrequencyProblem::kNotPositiveNumber},
      {"-360", false, FrequencyProblem::kNotPositiveNumber},
      {"+360", false, FrequencyProblem::kNotPositiveNumber},
      {"", false, FrequencyProblem::kNotPositiveNumber},
      {".", false, FrequencyProblem::kNotPositiveNumber},
      {"1e3", false, FrequencyProblem::kNotPositiveNumber},
      {"36O", false, FrequencyProblem::kNotPositiveNumber},
      {"360 ", false, FrequencyProblem::kNotPositiveNumber},
      {"1.2.3", false, FrequencyProblem::kNotPositiveNumber},
      {"0.0000001", false, FrequencyProblem::kTooPrecise},
      {"2147483649", false, FrequencyProblem::kTooPrecise},
      {"99999999999999999999999", false, FrequencyProblem::kTooPrecise},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseFrequency(c.text);
    EXPECT_EQ(parsed.frequency.has_value(), c.accepted) << '"' << c.text << '"';
    // Accepted rows carry only a placeholder problem, so the problem is compared for refused texts
    // alone.
    if (!c.accepted) {
      EXPECT_EQ(parsed.problem, c.problem) << '"' << c.text << '"';
    }
  }
}

TEST(FrequencyTicksToMs, RoundsExactlyToTheNearestMsHalvesUp) {
  struct Case {
    const char* hz;
    std::int64_t ticks;
    std::int64_t ms;
  };
  // Expected values are ticks * 1000 / hz. Halves go towards +infinity and not away from zero, so
  // at 400 Hz one tick (2.5 ms) gives 3 while minus one tick gives -2. At 1000 Hz ticks equal
  // milliseconds, so both ends of the 64-bit range must come through unchanged.
  const Case cases[] = {
      {"360", 370, 1028},    // 1027.78
      {"360", 9, 25},        // exactly 25
      {"400", 1, 3},         // 2.5 goes up
      {"400", 3, 8},         // 7.5 goes up
      {"400", -1, -2},       // -2.5 goes up, towards +infinity
      {"400", -3, -7},       // -7.5 goes up
      {"2000", 1, 1},        // 0.5 goes up
      {"3000", 1, 0},        // 0.333
      {"3000", -1, 0},       // -0.333
      {"128.5", 257, 2000},  // a fractional frequency converts exactly
      {"128.5", 1, 8},       // 7.78
      {"250", 0, 0},
      {"1000", std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()},
      {"1000", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
      {"360", std::int64_t{1} << 40, 3054198966044},  // 2^40 * 25 / 9 = 3054198966044.4
  };
  for (const Case& c : cases) {
    std::int64_t ms = 0;
    ASSERT_TRUE(TicksToMs(*ParseFrequency(c.hz).frequency).Convert(c.ticks, ms))
        << c.hz << " Hz, " << c.ticks;
    EXPECT_EQ(ms, c.ms) << c.hz << " Hz, " << c.ticks << " ticks";
  }
}

TEST(FrequencyTicksToMs, ReportsResultsBeyond64Bits) {
  // At 360 Hz a tick is about 2.78 ms, so either 64-bit extreme leaves the range once converted. A
  // third of the maximum comes to about 0.93 of it and still fits.
  const TicksToMs slow(*ParseFrequency("360").frequency);
  std::int64_t ms = 0;
  EXPECT_FALSE(slow.Convert(std::numeric_limits<std::int64_t>::max(), ms));
  EXPECT_FALSE(slow.Convert(std::numeric_limits<std::int64_t>::min(), ms));
  EXPECT_TRUE(slow.Convert(std::numeric_limits<std::int64_t>::max() / 3, ms));
}

// mantissa / 10^decimals rounded once, as the nearest double to the decimal text: strtod's.
TEST(FrequencyHz, IsTheNearestDoubleToTheDecimal) {
  for (const char* text : {"360", "128.5", "0.000001", "0.3", "2147.483647", "2147483648",
                           "250.000000000", "1000.1"}) {
    const auto parsed = ParseFrequency(text);
    ASSERT_TRUE(parsed.frequency) << text;
    // Compared for exact equality, with no tolerance, so a second rounding on the way to the
    // double would show here.
    EXPECT_EQ(kep::readers::FrequencyHz(*parsed.frequency), std::strtod(text, nullptr)) << text;
  }
}

}  // namespace
