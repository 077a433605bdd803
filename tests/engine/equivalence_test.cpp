// The engine keeps running totals, value counts and extremes so that a beat costs constant time.
// These tests drive it and the straightforward reference analyzer with the same randomised
// sequences of every operation and require every result and every public field to agree bit for
// bit after every call.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/stress_analyzer.h"
#include "tests/reference/bit_pattern.h"
#include "tests/reference/reference_analyzer.h"

namespace {

using kep_test::ReferenceAnalyzer;

using kep_test::Bits;

// splitmix64: the same sequence on every platform and standard library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : m_state(seed) {}
  uint64_t Next() {
    uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  int64_t Between(int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
  }
  bool Chance(int percent) { return Between(1, 100) <= percent; }

 private:
  uint64_t m_state;
};

// A plausible heart: a slowly wandering sinus rhythm with premature beats and their compensatory
// pauses, missed beats (a doubled interval), and now and then a value no heart produces.
class BeatSource {
 public:
  BeatSource(Rng& rng, unsigned lo, unsigned hi) : m_rng(rng), m_lo(lo), m_hi(hi), m_base(lo) {
    m_base = static_cast<int64_t>(lo + (hi - lo) / 2);
  }
  unsigned Next() {
    if (m_pendingPause != 0) {
      const unsigned pause = m_pendingPause;
      m_pendingPause = 0;
      return pause;
    }
    m_base += m_rng.Between(-8, 8);
    m_base = std::max<int64_t>(m_lo, std::min<int64_t>(m_hi, m_base));
    const int64_t beat = m_base + m_rng.Between(-25, 25);
    if (m_rng.Chance(3)) {  // premature beat, then a compensatory pause
      m_pendingPause = static_cast<unsigned>(beat * 14 / 10);
      return static_cast<unsigned>(beat * 6 / 10);
    }
    if (m_rng.Chance(1)) {
      return static_cast<unsigned>(beat * 2);  // missed beat
    }
    if (m_rng.Chance(1)) {
      return Implausible();
    }
    return static_cast<unsigned>(beat);
  }

 private:
  unsigned Implausible() {
    static const unsigned kValues[] = {
        0, 1, 200, 349, 1551, 3000, 0x80000000u, UINT_MAX, static_cast<unsigned>(-800)};
    return kValues[m_rng.Between(0, sizeof kValues / sizeof kValues[0] - 1)];
  }

  Rng& m_rng;
  unsigned m_lo;
  unsigned m_hi;
  int64_t m_base;
  unsigned m_pendingPause = 0;
};

class EquivalenceDriver {
 public:
  explicit EquivalenceDriver(int window) : m_engine(window), m_reference(window) {}

  void Initialize(int window) {
    m_engine.Initialize(window);
    m_reference.Initialize(window);
    Check("Initialize");
  }
  void AddRRI(unsigned rri) {
    const std::size_t before = m_engine.m_rris.size();
    const int total = m_engine.AddRRI(rri);
    ASSERT_EQ(total, m_reference.AddRRI(rri)) << "AddRRI " << rri;
    Check("AddRRI");
    if (total != -1 && m_engine.m_rris.size() <= before) {
      ++m_passesThatRemoved;
      m_passesThatRemovedOlder += m_engine.m_rris.size() < before ? 1 : 0;
    }
  }
  void Score(int age, int type) {
    ASSERT_EQ(Bits(m_engine.CalcStressScore(age, type)),
              Bits(m_reference.CalcStressScore(age, type)))
        << "age " << age << " type " << type;
    ASSERT_EQ(m_engine.GetStressIndex(), m_reference.GetStressIndex());
    Check("CalcStressScore");
  }
  void Queries(double score) {
    ASSERT_EQ(Bits(m_engine.CalcRMSSD()), Bits(m_reference.CalcRMSSD()));
    ASSERT_EQ(m_engine.GetSumOfRRIs(), m_reference.GetSumOfRRIs());
    ASSERT_EQ(m_engine.GetStressScoreIndex(score), m_reference.GetStressScoreIndex(score));
    ASSERT_EQ(m_engine.GetStressIndex(), m_reference.GetStressIndex());
    Check("queries");
  }
  void Filter() {
    ASSERT_EQ(m_engine.CalcMeanAndStd(), m_reference.CalcMeanAndStd());
    Check("CalcMeanAndStd");
    ASSERT_EQ(m_engine.RemoveOutlier(), m_reference.RemoveOutlier());
    Check("RemoveOutlier");
  }
  void Dummy(int set) {
    ASSERT_EQ(m_engine.AddDummyData(set), m_reference.AddDummyData(set));
    Check("AddDummyData");
  }
  std::size_t size() const { return m_engine.m_rris.size(); }
  // How often an appended interval's pass removed something, and how often older intervals too.
  int passesThatRemoved() const { return m_passesThatRemoved; }
  int passesThatRemovedOlder() const { return m_passesThatRemovedOlder; }

 private:
  void Check(const char* after) {
    ASSERT_EQ(m_engine.m_rris, m_reference.m_rris) << "after " << after;
    ASSERT_EQ(m_engine.m_dbType, m_reference.m_dbType) << "after " << after;
    ASSERT_EQ(m_engine.m_windowMs, m_reference.m_windowMs) << "after " << after;
    ASSERT_EQ(m_engine.m_scoreValid, m_reference.m_scoreValid) << "after " << after;
    ASSERT_EQ(Bits(m_engine.m_mean), Bits(m_reference.m_mean)) << "after " << after;
    ASSERT_EQ(Bits(m_engine.m_std), Bits(m_reference.m_std)) << "after " << after;
    ASSERT_EQ(Bits(m_engine.m_stressScore), Bits(m_reference.m_stressScore)) << "after " << after;
    ASSERT_EQ(Bits(m_engine.m_rawScore), Bits(m_reference.m_rawScore)) << "after " << after;
  }

  CKEPStressAnalyzer m_engine;
  ReferenceAnalyzer m_reference;
  int m_passesThatRemoved = 0;
  int m_passesThatRemovedOlder = 0;
};

struct Scenario {
  const char* name;
  int window;
  unsigned lo;  // sinus rhythm range, ms
  unsigned hi;
  int steps;
  bool resets;  // whether Initialize is among the operations
  uint64_t seed;
};

std::ostream& operator<<(std::ostream& os, const Scenario& s) {
  return os << s.name;
}

class EngineEquivalenceTest : public ::testing::TestWithParam<Scenario> {};

double AnyScore(Rng& rng) {
  static const double kEdges[] = {-3.0,
                                  -2.0,
                                  -1.0,
                                  0.0,
                                  1.0,
                                  2.0,
                                  3.0,
                                  9999.0,
                                  -9999.0,
                                  std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
  if (rng.Chance(50)) {
    return kEdges[rng.Between(0, sizeof kEdges / sizeof kEdges[0] - 1)];
  }
  return static_cast<double>(rng.Between(-40000, 40000)) / 10000.0;
}

int AnyAge(Rng& rng) {
  static const int kEdges[] = {INT_MIN, -1, 0,  9,  10, 19, 20, 59,
                               60,      69, 70, 79, 80, 89, 90, INT_MAX};
  return rng.Chance(30) ? kEdges[rng.Between(0, sizeof kEdges / sizeof kEdges[0] - 1)]
                        : static_cast<int>(rng.Between(5, 95));
}

int AnyWindow(Rng& rng, int usual) {
  static const int kEdges[] = {INT_MIN, -1, 0, 1, 800, 30000, INT_MAX};
  return rng.Chance(50) ? usual : kEdges[rng.Between(0, sizeof kEdges / sizeof kEdges[0] - 1)];
}

TEST_P(EngineEquivalenceTest, EveryResultAndFieldMatchesTheReference) {
  const Scenario& scenario = GetParam();
  Rng rng(scenario.seed);
  BeatSource beats(rng, scenario.lo, scenario.hi);
  EquivalenceDriver driver(scenario.window);
  for (int step = 0; step < scenario.steps; ++step) {
    const int64_t op = rng.Between(1, 10000);
    if (op <= 9000) {
      driver.AddRRI(beats.Next());
    } else if (op <= 9600) {
      driver.Score(AnyAge(rng), static_cast<int>(rng.Between(-1, 2)));
    } else if (op <= 9800) {
      driver.Queries(AnyScore(rng));
    } else if (op <= 9950) {
      driver.Filter();
    } else if (op <= 9995) {
      driver.Dummy(static_cast<int>(rng.Between(-1, 1)));
    } else if (scenario.resets) {
      driver.Initialize(AnyWindow(rng, scenario.window));
    }
    if (HasFatalFailure()) {
      FAIL() << scenario.name << ": diverged at step " << step << " with " << driver.size()
             << " intervals stored";
    }
  }
  RecordProperty("passes_that_removed", driver.passesThatRemoved());
  RecordProperty("passes_that_removed_older", driver.passesThatRemovedOlder());
  if (scenario.window != INT_MAX) {
    EXPECT_GT(driver.passesThatRemoved(), 0) << "the scenario never exercised a removal";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, EngineEquivalenceTest,
    ::testing::Values(Scenario{"DefaultWindowResting", 30000, 850, 1150, 40000, false, 1},
                      Scenario{"DefaultWindowExercise", 30000, 420, 700, 40000, false, 2},
                      Scenario{"DefaultWindowWithResets", 30000, 600, 1000, 40000, true, 3},
                      Scenario{"WindowZero", 0, 600, 1000, 20000, true, 4},
                      Scenario{"NegativeWindow", -5000, 700, 900, 20000, true, 5},
                      Scenario{"SmallWindow", 5000, 500, 1300, 20000, true, 6},
                      Scenario{"HugeWindowNoFiltering", INT_MAX, 400, 1500, 10000, false, 7},
                      // Long runs near the top of the range: a 32-bit sum of squares would
                      // wrap after about 1,800 intervals.
                      Scenario{"LongSlowHeart", 0, 1350, 1550, 10000, false, 8}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// Swings across the whole accepted range: a 32-bit sum of squared differences would wrap after
// about 3,000 of them. Passes run throughout and must remove what the reference removes.
TEST(EngineEquivalenceLongSeriesTest, WidestSwingsWithRareOutliers) {
  Rng rng(8);
  EquivalenceDriver driver(0);
  for (int i = 0; i < 5000 && !HasFatalFailure(); ++i) {
    driver.AddRRI(i % 2 == 0 ? 350 : 1550);
    if (i % 997 == 0) {
      driver.AddRRI(static_cast<unsigned>(rng.Between(350, 1550)));
    }
    if (i % 250 == 0) {
      driver.Score(35, i % 3 == 0 ? 1 : 0);
    }
  }
}

// The total passes 2^31 ms (24.8 days) only after some 1.39 million intervals: the answer
// saturates instead of turning negative, and the window comparison stays exact, so a window of
// 2147483647 ms still starts filtering.
TEST(EngineLongSeriesTest, TotalBeyondTwoTo31SaturatesAndStillReachesTheWindow) {
  CKEPStressAnalyzer analyzer(INT_MAX);
  const int64_t needed = static_cast<int64_t>(INT_MAX) / 1550 + 1;
  int last = 0;
  for (int64_t i = 0; i < needed; ++i) {
    last = analyzer.AddRRI(1550);
    ASSERT_GT(last, 0) << "after " << i + 1 << " intervals";
  }
  EXPECT_EQ(last, INT_MAX);
  EXPECT_EQ(analyzer.GetSumOfRRIs(), INT_MAX);
  EXPECT_EQ(analyzer.m_mean, 1550.0);  // the first pass ran
  EXPECT_EQ(analyzer.AddRRI(1550), INT_MAX);
  EXPECT_EQ(analyzer.m_rris.size(), static_cast<std::size_t>(needed + 1));
  // RMSSD and the score still work on the huge series.
  EXPECT_EQ(analyzer.CalcRMSSD(), 0.0);
  EXPECT_EQ(analyzer.CalcStressScore(35, 0), 3.0);
}

}  // namespace
