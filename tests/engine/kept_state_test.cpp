// The totals, value counts and extremes the analyzer keeps for its constant cost must describe the
// series after every call: on appends, on removal of the newest interval, on passes that remove
// older intervals (the extremes among them), and across Initialize.

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "engine/stress_analyzer.h"
#include "tests/engine/analyzer_test_util.h"
#include "tests/reference/kept_state.h"

namespace {

using kep_test::Concat;
using kep_test::Repeat;

struct KeptStateCase {
  const char* name;
  int windowMs;
  std::vector<unsigned> rris;
  bool removesIntervals;  // whether outlier passes remove anything on the way
};

std::vector<unsigned> Ramp(unsigned from, unsigned to) {
  std::vector<unsigned> out;
  for (unsigned v = from; v != to; v += from < to ? 1 : -1) {
    out.push_back(v);
  }
  return out;
}

std::vector<unsigned> RandomSeries(unsigned seed, std::size_t count) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> rhythm(820.0, 40.0);
  std::uniform_int_distribution<unsigned> anyValue(300, 1600);
  std::vector<unsigned> out;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(i % 17 == 5 ? anyValue(rng) : static_cast<unsigned>(rhythm(rng)));
  }
  return out;
}

std::vector<KeptStateCase> Cases() {
  return {
      {"rising values, no pass", 1000000, Ramp(350, 1551), false},
      {"falling values, no pass", 1000000, Ramp(1550, 349), false},
      // A spike after a steady series is removed at once as the newest interval.
      {"newest removed", 0, Concat({Repeat(800, 50), {1500}, Repeat(800, 5), {400}}), true},
      // Early extremes become outliers once the series settles: passes remove older intervals,
      // the smallest and the largest among them, and the extremes move inward.
      {"older extremes removed", 0,
       Concat({{1550, 350, 1400, 500}, Repeat(800, 30), Repeat(810, 30), {1200}, Repeat(805, 40)}),
       true},
      // Two equal outliers stored before the first pass leave together: a count above one.
      {"repeated value removed", 20000,
       Concat({Repeat(800, 10), {1500, 1500}, Repeat(800, 11), Repeat(810, 20)}), true},
      {"default window, recording-like", 30000, RandomSeries(7, 4000), true},
      {"window 0, recording-like", 0, RandomSeries(11, 2000), true},
  };
}

TEST(EngineKeptState, DescribesTheSeriesAfterEveryCall) {
  for (const KeptStateCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    CKEPStressAnalyzer analyzer(c.windowMs);
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < c.rris.size(); ++i) {
      if (analyzer.AddRRI(c.rris[i]) != CKEPStressAnalyzer::kRejected) {
        ++accepted;
      }
      const std::string mismatch = CKEPStressAnalyzerKeptState::Mismatch(analyzer);
      ASSERT_EQ(mismatch, "") << "after interval " << i << " (" << c.rris[i] << " ms)";
    }
    EXPECT_EQ(analyzer.m_rris.size() < accepted, c.removesIntervals)
        << "the case no longer exercises what its name says";
  }
}

// A reset forgets the old extremes and counts: a new series of other values is described alone.
TEST(EngineKeptState, InitializeStartsAfresh) {
  CKEPStressAnalyzer analyzer(0);
  kep_test::Feed(analyzer, Concat({{350, 1550}, Repeat(900, 20)}));
  analyzer.Initialize(0);
  EXPECT_EQ(CKEPStressAnalyzerKeptState::Mismatch(analyzer), "");
  for (unsigned rri : {700u, 720u, 710u, 705u}) {
    (void)analyzer.AddRRI(rri);
    ASSERT_EQ(CKEPStressAnalyzerKeptState::Mismatch(analyzer), "") << rri;
  }
  // Demonstration data and explicit passes go through the same bookkeeping.
  (void)analyzer.AddDummyData(0);
  (void)analyzer.RemoveOutlier();
  EXPECT_EQ(CKEPStressAnalyzerKeptState::Mismatch(analyzer), "");
}

}  // namespace
