/*
 * Pins down how the analyzer takes in intervals: which values it accepts, when the outlier pass
 * runs, what the pass removes and which state each call leaves behind. An accepted interval is
 * stored and clears the score. Once the total reaches the window, mean and standard deviation are
 * computed and intervals more than three deviations from the mean are dropped. The window given to
 * the constructor is therefore the tests' main lever: 0 or less filters from the start, INT_MAX
 * keeps passes away, and a series' own total delays the pass to its last interval.
 */
#include <climits>
#include <cmath>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "engine/stress_analyzer.h"
#include "tests/engine/analyzer_test_util.h"

namespace {

using kep_test::Concat;
using kep_test::Feed;
using kep_test::Repeat;
using kep_test::Total;

struct PlausibilityCase {
  unsigned rri;
  bool accepted;
};
std::ostream& operator<<(std::ostream& os, const PlausibilityCase& c) {
  return os << c.rri << " ms";
}

class IntakePlausibilityTest : public ::testing::TestWithParam<PlausibilityCase> {};

TEST_P(IntakePlausibilityTest, AcceptsOnly350To1550Inclusive) {
  CKEPStressAnalyzer analyzer;
  // The predicate and AddRRI are checked on the same value, since both have to draw the same
  // bounds.
  EXPECT_EQ(analyzer.IsValideRRI(GetParam().rri), GetParam().accepted);
  const int result = analyzer.AddRRI(GetParam().rri);
  if (GetParam().accepted) {
    // AddRRI returns the new total, which on an empty analyzer is the interval itself.
    EXPECT_EQ(result, static_cast<int>(GetParam().rri));
    EXPECT_EQ(analyzer.m_rris, std::vector<unsigned>{GetParam().rri});
  } else {
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(analyzer.m_rris.empty());
  }
}

// Both sides of each bound, then values that turn negative when read as int: unsigned -350 is
// 4294966946 and has to be rejected as too large.
INSTANTIATE_TEST_SUITE_P(Bounds, IntakePlausibilityTest,
                         ::testing::Values(PlausibilityCase{0, false}, PlausibilityCase{349, false},
                                           PlausibilityCase{350, true}, PlausibilityCase{800, true},
                                           PlausibilityCase{1550, true},
                                           PlausibilityCase{1551, false},
                                           PlausibilityCase{static_cast<unsigned>(-350), false},
                                           PlausibilityCase{0x80000000u, false},
                                           PlausibilityCase{UINT_MAX, false}));

TEST(IntakeStateTest, ConstructionAndInitializeSetTheDocumentedState) {
  // Shared by both constructors and Initialize, so that all three are held to one reset state. The
  // -1 values mean no statistics yet, 9999 means no score.
  const auto expectReset = [](const CKEPStressAnalyzer& a, int window) {
    EXPECT_TRUE(a.m_rris.empty());
    EXPECT_EQ(a.m_dbType, 0);
    EXPECT_EQ(a.m_windowMs, window);
    EXPECT_FALSE(a.m_scoreValid);
    EXPECT_EQ(a.m_mean, -1.0);
    EXPECT_EQ(a.m_std, -1.0);
    EXPECT_EQ(a.m_stressScore, 9999.0);
    EXPECT_EQ(a.m_rawScore, 9999.0);
  };
  CKEPStressAnalyzer byDefault;
  expectReset(byDefault, 30000);
  EXPECT_EQ(byDefault.m_rris.capacity(), 0u);
  CKEPStressAnalyzer withWindow(-7);
  expectReset(withWindow, -7);
  EXPECT_EQ(withWindow.m_rris.capacity(), 0u);

  // Moves the fields away from their reset values first: mean 800, deviation 0, database type 1
  // and a valid score. An Initialize that forgot one of them would otherwise go unnoticed.
  CKEPStressAnalyzer used(0);
  Feed(used, Repeat(800, 20));
  (void)used.CalcStressScore(35, 1);
  const auto capacity = used.m_rris.capacity();
  used.Initialize(12345);
  expectReset(used, 12345);
  // Initialize empties the series but keeps its storage for the next one.
  EXPECT_EQ(used.m_rris.capacity(), capacity);
  EXPECT_EQ(used.AddRRI(900), 900);
}

TEST(IntakeStateTest, RejectedIntervalChangesNothingAndKeepsTheScoreValid) {
  // With window 0 the third interval has already set mean and deviation, so a rejected value that
  // still triggered a pass could show up in them.
  CKEPStressAnalyzer analyzer(0);
  Feed(analyzer, {800, 810, 800});
  const double score = analyzer.CalcStressScore(35, 0);
  const std::vector<unsigned> before = analyzer.m_rris;
  const double mean = analyzer.m_mean;
  const double sd = analyzer.m_std;
  for (unsigned bad : {0u, 349u, 1551u, UINT_MAX}) {
    EXPECT_EQ(analyzer.AddRRI(bad), -1);
  }
  EXPECT_EQ(analyzer.m_rris, before);
  EXPECT_EQ(analyzer.m_mean, mean);
  EXPECT_EQ(analyzer.m_std, sd);
  EXPECT_TRUE(analyzer.m_scoreValid);
  EXPECT_EQ(analyzer.m_stressScore, score);
  EXPECT_EQ(analyzer.GetStressIndex(), 4);
}

TEST(IntakeStateTest, AcceptedIntervalClearsTheScoreEvenWhenItIsRemovedAgain) {
  CKEPStressAnalyzer analyzer(0);
  Feed(analyzer, Repeat(800, 10));
  (void)analyzer.CalcStressScore(35, 0);
  ASSERT_TRUE(analyzer.m_scoreValid);
  EXPECT_EQ(analyzer.AddRRI(1550), 8000);  // removed by the pass it triggered
  EXPECT_EQ(analyzer.m_rris.size(), 10u);
  // The series is again the ten 800s that were scored, yet the score stays invalid: acceptance
  // clears it, whatever the pass does afterwards.
  EXPECT_FALSE(analyzer.m_scoreValid);
}

TEST(IntakeWindowTest, NoPassRunsBelowTheWindow) {
  CKEPStressAnalyzer analyzer;  // 30000 ms
  const auto series = Concat({Repeat(800, 20), {1550}});
  // The total is 20 * 800 + 1550 = 17550, well short of 30000.
  EXPECT_EQ(Feed(analyzer, series), Total(series));
  EXPECT_EQ(analyzer.m_rris, series);  // 1550 would be an outlier, but no pass ran
  EXPECT_EQ(analyzer.m_mean, -1.0);
  EXPECT_EQ(analyzer.m_std, -1.0);
}

TEST(IntakeWindowTest, ReachingTheWindowExactlyRunsAPass) {
  // Ten 800s total 8000, one short of this window and equal to the next one, so the pair tells "at
  // least" from "more than".
  CKEPStressAnalyzer below(8001);
  Feed(below, Repeat(800, 10));
  EXPECT_EQ(below.m_mean, -1.0);

  CKEPStressAnalyzer reached(8000);
  Feed(reached, Repeat(800, 10));
  EXPECT_EQ(reached.m_mean, 800.0);
  EXPECT_EQ(reached.m_std, 0.0);
}

TEST(IntakeWindowTest, PassesStopWhenARemovalDropsTheTotalBelowTheWindow) {
  // The total reaches the window with the 1550 ms interval, which the pass removes; the total is
  // then below the window again, so a following 1500 ms interval (an outlier too) runs no pass.
  CKEPStressAnalyzer analyzer(9550);
  // 8000 + 1550 reaches 9550 exactly, while 8000 + 1500 stops 50 short of it.
  Feed(analyzer, Repeat(800, 10));
  EXPECT_EQ(analyzer.AddRRI(1550), 8000);
  EXPECT_EQ(analyzer.AddRRI(1500), 9500);
  EXPECT_EQ(analyzer.m_rris.size(), 11u);
}

TEST(IntakeStatisticsTest, FewerThanThreeIntervalsFormNoStatistics) {
  CKEPStressAnalyzer analyzer(0);
  EXPECT_FALSE(analyzer.CalcMeanAndStd());
  EXPECT_EQ(analyzer.RemoveOutlier(), 0);
  analyzer.AddRRI(800);
  EXPECT_FALSE(analyzer.CalcMeanAndStd());
  analyzer.AddRRI(900);
  EXPECT_FALSE(analyzer.CalcMeanAndStd());
  // A computation that fails for lack of intervals leaves the -1 markers in place.
  EXPECT_EQ(analyzer.m_mean, -1.0);
  EXPECT_EQ(analyzer.m_std, -1.0);
  analyzer.AddRRI(1000);
  // No explicit CalcMeanAndStd came before this: with window 0 the third AddRRI ran the pass that
  // set the mean.
  EXPECT_EQ(analyzer.m_mean, 900.0);
  // The one-pass formula rounds (m2 - mean^2) to just under 10000: sd lands a few ulps below 100.
  EXPECT_EQ(analyzer.m_std, 0x1.8ffffffffffecp+6);
}

TEST(IntakeStatisticsTest, StandardDeviationUsesTheSampleDenominator) {
  // Keeps AddRRI from running a pass, so the explicit call below computes the statistics.
  CKEPStressAnalyzer analyzer(INT_MAX);
  Feed(analyzer, {800, 900, 1000, 1100});
  ASSERT_TRUE(analyzer.CalcMeanAndStd());
  EXPECT_EQ(analyzer.m_mean, 950.0);
  // The squared deviations are 22500 + 2500 + 2500 + 22500 = 50000, divided by n - 1 = 3 and not
  // by 4.
  EXPECT_DOUBLE_EQ(analyzer.m_std, std::sqrt(50000.0 / 3.0));
}

// Ten 800 ms intervals then 1550 ms: mean 868.18, sd 226.13, limit 678.40, deviation 681.82, so
// the newcomer goes. After nine the limit is 711.51 and the deviation 675: it stays.
TEST(IntakeOutlierTest, EleventhIntervalIsTheFirstThatCanBeRemoved) {
  constexpr double kFigureTolerance = 0.005;
  CKEPStressAnalyzer ten(0);
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(ten.AddRRI(800), 800 * i);
  }
  EXPECT_EQ(ten.AddRRI(1550), 8000);
  EXPECT_EQ(ten.m_rris, Repeat(800, 10));
  // The statistics are those the pass judged by. They still include the removed 1550, although the
  // series now holds nothing but 800s.
  EXPECT_NEAR(ten.m_mean, 868.1818, kFigureTolerance);
  EXPECT_NEAR(ten.m_std, 226.1335, kFigureTolerance);

  CKEPStressAnalyzer nine(0);
  Feed(nine, Repeat(800, 9));
  EXPECT_EQ(nine.AddRRI(1550), 8750);
  EXPECT_EQ(nine.m_mean, 875.0);
  EXPECT_NEAR(nine.m_std, 237.1708, kFigureTolerance);
}

TEST(IntakeOutlierTest, SurvivorsKeepTheirArrivalOrder) {
  const std::vector<unsigned> series = {800, 810, 790, 1550, 800, 805,
                                        795, 800, 810, 790,  800, 805};
  CKEPStressAnalyzer analyzer(Total(series));  // only the last interval runs a pass
  EXPECT_EQ(Feed(analyzer, series), Total(series) - 1550);
  EXPECT_EQ(analyzer.m_rris,
            (std::vector<unsigned>{800, 810, 790, 800, 805, 795, 800, 810, 790, 800, 805}));
}

TEST(IntakeOutlierTest, OnePassJudgesEveryIntervalAgainstTheSameLimit) {
  // Both extremes are older than the interval that triggers the pass. The mean is about 804.8 and
  // the limit about 336, against deviations of about 745 and 455, so one pass takes both.
  const auto series = Concat({{1550}, Repeat(800, 30), {350}, Repeat(800, 30)});
  CKEPStressAnalyzer analyzer(Total(series));
  Feed(analyzer, series);
  EXPECT_EQ(analyzer.m_rris, Repeat(800, 60));
}

// 881, 919 and seventeen 900s: mean 900 and sd 19/3 exactly, so both ends lie on the limit of 19.
TEST(IntakeOutlierTest, IntervalExactlyAtTheLimitStays) {
  const auto series = Concat({{881, 919}, Repeat(900, 17)});
  // Window 0 also runs passes on the shorter series, where the limit is wider: 57 after the first
  // three intervals. It narrows to 19 only with the last 900, and a deviation equal to the limit
  // does not count as beyond it.
  CKEPStressAnalyzer analyzer(0);
  Feed(analyzer, series);
  EXPECT_EQ(analyzer.m_mean, 900.0);
  EXPECT_EQ(analyzer.m_std * 3.0, 19.0);
  EXPECT_EQ(analyzer.m_rris, series);
}

TEST(IntakeOutlierTest, EqualIntervalsAreNeverRemoved) {
  CKEPStressAnalyzer analyzer(0);
  Feed(analyzer, Repeat(1000, 50));
  EXPECT_EQ(analyzer.m_rris.size(), 50u);
  // Limit and deviation are both 0 here, which again must not count as beyond.
  EXPECT_EQ(analyzer.m_std, 0.0);
}

TEST(IntakeOutlierTest, NegativeWindowFiltersFromTheFirstInterval) {
  // Any total is at or above INT_MIN, so a negative window behaves like 0.
  CKEPStressAnalyzer analyzer(INT_MIN);
  Feed(analyzer, Repeat(800, 10));
  EXPECT_EQ(analyzer.m_mean, 800.0);
  EXPECT_EQ(analyzer.AddRRI(1550), 8000);
}

// A 32-bit sum of squares wraps after about 1,800 intervals of 1550 ms; the filter must keep
// working past that point.
TEST(IntakeLongSeriesTest, OutliersAreStillRemovedAfterTheSumOfSquaresPassesTwoTo32) {
  // A thousand pairs of 1500 and 1550 have squares summing to 4,652,500,000, above 4,294,967,296.
  std::vector<unsigned> series;
  for (int i = 0; i < 2000; ++i) {
    series.push_back(i % 2 == 0 ? 1500 : 1550);
  }
  CKEPStressAnalyzer analyzer(0);
  Feed(analyzer, series);
  ASSERT_EQ(analyzer.m_rris.size(), 2000u);
  EXPECT_EQ(analyzer.m_mean, 1525.0);
  EXPECT_NEAR(analyzer.m_std, 25.0, 0.01);  // sample sd of a +/-25 alternation
  EXPECT_EQ(analyzer.AddRRI(1000), Total(series));
  EXPECT_EQ(analyzer.m_rris, series);
  // A wrapped sum can make the variance negative and its root NaN. Comparisons with NaN are false,
  // so no interval would be found beyond the limit any more.
  EXPECT_FALSE(std::isnan(analyzer.m_std));
}

}  // namespace
