/*
 * Checks that a total kept beside the analyzer equals the 64-bit sum of the stored series, also
 * past the range of int, and that ReserveFor makes room before intervals arrive. A StoredTotal is
 * first brought in line with an analyzer by Restart, and from then on the intervals go through its
 * Add. Ms is then held against SumOf over m_rris, which is recomputed from scratch. The last test
 * ties the engine's demonstration data to the copy these tests use.
 */
#include "engine/front_end.h"

#include <climits>
#include <cstdint>
#include <limits>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/stress_analyzer.h"
#include "tests/engine/analyzer_test_util.h"

namespace {

using kep::engine::ReserveFor;
using kep::engine::StoredTotal;
using kep::engine::StoredTotalMs;
using kep_test::Concat;
using kep_test::Repeat;

// The type of the start value is the type std::accumulate sums in, so a plain 0 would sum in int
// and overflow on the long series below.
std::uint64_t SumOf(const std::vector<unsigned>& series) {
  return std::accumulate(series.begin(), series.end(), std::uint64_t{0});
}

// A series whose last interval's outlier pass removes what `last` says, and how many stay. A
// shortcut that took "one fewer stored" for "the new interval went" misses "one older interval".
struct PassCase {
  std::string last;
  int windowMs;
  std::vector<unsigned> rris;
  std::size_t storedAtEnd;
};
// GoogleTest prints a failing parameter with this operator, so the case is reported by its name
// instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const PassCase& c) {
  return os << c.last;
}

// 830 enters while the series is short and its spread wide; ten 800s later it lies beyond three
// standard deviations.
const std::vector<unsigned> kEarly830 = Concat({{800, 800, 830}, Repeat(800, 7)});

class StoredTotalPassTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(StoredTotalPassTest, EqualsTheSumOfTheSeriesAfterEveryInterval) {
  CKEPStressAnalyzer tracked(GetParam().windowMs);
  // Gets the same intervals straight through AddRRI, which shows that Add returns what AddRRI
  // returns and does not disturb the analyzer.
  CKEPStressAnalyzer plain(GetParam().windowMs);
  StoredTotal total;
  total.Restart(tracked);
  for (const unsigned rri : GetParam().rris) {
    ASSERT_EQ(total.Add(tracked, rri), plain.AddRRI(rri)) << rri;
    ASSERT_EQ(total.Ms(), SumOf(tracked.m_rris)) << "after " << rri;
  }
  EXPECT_EQ(tracked.m_rris.size(), GetParam().storedAtEnd);
}

INSTANTIATE_TEST_SUITE_P(
    LastPass, StoredTotalPassTest,
    ::testing::Values(PassCase{"nothing removed", 0, {800, 800, 830}, 3},
                      PassCase{"a rejected value", 0, {800, 2000, 810, 100}, 2},
                      PassCase{"the new interval alone", 0, Concat({Repeat(800, 11), {805}}), 11},
                      PassCase{"one older interval", 0, Concat({kEarly830, {800}}), 10},
                      PassCase{"two older intervals", 0,
                               Concat({{800, 800, 830, 830}, Repeat(800, 17)}), 19},
                      PassCase{"the new and an older interval", 15500,
                               Concat({{800, 800, 830}, Repeat(800, 16), {770}}), 18}));

TEST(StoredTotal, RestartTakesTheSeriesAsItIs) {
  CKEPStressAnalyzer analyzer;
  (void)analyzer.AddDummyData(0);
  StoredTotal total;
  total.Restart(analyzer);
  EXPECT_EQ(total.Ms(), SumOf(kep_test::kDemoSet));
  (void)total.Add(analyzer, 900);
  // Holds only while no pass removes anything when 900 arrives.
  EXPECT_EQ(total.Ms(), SumOf(kep_test::kDemoSet) + 900);
  // Initialize acts on the analyzer and not through total, so Restart has to follow before Ms is
  // read again.
  analyzer.Initialize(0);
  total.Restart(analyzer);
  EXPECT_EQ(total.Ms(), 0u);
}

// About 25 days of 1000 ms with a 1500 every thousandth beat, and passes only once the total
// reaches 2147483647: the first pass removes every 1500 at once, beyond the engine's int total,
// and each later 1500 goes alone.
TEST(StoredTotal, StaysExactBeyondTheEnginesIntTotal) {
  // Large enough that the total stays beyond int even without the 1500s: 2,197,800 intervals of
  // 1000 ms make 2,197,800,000, above 2,147,483,647.
  constexpr std::size_t kCount = 2200000;
  CKEPStressAnalyzer analyzer(INT_MAX);
  StoredTotal total;
  total.Restart(analyzer);
  for (std::size_t i = 1; i <= kCount; ++i) {
    (void)total.Add(analyzer, i % 1000 == 0 ? 1500 : 1000);
  }
  // The engine's own total stops at INT_MAX here, so it can no longer serve as the expected value.
  ASSERT_EQ(analyzer.GetSumOfRRIs(), INT_MAX);
  ASSERT_LT(analyzer.m_rris.size(), kCount) << "the passes must have removed the 1500s";
  EXPECT_EQ(total.Ms(), SumOf(analyzer.m_rris));
  EXPECT_EQ(StoredTotalMs(analyzer), SumOf(analyzer.m_rris));
}

TEST(StoredTotalMs, IsTheEnginesTotalBelowItsSaturation) {
  CKEPStressAnalyzer analyzer;
  EXPECT_EQ(StoredTotalMs(analyzer), 0u);
  (void)analyzer.AddDummyData(0);
  EXPECT_EQ(StoredTotalMs(analyzer), static_cast<std::uint64_t>(analyzer.GetSumOfRRIs()));
}

TEST(ReserveFor, MakesRoomThatAddRRIThenUses) {
  CKEPStressAnalyzer analyzer;
  ASSERT_TRUE(ReserveFor(analyzer, 10));
  const std::size_t capacity = analyzer.m_rris.capacity();
  EXPECT_GE(capacity, 10u);
  // Taken after ReserveFor, which may itself move the storage. A vector that reallocates gets a
  // new buffer, so an unchanged pointer shows that ten additions fitted.
  const unsigned* storage = analyzer.m_rris.data();
  for (int i = 0; i < 10; ++i) {
    (void)analyzer.AddRRI(800);
  }
  EXPECT_EQ(analyzer.m_rris.data(), storage) << "the series grew inside AddRRI";
}

TEST(ReserveFor, GrowsAtLeastTwofoldSoThatSingleAdditionsStayCheap) {
  CKEPStressAnalyzer analyzer;
  ASSERT_TRUE(ReserveFor(analyzer, 100));
  // Fills the vector to its capacity directly, so that room for even one more interval forces a
  // growth. Growing by just that one would copy the whole series on each later addition.
  analyzer.m_rris.resize(analyzer.m_rris.capacity(), 800);
  const std::size_t full = analyzer.m_rris.capacity();
  ASSERT_TRUE(ReserveFor(analyzer, 1));
  EXPECT_GE(analyzer.m_rris.capacity(), 2 * full);
}

TEST(ReserveFor, RefusesWhatNoSeriesCanHoldAndChangesNothing) {
  CKEPStressAnalyzer analyzer;
  (void)analyzer.AddDummyData(0);
  const std::size_t capacity = analyzer.m_rris.capacity();
  // Added to a stored count n, the largest size_t wraps round to n - 1, which would pass for a
  // small request if the sum were checked after adding.
  for (const std::size_t more :
       {analyzer.m_rris.max_size(), std::numeric_limits<std::size_t>::max() / 2,
        std::numeric_limits<std::size_t>::max()}) {
    EXPECT_FALSE(ReserveFor(analyzer, more)) << more;
    EXPECT_EQ(analyzer.m_rris.capacity(), capacity);
    EXPECT_EQ(analyzer.m_rris, kep_test::kDemoSet);
  }
}

TEST(DemonstrationSet, IsWhatAddDummyDataFeeds) {
  CKEPStressAnalyzer analyzer(INT_MAX);  // no pass: the series is what was fed
  (void)analyzer.AddDummyData(0);
  EXPECT_EQ(analyzer.m_rris, std::vector<unsigned>(kep::engine::kDemonstrationSet.begin(),
                                                   kep::engine::kDemonstrationSet.end()));
  EXPECT_EQ(analyzer.m_rris, kep_test::kDemoSet);
}

}  // namespace
