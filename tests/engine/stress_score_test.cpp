/*
 * Checks the way from stored intervals to a stress index. CalcRMSSD measures the successive
 * differences, and CalcStressScore takes ln(1000 / RMSSD), subtracts the mean of the age band,
 * divides by its deviation and limits the result to -3 to 3. GetStressIndex then maps the kept
 * score to a band, but only while that score is valid. The tests feed a series first, since fewer
 * than three intervals give no score, and follow how later calls invalidate or renew it.
 */
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "engine/stress_analyzer.h"
#include "tests/engine/analyzer_test_util.h"

namespace {

using kep_test::Feed;
using kep_test::Repeat;

// Ages from each band of both tables, together with the extremes of int, for the tests that must
// hold at any age.
constexpr int kSampleAges[] = {INT_MIN, -1, 0, 9, 19, 20, 35, 49, 55, 65, 75, 85, 90, INT_MAX};
constexpr int kSelectors[] = {0, 1};

struct TooShortCase {
  std::vector<unsigned> series;
  int selector;
  int dbType;
};
std::ostream& operator<<(std::ostream& os, const TooShortCase& c) {
  return os << c.series.size() << " intervals, selector " << c.selector;
}

class StressScoreTooShortTest : public ::testing::TestWithParam<TooShortCase> {};

TEST_P(StressScoreTooShortTest, FewerThanThreeIntervalsGiveNoScore) {
  CKEPStressAnalyzer analyzer;
  Feed(analyzer, GetParam().series);
  EXPECT_EQ(analyzer.CalcRMSSD(), -1.0);
  EXPECT_EQ(analyzer.CalcStressScore(35, GetParam().selector), 9999.0);
  EXPECT_EQ(analyzer.m_stressScore, 9999.0);
  EXPECT_EQ(analyzer.m_rawScore, 9999.0);
  EXPECT_FALSE(analyzer.m_scoreValid);
  // The database type is recorded even when no score comes out, so selector 1 leaves 1 here
  // although a new analyzer starts with 0.
  EXPECT_EQ(analyzer.m_dbType, GetParam().dbType);
  EXPECT_EQ(analyzer.GetStressIndex(), -3);
}

INSTANTIATE_TEST_SUITE_P(Series, StressScoreTooShortTest,
                         ::testing::Values(TooShortCase{{}, 1, 1}, TooShortCase{{}, 0, 0},
                                           TooShortCase{{}, 2, 0}, TooShortCase{{}, -1, 0},
                                           TooShortCase{{800}, 1, 1},
                                           TooShortCase{{800, 900}, 0, 0}));

TEST(StressScoreRMSSDTest, DividesByTheNumberOfDifferences) {
  CKEPStressAnalyzer analyzer;
  Feed(analyzer, {800, 810, 800});
  EXPECT_EQ(analyzer.CalcRMSSD(), 10.0);  // (100 + 100) / 2, not / 3
}

// The intervals are unsigned: 790 - 800 left unsigned would be 4294967286 instead of a fall of 10,
// so only the rising steps would come out right.
TEST(StressScoreRMSSDTest, FallAndRiseOfTheSameSizeWeighTheSame) {
  CKEPStressAnalyzer falling;
  Feed(falling, {800, 790, 800});
  CKEPStressAnalyzer rising;
  Feed(rising, {790, 800, 790});
  EXPECT_EQ(falling.CalcRMSSD(), 10.0);
  EXPECT_EQ(rising.CalcRMSSD(), 10.0);
}

TEST(StressScoreRMSSDTest, NeighboursOfARemovedIntervalBecomeSuccessive) {
  CKEPStressAnalyzer analyzer(0);
  Feed(analyzer, {800, 810, 800, 810, 800, 810, 800, 810, 800, 810, 1550});
  ASSERT_EQ(analyzer.m_rris.size(), 10u);
  // Nine differences of 10 ms remain. With 1550 still in the series, its step of 740 would raise
  // the result to about 234.
  EXPECT_EQ(analyzer.CalcRMSSD(), 10.0);
}

// A 32-bit sum of squared differences wraps after about 3,000 differences of 1200 ms; the
// squares are those of the true differences, so a fall of 1200 adds 1,440,000.
TEST(StressScoreRMSSDTest, LongSeriesOfWidestSwingsStaysExact) {
  std::vector<unsigned> series;
  // 4001 intervals give 4000 differences, whose squares sum to 5,760,000,000, above the 32-bit
  // limit of 4,294,967,296.
  for (int i = 0; i < 4001; ++i) {
    series.push_back(i % 2 == 0 ? 350 : 1550);
  }
  CKEPStressAnalyzer analyzer(INT_MAX);
  Feed(analyzer, series);
  ASSERT_EQ(analyzer.m_rris.size(), 4001u);
  EXPECT_EQ(analyzer.CalcRMSSD(), 1200.0);
}

TEST(StressScoreTest, TenMsRMSSDScoresAgainstTheAgeBand) {
  CKEPStressAnalyzer analyzer;
  Feed(analyzer, {800, 810, 800});
  // ln(100) is about 4.605, so the score is 0.658 / 0.456, about 1.44. It is compared exactly,
  // which ties the engine to this order of operations.
  const double expected = (std::log(1000.0 / 10.0) - 3.946681) / 0.456381;
  EXPECT_EQ(analyzer.CalcStressScore(35, 0), expected);
  EXPECT_NEAR(expected, 1.44, 0.005);
  EXPECT_EQ(analyzer.m_rawScore, expected);
  EXPECT_TRUE(analyzer.m_scoreValid);
  EXPECT_EQ(analyzer.GetStressIndex(), 4);
  for (int selector : kSelectors) {
    for (int age : kSampleAges) {
      const double score = analyzer.CalcStressScore(age, selector);
      EXPECT_GT(score, 0.0) << "age " << age << " selector " << selector;
      EXPECT_LT(score, 3.0) << "age " << age << " selector " << selector;
      // Within 0 to 3 nothing is clamped, so the score and the raw score have to be the same
      // value.
      EXPECT_EQ(score, analyzer.m_rawScore);
    }
  }
}

TEST(StressScoreTest, AgeComesFirstThenTheSelector) {
  CKEPStressAnalyzer analyzer;
  Feed(analyzer, {800, 810, 800});
  const double expected = (std::log(100.0) - 3.7059) / 0.60428;  // HeartMath, 30 to 39
  // Swapped arguments would ask for age 1 and selector 35, which means the KEP table, and give
  // about 2.92 instead of about 1.49.
  EXPECT_EQ(analyzer.CalcStressScore(35, 1), expected);
  EXPECT_EQ(analyzer.m_dbType, 1);
  EXPECT_EQ(analyzer.CalcStressScore(35, 0), (std::log(100.0) - 3.946681) / 0.456381);
  EXPECT_EQ(analyzer.m_dbType, 0);
}

struct ClampCase {
  std::vector<unsigned> series;
  double clamped;
  int index;
};
std::ostream& operator<<(std::ostream& os, const ClampCase& c) {
  os << "series";
  for (unsigned rri : c.series) os << ' ' << rri;
  return os;
}

class StressScoreClampTest : public ::testing::TestWithParam<ClampCase> {};

// Flat series (RMSSD 0 or below 1 ms count as 1 ms) score above 3; the widest swing below -5.
TEST_P(StressScoreClampTest, ExtremeSeriesAreClampedAtEveryAgeAndDatabase) {
  CKEPStressAnalyzer analyzer;
  Feed(analyzer, GetParam().series);
  for (int selector : kSelectors) {
    for (int age : kSampleAges) {
      EXPECT_EQ(analyzer.CalcStressScore(age, selector), GetParam().clamped);
      // The raw score keeps the value from before the clamp, so it has to lie further out than the
      // limit. KEP's top band comes close on a flat series: (6.908 - 4.39557) / 0.76533 is about
      // 3.28.
      EXPECT_GT(std::fabs(analyzer.m_rawScore), std::fabs(GetParam().clamped));
      EXPECT_EQ(analyzer.GetStressIndex(), GetParam().index);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Series, StressScoreClampTest,
                         ::testing::Values(ClampCase{Repeat(900, 3), 3.0, 5},
                                           ClampCase{{800, 801, 801, 801, 801}, 3.0, 5},
                                           ClampCase{{350, 1550, 350}, -3.0, 1}));

TEST(StressScoreTest, RMSSDBelowOneMsScoresAsAFlatSeries) {
  CKEPStressAnalyzer small;
  Feed(small, {800, 801, 801, 801, 801});
  // One difference of 1 ms among four: the root of 1 / 4.
  EXPECT_EQ(small.CalcRMSSD(), 0.5);
  CKEPStressAnalyzer flat;
  Feed(flat, Repeat(801, 5));
  EXPECT_EQ(flat.CalcRMSSD(), 0.0);
  (void)small.CalcStressScore(35, 0);
  (void)flat.CalcStressScore(35, 0);
  EXPECT_EQ(small.m_rawScore, flat.m_rawScore);
  // An RMSSD of 0 would divide by zero; counted as 1 ms it gives ln(1000) and a raw score of about
  // 6.49.
  EXPECT_EQ(flat.m_rawScore, (std::log(1000.0) - 3.946681) / 0.456381);
}

TEST(StressScoreTest, WidestSwingRMSSDIsTheRangeWidth) {
  CKEPStressAnalyzer analyzer;
  Feed(analyzer, {350, 1550, 350});
  EXPECT_EQ(analyzer.CalcRMSSD(), 1200.0);
  (void)analyzer.CalcStressScore(35, 0);
  // An RMSSD above 1000 ms makes the logarithm negative: ln(1000 / 1200) is about -0.18, for a raw
  // score of about -9.05.
  EXPECT_LT(analyzer.m_rawScore, -5.0);
}

TEST(StressScoreValidityTest, AcceptedIntervalInvalidatesRejectedDoesNot) {
  CKEPStressAnalyzer analyzer;
  Feed(analyzer, {800, 810, 800});
  const double score = analyzer.CalcStressScore(35, 0);
  EXPECT_EQ(analyzer.AddRRI(100), -1);
  EXPECT_EQ(analyzer.GetStressIndex(), 4);
  EXPECT_GT(analyzer.AddRRI(810), 0);
  EXPECT_EQ(analyzer.GetStressIndex(), -3);
  EXPECT_EQ(analyzer.m_stressScore, score);  // kept, but no longer reported
  (void)analyzer.CalcStressScore(35, 0);
  EXPECT_EQ(analyzer.GetStressIndex(), 4);
}

TEST(StressScoreValidityTest, ScoreComputationWithTooFewIntervalsClearsTheLastScore) {
  CKEPStressAnalyzer analyzer;
  Feed(analyzer, {800, 810, 800});
  (void)analyzer.CalcStressScore(35, 0);
  analyzer.Initialize(30000);
  EXPECT_EQ(analyzer.GetStressIndex(), -3);
  Feed(analyzer, {800, 810});
  EXPECT_EQ(analyzer.CalcStressScore(35, 1), 9999.0);
  // The failed computation still switched the database type, which Initialize had set to 0.
  EXPECT_EQ(analyzer.m_dbType, 1);
  EXPECT_EQ(analyzer.GetStressIndex(), -3);
}

TEST(StressScoreValidityTest, RepeatedComputationIsStable) {
  CKEPStressAnalyzer analyzer(0);
  Feed(analyzer, kep_test::kDemoSet);
  const double first = analyzer.CalcStressScore(42, 1);
  const std::vector<unsigned> series = analyzer.m_rris;
  const double mean = analyzer.m_mean;
  const double sd = analyzer.m_std;
  // Scoring may only read the series and its statistics. A pass run from here could remove further
  // intervals and change the second result.
  EXPECT_EQ(analyzer.CalcStressScore(42, 1), first);
  EXPECT_EQ(analyzer.m_rris, series);
  EXPECT_EQ(analyzer.m_mean, mean);
  EXPECT_EQ(analyzer.m_std, sd);
  EXPECT_EQ(analyzer.m_windowMs, 0);
}

struct IndexCase {
  double score;
  int index;
};
std::ostream& operator<<(std::ostream& os, const IndexCase& c) {
  return os << "score " << c.score;
}

class StressScoreIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(StressScoreIndexTest, BandsIncludeTheirLowerEdge) {
  CKEPStressAnalyzer analyzer;
  // The index depends on the analyzer's state as well as on the argument: until a score has been
  // computed, even a plausible value yields -3.
  EXPECT_EQ(analyzer.GetStressScoreIndex(GetParam().score), -3);  // no valid score yet
  Feed(analyzer, {800, 810, 800});
  (void)analyzer.CalcStressScore(35, 0);
  EXPECT_EQ(analyzer.GetStressScoreIndex(GetParam().score), GetParam().index);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
// Each edge appears with a value just below it, such as -2.0000001 and -2.0. A magnitude of 9999
// or more gives 0, the infinities included. NaN compares false with every bound, and the index
// expected for it is 5.
INSTANTIATE_TEST_SUITE_P(
    Scores, StressScoreIndexTest,
    ::testing::Values(IndexCase{-3.0, 1}, IndexCase{-2.0000001, 1}, IndexCase{-2.0, 2},
                      IndexCase{-1.5, 2}, IndexCase{-1.0, 3}, IndexCase{0.0, 3},
                      IndexCase{0.9999999, 3}, IndexCase{1.0, 4}, IndexCase{2.0, 5},
                      IndexCase{3.0, 5}, IndexCase{9998.999, 5}, IndexCase{9999.0, 0},
                      IndexCase{-9999.0, 0}, IndexCase{kInf, 0}, IndexCase{-kInf, 0},
                      IndexCase{std::numeric_limits<double>::quiet_NaN(), 5}));

}  // namespace
