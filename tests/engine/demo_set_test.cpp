/*
 * Runs the built-in demonstration set through the analyzer, from the stored intervals to the score
 * and its band. The first tests vary the window and the number of feeds to show when filter passes
 * run and that they remove nothing from this set. The parameterised test then checks RMSSD, score
 * and index for several ages and norm selectors.
 */
#include <climits>

#include <ostream>

#include <gtest/gtest.h>

#include "engine/stress_analyzer.h"
#include "tests/engine/analyzer_test_util.h"

namespace {

using kep_test::Concat;
using kep_test::kDemoSet;

constexpr double kFigureTolerance = 0.005;

TEST(DemoSetTest, FreshAnalyzerHoldsTheSetUnfiltered) {
  CKEPStressAnalyzer analyzer;
  EXPECT_EQ(analyzer.AddDummyData(0), 0);
  EXPECT_EQ(analyzer.m_rris, kDemoSet);
  // The total of 29911 ms stays 89 short of the 30000 ms window, so no pass runs and mean and
  // deviation keep their -1.0 markers.
  EXPECT_EQ(analyzer.GetSumOfRRIs(), 30000 - 89);
  EXPECT_FALSE(analyzer.m_scoreValid);
  EXPECT_EQ(analyzer.m_mean, -1.0);
  EXPECT_EQ(analyzer.m_std, -1.0);
}

TEST(DemoSetTest, SecondFeedCrossesTheWindowAndKeepsEverything) {
  CKEPStressAnalyzer analyzer;
  (void)analyzer.AddDummyData(0);
  (void)analyzer.AddDummyData(0);
  EXPECT_EQ(analyzer.m_rris, Concat({kDemoSet, kDemoSet}));
  EXPECT_NE(analyzer.m_mean, -1.0);  // passes ran
}

TEST(DemoSetTest, WindowZeroFiltersEveryPrefixAndKeepsEverything) {
  CKEPStressAnalyzer analyzer;
  analyzer.Initialize(0);
  (void)analyzer.AddDummyData(0);
  EXPECT_EQ(analyzer.m_rris, kDemoSet);
  // 29911 ms over 35 intervals gives 854.6.
  EXPECT_NEAR(analyzer.m_mean, 854.6, 1e-9);
  EXPECT_NEAR(analyzer.m_std, 50.7411, kFigureTolerance);
}

TEST(DemoSetTest, OtherSetNumbersFeedNothing) {
  for (int set : {1, 2, 49, 50, -1, INT_MAX, INT_MIN}) {
    CKEPStressAnalyzer analyzer;
    // The return value is 0 for set 0 too, so only the empty series shows that nothing was fed.
    EXPECT_EQ(analyzer.AddDummyData(set), 0) << "set " << set;
    EXPECT_TRUE(analyzer.m_rris.empty()) << "set " << set;
  }
}

TEST(DemoSetTest, FeedingInvalidatesAnEarlierScore) {
  CKEPStressAnalyzer analyzer;
  kep_test::Feed(analyzer, {800, 810, 800});
  (void)analyzer.CalcStressScore(35, 0);
  // Proves a valid score existed first; otherwise the -3 below could not be put down to the
  // feeding.
  ASSERT_EQ(analyzer.GetStressIndex(), 4);
  (void)analyzer.AddDummyData(0);
  EXPECT_EQ(analyzer.GetStressIndex(), -3);
}

struct DemoScoreCase {
  int age;
  int selector;
  double score;
  int index;
};
std::ostream& operator<<(std::ostream& os, const DemoScoreCase& c) {
  return os << "age " << c.age << " selector " << c.selector;
}

class DemoSetScoreTest : public ::testing::TestWithParam<DemoScoreCase> {};

TEST_P(DemoSetScoreTest, EndToEndFigures) {
  CKEPStressAnalyzer analyzer;
  (void)analyzer.AddDummyData(0);
  EXPECT_NEAR(analyzer.CalcRMSSD(), 49.0126, kFigureTolerance);
  EXPECT_NEAR(analyzer.CalcStressScore(GetParam().age, GetParam().selector), GetParam().score,
              kFigureTolerance);
  EXPECT_EQ(analyzer.GetStressIndex(), GetParam().index);
}

// At age 55 the score lies 0.0016 above the band edge at -2, less than the tolerance, so the index
// check is what pins the side.
INSTANTIATE_TEST_SUITE_P(Figures, DemoSetScoreTest,
                         ::testing::Values(DemoScoreCase{35, 0, -2.0400, 1},
                                           DemoScoreCase{35, 1, -1.1422, 2},
                                           DemoScoreCase{55, 0, -1.9984, 2}));

}  // namespace
