/*
 * Checks the decimal text helpers: parsing, shifting by powers of ten with rounding, and
 * conversion to 32-bit intervals, int and double. Most tests pass literal text through
 * ParseDecimal and hand the result to the function under test. Rounded results are compared as
 * text, so no rounding expectation passes through binary floating point. The shortcut
 * WholeMilliseconds is held against the longer path of ParseDecimal, RoundScaled and ToInterval.
 * The tests share no state and can run in any order.
 */
#include "readers/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace kep::readers {
namespace {

// The shift moves the decimal point right before rounding: "0.8125" with shift 3 is 812.5 and
// gives "813". The expected value is text because a double could not hold 12345678901234567891
// exactly.
struct RoundingCase {
  const char* text;
  int shift;
  const char* expected;
};

// Only nonzero digits left behind the shifted point count: "0.8120" with shift 3 leaves a 0 and
// loses nothing, "0.8125" leaves a 5.
TEST(RoundsAway, TellsWhetherRoundScaledChangesTheValue) {
  const struct {
    const char* text;
    int shift;
    bool rounds;
  } cases[] = {
      {"812", 0, false},   {"812.000", 0, false},  {"812.5", 0, true},  {"-0.4", 0, true},
      {"0.812", 3, false}, {"0.8120", 3, false},   {"0.8125", 3, true}, {"1.00001", 3, true},
      {"3", 3, false},     {"0.0000001", 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundsAway(*ParseDecimal(c.text), c.shift), c.rounds)
        << c.text << " shift " << c.shift;
  }
}

// The cases also fix the form of the result: no plus sign, no leading zeros, no sign on a zero
// ("-0.4" gives "0"), and one digit more where the carry runs through, as from 999.5 to 1000.
TEST(RoundScaled, RoundsExactlyToTheNearestWholeValueWithHalvesAwayFromZero) {
  const RoundingCase cases[] = {
      {"812", 0, "812"},
      {"812.5", 0, "813"},
      {"812.4999", 0, "812"},
      {"-812.5", 0, "-813"},
      {"-0.4", 0, "0"},
      {"007", 0, "7"},
      {"+5", 0, "5"},
      {"999.5", 0, "1000"},
      // Seconds: binary floating point gets 1.0005 * 1000 = 1000.4999... and 0.8125 right only
      // by luck; the digits are exact.
      {"0.8125", 3, "813"},
      {"1.0005", 3, "1001"},
      {"0.812", 3, "812"},
      {"0.0004", 3, "0"},
      {"9.9995", 3, "10000"},
      {"1", 3, "1000"},
      {"12345678901234567890.5", 0, "12345678901234567891"},
  };
  for (const RoundingCase& c : cases) {
    const auto value = ParseDecimal(c.text);
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(RoundScaled(*value, c.shift), c.expected) << c.text << " shift " << c.shift;
  }
}

// The shortcut for digits alone gives what the general path gives, into storage that held a
// longer value before, and takes nothing else.
TEST(WholeMilliseconds, GivesWhatParsingAndRoundingGiveForDigitsAlone) {
  // From 4294967296 on the shortcut still succeeds and gives the text, but the interval must come
  // back empty.
  for (const char* text : {"0", "000", "7", "0812", "999999999", "1000000000", "4294967295",
                           "4294967296", "00000000004294967295", "12345678901234567890"}) {
    // The old text is longer than each input and the old interval is set, so leftovers of either
    // would show.
    std::string ms = "-123456789012345678901234567890";
    std::optional<std::uint32_t> interval = 5;
    ASSERT_TRUE(WholeMilliseconds(text, ms, interval)) << text;
    const MillisecondsText general = RoundScaled(*ParseDecimal(text), 0);
    EXPECT_EQ(ms, general) << text;
    EXPECT_EQ(interval, ToInterval(general)) << text;
  }
  // Refused text must leave both outputs untouched. "-5", "+5" and "5.0" are valid decimals, but
  // not digits alone.
  for (const char* text : {"", "-5", "+5", "5.0", "1,5", "12a", " 5", "\"5\""}) {
    std::string ms = "812";
    std::optional<std::uint32_t> interval = 812;
    EXPECT_FALSE(WholeMilliseconds(text, ms, interval)) << text;
    EXPECT_EQ(ms, "812") << text;
    EXPECT_EQ(interval, 812u) << text;
  }
}

TEST(ParseDecimal, RejectsAnythingButPlainDecimalText) {
  for (const char* text : {"", "12a", "1e999", "1e3", "nan", "inf", "-inf", "0x1F", "+", "-", ".5",
                           "5.", "1.2.3", " 5", "5 ", "1,5", "--5", "5-", "\xd9\xa3"}) {
    EXPECT_FALSE(ParseDecimal(text)) << '"' << text << '"';
  }
}

// Leading zeros and the sign matter here: "09" has two digits but is nine, and -50 is below ten
// although its magnitude is not.
TEST(IsBelowTen, ComparesTheWrittenValue) {
  EXPECT_TRUE(IsBelowTen(*ParseDecimal("9.999")));
  EXPECT_TRUE(IsBelowTen(*ParseDecimal("09")));
  EXPECT_TRUE(IsBelowTen(*ParseDecimal("-50")));
  EXPECT_FALSE(IsBelowTen(*ParseDecimal("10")));
  EXPECT_FALSE(IsBelowTen(*ParseDecimal("0010.0")));
}

TEST(ToInterval, GivesOnlyValuesThatFitUnsigned32BitsUnchanged) {
  EXPECT_EQ(ToInterval("0"), 0u);
  EXPECT_EQ(ToInterval("350"), 350u);
  EXPECT_EQ(ToInterval("4294967295"), std::numeric_limits<std::uint32_t>::max());
  // 4294967646 is 350 modulo 2^32: it must not come back as a plausible interval.
  for (const char* text : {"4294967296", "4294967646", "99999999999999999999", "-1", "-812"}) {
    EXPECT_FALSE(ToInterval(text)) << text;
  }
}

// Both ends of the int range are taken and the next value beyond each is refused rather than
// clamped or wrapped.
TEST(ParseInt, TakesDecimalWholeNumbersInTheIntRangeOnly) {
  EXPECT_EQ(ParseInt("35"), 35);
  EXPECT_EQ(ParseInt("035"), 35);  // decimal, not octal
  EXPECT_EQ(ParseInt("+7"), 7);
  EXPECT_EQ(ParseInt("2147483647"), std::numeric_limits<int>::max());
  EXPECT_EQ(ParseInt("-2147483648"), std::numeric_limits<int>::min());
  for (const char* text :
       {"2147483648", "-2147483649", "99999999999", "0x10", "3.5", "1e3", "", "35 ", "kep"}) {
    EXPECT_FALSE(ParseInt(text)) << text;
  }
}

}  // namespace
}  // namespace kep::readers

namespace {

TEST(ParseReal, ReadsPlainDecimalsAsTheNearestDouble) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"-3276.8", -3276.8},  {"+5", 5.0},           {"0.1", 0.1},
      {"200", 200.0},        {"1e3", std::nullopt},  // no exponent
      {"nan", std::nullopt}, {"inf", std::nullopt}, {"1,5", std::nullopt},
      {"", std::nullopt},    {" 1", std::nullopt},  {"1.", std::nullopt},
  };
  // Comparing optionals checks presence and value at once: two empty ones are equal, and an empty
  // one never equals a number.
  for (const Case& c : cases) {
    EXPECT_EQ(kep::readers::ParseReal(c.text), c.value) << c.text;
  }
}

}  // namespace
