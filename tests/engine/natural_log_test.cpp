// The engine's natural logarithm against MPFR: correctly rounded over the arguments the score
// forms, the ranges of the HRV measures, random doubles over the whole range, subnormals, the
// neighbours of 1 and of the powers of two, and the hard cases of tests/data/log/hard_cases.txt;
// its fast path never rounds a case it cannot prove, and its table holds what it claims.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/double_bits.h"
#include "engine/natural_log.h"
#include "engine/natural_log_table.h"
#include "tests/engine/log_arguments.h"
#include "tests/engine/mpfr_log.h"

namespace {

using kep::engine::BitsOf;
using kep::engine::DoubleOf;
using kep::engine::LogPath;
using kep::engine::NaturalLog;
using kep::engine::NaturalLogPath;
using kep::engine::testing::AnyPositiveFinite;
using kep::engine::testing::InHalfToTwo;
using kep::engine::testing::MidpointCloseness;
using kep::engine::testing::MpfrLog;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The longest RMSSD the engine forms: successive differences of 1200 ms (350 to 1550) throughout.
constexpr double kLargestRmssdMs = 1200.0;
constexpr int kMismatchesShown = 5;
// A hard case this near a midpoint (bits past the rounding bit) is nearer to it than the path's
// error bound less its actual error (quick: 2^-59 and 2^-61, double-double: 2^-64 and 2^-67), so
// the path must decline it.
constexpr double kClosenessBeyondTheQuickPath = 10.0;
constexpr double kClosenessBeyondTheDoubleDoublePath = 17.0;
constexpr double kClosenessTolerance = 0.05;

double Neighbour(double x, int steps) {
  return DoubleOf(BitsOf(x) + steps);
}

// Every x of the set rounded as MPFR rounds it, by NaturalLog (and, if asked, by the accurate path
// alone); the first few mismatches are named.
void ExpectCorrectlyRounded(const std::vector<double>& xs, bool accuratePathToo = false) {
  int mismatches = 0;
  for (double x : xs) {
    const double expected = MpfrLog(x);
    const double got = NaturalLog(x);
    const double accurate =
        accuratePathToo ? NaturalLogPath(x, LogPath::kAccurate).value_or(kNaN) : expected;
    if (BitsOf(got) != BitsOf(expected) || BitsOf(accurate) != BitsOf(expected)) {
      if (++mismatches <= kMismatchesShown) {
        ADD_FAILURE() << std::hexfloat << "ln " << x << ": got " << got << " (accurate path "
                      << accurate << "), MPFR " << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << xs.size() << " arguments";
}

std::uint64_t RandomCount() {
  const char* count = std::getenv("KEP_LOG_RANDOM_COUNT");
  return count ? std::strtoull(count, nullptr, 10) : 1'000'000;
}

TEST(NaturalLog, GivesTheStandardResultsOutsideThePositiveFiniteDoubles) {
  const struct {
    double x;
    double expected;  // NaN: any NaN
  } cases[] = {
      {0.0, -kInf},  {-0.0, -kInf}, {kInf, kInf},
      {-kInf, kNaN}, {-1.0, kNaN},  {-std::numeric_limits<double>::denorm_min(), kNaN},
      {kNaN, kNaN},  {-kNaN, kNaN}, {1.0, 0.0},
  };
  for (const auto& c : cases) {
    const double got = NaturalLog(c.x);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << c.x;
    } else {
      EXPECT_EQ(BitsOf(got), BitsOf(c.expected)) << c.x << " gave " << got;
    }
  }
}

// 1000 / RMSSD for every RMSSD from 1 ms to the largest: a geometric grid with each point's
// neighbours, and the quotients the engine forms from exact sums of squared differences.
TEST(NaturalLog, RoundsCorrectlyOverTheScoresArguments) {
  std::vector<double> xs;
  constexpr int kGridPoints = 400'000;
  for (int i = 0; i <= kGridPoints; ++i) {
    const double rmssd = std::pow(kLargestRmssdMs, static_cast<double>(i) / kGridPoints);
    const double x = 1000.0 / rmssd;
    for (int step = -1; step <= 1; ++step) {
      xs.push_back(Neighbour(x, step));
    }
  }
  std::mt19937_64 generator(32);
  const std::uint64_t differencesCounts[] = {2, 3, 7, 29, 1'000, 65'535, 1'000'000, 100'000'000};
  for (std::uint64_t differences : differencesCounts) {
    const std::uint64_t largestSum =
        differences * static_cast<std::uint64_t>(kLargestRmssdMs * kLargestRmssdMs);
    for (int i = 0; i < 100'000; ++i) {
      const std::uint64_t sum = std::max<std::uint64_t>(differences, generator() % largestSum);
      const double rmssd = std::sqrt(static_cast<double>(sum) / static_cast<double>(differences));
      xs.push_back(1000.0 / rmssd);
    }
  }
  ExpectCorrectlyRounded(xs);
}

// Times in ms and s, powers in ms^2 and ms^2/Hz, frequencies, ratios: 10^-4 to 10^8.
TEST(NaturalLog, RoundsCorrectlyOverTheHrvRanges) {
  std::vector<double> xs;
  std::mt19937_64 generator(1);
  std::uniform_real_distribution<double> decades(-4.0, 8.0);
  for (int i = 0; i < 500'000; ++i) {
    xs.push_back(std::pow(10.0, decades(generator)));
  }
  ExpectCorrectlyRounded(xs);
}

// Bit patterns drawn uniformly over the positive finite doubles (so every exponent alike) and
// significands drawn uniformly in [1/2, 2); KEP_LOG_RANDOM_COUNT sets the count (CTest's
// NaturalLog.RoundsCorrectlyForTenMillionRandomDoubles runs 10^7).
TEST(NaturalLog, RoundsCorrectlyForRandomDoubles) {
  const std::uint64_t count = RandomCount();
  std::mt19937_64 generator(7);
  std::vector<double> xs;
  constexpr std::uint64_t kBatch = 1'000'000;
  for (std::uint64_t done = 0; done < count; done += kBatch) {
    xs.clear();
    for (std::uint64_t i = done; i < std::min(count, done + kBatch); ++i) {
      const std::uint64_t bits = generator();
      xs.push_back(i % 2 == 0 ? AnyPositiveFinite(bits) : InHalfToTwo(bits));
    }
    ExpectCorrectlyRounded(xs);
  }
}

TEST(NaturalLog, RoundsCorrectlyForSubnormalsAndTheExtremes) {
  std::vector<double> xs;
  std::mt19937_64 generator(3);
  for (int i = 0; i < 100'000; ++i) {
    xs.push_back(DoubleOf(generator() % (BitsOf(std::numeric_limits<double>::min()) - 1) + 1));
  }
  for (int step = 0; step < 1000; ++step) {
    xs.push_back(DoubleOf(1 + step));  // the smallest subnormals
    xs.push_back(Neighbour(std::numeric_limits<double>::min(), step - 500));  // either side
    xs.push_back(Neighbour(std::numeric_limits<double>::max(), -step));
  }
  ExpectCorrectlyRounded(xs, true);
}

// Near 1 the result is tiny and all its bits come from z; at the powers of two the reduction
// moves between its first and last intervals.
TEST(NaturalLog, RoundsCorrectlyNextToOneAndThePowersOfTwo) {
  std::vector<double> xs;
  for (int step = 1; step <= 200'000; ++step) {
    xs.push_back(Neighbour(1.0, step));
    xs.push_back(Neighbour(1.0, -step));
  }
  for (int exponent = -1074; exponent <= 1023; ++exponent) {
    const double power = std::ldexp(1.0, exponent);
    for (int step = -3; step <= 3; ++step) {
      if (static_cast<std::int64_t>(BitsOf(power)) + step > 0) {  // positive doubles only
        xs.push_back(Neighbour(power, step));
      }
    }
  }
  ExpectCorrectlyRounded(xs, true);
}

struct HardCase {
  double x;
  double closeness;  // as recorded by natural_log_search
};

std::vector<HardCase> ReadHardCases() {
  std::ifstream in(std::string(KEP_TEST_DATA_DIR) + "/log/hard_cases.txt");
  std::vector<HardCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::istringstream fields(line);
    std::string x;
    HardCase hard{};
    fields >> x >> hard.closeness;
    hard.x = std::strtod(x.c_str(), nullptr);
    cases.push_back(hard);
  }
  return cases;
}

TEST(NaturalLog, RoundsCorrectlyForTheHardCases) {
  const std::vector<HardCase> cases = ReadHardCases();
  ASSERT_GE(cases.size(), 100u) << "tests/data/log/hard_cases.txt";
  std::vector<double> xs;
  for (const HardCase& hard : cases) {
    xs.push_back(hard.x);
    // The file's measure is MPFR's: a changed file or a wrong line shows here.
    EXPECT_NEAR(MidpointCloseness(hard.x), hard.closeness, kClosenessTolerance)
        << std::hexfloat << hard.x;
  }
  ExpectCorrectlyRounded(xs, true);
}

// The rounding tests work: a path never rounds a result nearer a midpoint than its error bound
// allows, and whatever it does round is right.
TEST(NaturalLog, FastPathsLeaveArgumentsNearAMidpointToTheNextPath) {
  const struct {
    LogPath path;
    double closenessBeyond;
  } paths[] = {{LogPath::kQuick, kClosenessBeyondTheQuickPath},
               {LogPath::kDoubleDouble, kClosenessBeyondTheDoubleDoublePath}};
  const std::vector<HardCase> cases = ReadHardCases();
  for (const auto& [path, closenessBeyond] : paths) {
    int declined = 0;
    for (const HardCase& hard : cases) {
      const std::optional<double> result = NaturalLogPath(hard.x, path);
      if (hard.closeness >= closenessBeyond) {
        EXPECT_FALSE(result.has_value()) << std::hexfloat << hard.x << " rounded to " << *result;
      }
      if (result) {
        EXPECT_EQ(BitsOf(*result), BitsOf(MpfrLog(hard.x))) << std::hexfloat << hard.x;
      } else {
        ++declined;
      }
    }
    EXPECT_GT(declined, 0);
  }
}

// Over random arguments every result a fast path gives is MPFR's, and each path decides most.
TEST(NaturalLog, FastPathsRoundOnlyWhatTheyRoundCorrectly) {
  constexpr int kCount = 200'000;
  constexpr double kQuickShareAtLeast = 0.95;
  constexpr double kDoubleDoubleShareAtLeast = 0.999;
  std::mt19937_64 generator(9);
  int quick = 0, doubleDouble = 0, wrong = 0;
  for (int i = 0; i < kCount; ++i) {
    const double x = InHalfToTwo(generator());
    const double expected = MpfrLog(x);
    for (LogPath path : {LogPath::kQuick, LogPath::kDoubleDouble}) {
      if (const std::optional<double> result = NaturalLogPath(x, path)) {
        (path == LogPath::kQuick ? quick : doubleDouble) += 1;
        wrong += BitsOf(*result) != BitsOf(expected) ? 1 : 0;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GE(quick, kQuickShareAtLeast * kCount);
  EXPECT_GE(doubleDouble, kDoubleDoubleShareAtLeast * kCount);
}

TEST(NaturalLog, AccuratePathRoundsCorrectlyByItself) {
  std::vector<double> xs;
  std::mt19937_64 generator(5);
  for (int i = 0; i < 100'000; ++i) {
    xs.push_back(AnyPositiveFinite(generator()));
    xs.push_back(InHalfToTwo(generator()));
  }
  ExpectCorrectlyRounded(xs, true);
}

// Each interval's R keeps z = R m / 2^9 - 1 below 2^-8 (so R M - 2^61 is exact in a double), the
// first and last add nothing, and T, ln 2 and their split and fixed-point forms are MPFR's to the
// bit.
TEST(NaturalLogTable, EveryEntryKeepsZExactAndHoldsMpfrsValues) {
  namespace table = kep::engine::natural_log_table;
  constexpr int kIntervals = 1 << table::kIntervalBits;
  ASSERT_EQ(std::size(table::kReduction), static_cast<std::size_t>(kIntervals));
  constexpr std::int64_t kOne = std::int64_t{1} << 61;
  constexpr std::int64_t kExactLimit = std::int64_t{1} << 53;
  constexpr std::uint64_t kIntervalWidth = std::uint64_t{1} << (52 - table::kIntervalBits);

  mpfr_t exact, part, scaled;
  mpfr_inits2(400, exact, part, scaled, static_cast<mpfr_ptr>(nullptr));
  // A value's double pair and its fixed point as this table stores them.
  // low is the rest after high, rounded (equal as doubles: a zero's sign does not matter to the
  // sums); the fixed point is the value rounded to 2^-192.
  const auto expectStored = [&](double high, double low, const table::Fixed& fixed,
                                const std::string& label) {
    mpfr_sub_d(part, exact, high, MPFR_RNDN);
    EXPECT_EQ(low, mpfr_get_d(part, MPFR_RNDN)) << label;
    mpfr_mul_2ui(scaled, exact, table::kFractionBits, MPFR_RNDN);
    mpfr_rint(scaled, scaled, MPFR_RNDN);
    mpz_t whole, stored;
    mpz_inits(whole, stored, static_cast<mpz_ptr>(nullptr));
    mpfr_get_z(whole, scaled, MPFR_RNDN);
    for (int k = 3; k >= 0; --k) {
      for (int half = 1; half >= 0; --half) {
        mpz_mul_2exp(stored, stored, 32);
        mpz_add_ui(stored, stored,
                   static_cast<unsigned long>((fixed.limb[k] >> (32 * half)) & 0xffffffffu));
      }
    }
    if (fixed.limb[3] >> 63) {
      mpz_t wrap;
      mpz_init(wrap);
      mpz_ui_pow_ui(wrap, 2, 256);
      mpz_sub(stored, stored, wrap);
      mpz_clear(wrap);
    }
    EXPECT_EQ(mpz_cmp(whole, stored), 0) << label << " fixed point";
    mpz_clears(whole, stored, static_cast<mpz_ptr>(nullptr));
  };

  mpfr_const_log2(exact, MPFR_RNDN);
  expectStored(table::kLn2High, table::kLn2Low, table::kLn2Fixed, "ln 2");
  // ln2High is ln 2 cut to 42 bits, so that e ln2High is exact for every exponent.
  EXPECT_EQ(BitsOf(table::kLn2High) & ((std::uint64_t{1} << 11) - 1), 0u);
  EXPECT_LT(std::fabs(mpfr_get_d(part, MPFR_RNDN)), 0x1p-42);

  for (int i = 0; i < kIntervals; ++i) {
    const table::ReductionEntry& entry = table::kReduction[i];
    const std::string label = "interval " + std::to_string(i);
    const std::uint64_t lowest = (std::uint64_t{1} << 52) + i * kIntervalWidth;
    const std::int64_t zLowest = static_cast<std::int64_t>(entry.r * lowest) - kOne;
    const std::int64_t zHighest =
        static_cast<std::int64_t>(entry.r * (lowest + kIntervalWidth - 1)) - kOne;
    EXPECT_LT(std::abs(zLowest), kExactLimit) << label;
    EXPECT_LT(std::abs(zHighest), kExactLimit) << label;
    const bool wrapped = i >= table::kWrapFrom;
    // T = -ln(R / 2^9), or -ln(R / 2^8) for a wrapped interval.
    mpfr_set_ui(exact, entry.r, MPFR_RNDN);
    mpfr_div_2ui(exact, exact, wrapped ? table::kScaleBits - 1 : table::kScaleBits, MPFR_RNDN);
    mpfr_log(exact, exact, MPFR_RNDN);
    mpfr_neg(exact, exact, MPFR_RNDN);
    // high: T to the nearest multiple of 2^-42, so that e' ln2High + high is exact; and larger
    // than every |z| of the interval unless zero, so that high + z is a fast two-sum.
    EXPECT_EQ(std::ldexp(entry.high, 42), std::nearbyint(std::ldexp(entry.high, 42))) << label;
    mpfr_sub_d(part, exact, entry.high, MPFR_RNDN);
    EXPECT_LE(std::fabs(mpfr_get_d(part, MPFR_RNDN)), 0x1p-43) << label;
    const double largestZ = static_cast<double>(std::max(std::abs(zLowest), std::abs(zHighest)));
    EXPECT_TRUE(entry.high == 0 || std::fabs(entry.high) > largestZ * 0x1p-61) << label;
    expectStored(entry.high, entry.low, entry.fixed, label);
  }
  EXPECT_EQ(table::kReduction[0].r, 1u << table::kScaleBits) << "r = 1 next to 1 from above";
  EXPECT_EQ(table::kReduction[kIntervals - 1].r, 1u << (table::kScaleBits - 1))
      << "2r = 1 next to 1 from below";
  mpfr_clears(exact, part, scaled, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace
