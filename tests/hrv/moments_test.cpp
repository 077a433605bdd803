// The exact sums behind the time-domain measures: removing undoes adding, and the measures depend
// on the multiset of intervals and differences only, not on the order the sums were formed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "hrv/hrv.h"

namespace kep::hrv {
namespace {

bool SameSums(const MomentSums& a, const MomentSums& b) {
  return a.count == b.count && a.sum == b.sum && a.sumOfSquares == b.sumOfSquares &&
         a.heartRateUnits == b.heartRateUnits && a.zeroCount == b.zeroCount &&
         a.differences == b.differences && a.differenceSum == b.differenceSum &&
         a.differenceSquares == b.differenceSquares && a.over50 == b.over50 && a.over20 == b.over20;
}

MomentSums SumsOf(const std::vector<std::uint32_t>& intervals, std::size_t from, std::size_t to) {
  MomentSums sums;
  for (std::size_t i = from; i < to; ++i) {
    sums.AddInterval(intervals[i]);
    if (i > from) {
      sums.AddDifference(intervals[i - 1], intervals[i]);
    }
  }
  return sums;
}

std::vector<std::uint32_t> RandomIntervals(std::size_t count, std::uint32_t lo, std::uint32_t hi) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> value(lo, hi);
  std::vector<std::uint32_t> intervals(count);
  for (std::uint32_t& interval : intervals) {
    interval = value(random);
  }
  return intervals;
}

void ExpectSameMeasures(const MomentSums& a, const MomentSums& b) {
  Measures ma;
  Measures mb;
  AddMoments(a, ma);
  AddMoments(b, mb);
  const auto na = NamedMeasures(ma);
  const auto nb = NamedMeasures(mb);
  for (std::size_t i = 0; i < na.size(); ++i) {
    EXPECT_EQ(na[i].value, nb[i].value) << na[i].name;  // optional<double>: bit for bit
  }
}

// A window sliding over a series: the sums kept by adding at the end and removing at the front
// equal those formed afresh, so their measures are the same bits.
TEST(HrvMoments, SlidingSumsEqualFreshSums) {
  for (const auto& [lo, hi] :
       {std::pair<std::uint32_t, std::uint32_t>{350, 1550}, {0, 0xFFFF'FFFFu}}) {
    SCOPED_TRACE(hi);
    const std::vector<std::uint32_t> intervals = RandomIntervals(3000, lo, hi);
    constexpr std::size_t kWidth = 400;
    MomentSums kept = SumsOf(intervals, 0, kWidth);
    for (std::size_t front = 0; front + kWidth < intervals.size(); ++front) {
      const std::size_t back = front + kWidth;
      kept.AddInterval(intervals[back]);
      kept.AddDifference(intervals[back - 1], intervals[back]);
      kept.RemoveInterval(intervals[front]);
      kept.RemoveDifference(intervals[front], intervals[front + 1]);
      if (front % 97 == 0) {
        const MomentSums fresh = SumsOf(intervals, front + 1, back + 1);
        ASSERT_TRUE(SameSums(kept, fresh)) << "after sliding to " << front + 1;
        ExpectSameMeasures(kept, fresh);
      }
    }
  }
}

// Reversed, a series has the same intervals and the negated differences: every measure formed
// from exact sums is the same bits (a running floating-point sum would differ in its last bits).
TEST(HrvMoments, ReversedSeriesHasTheSameMeasures) {
  std::vector<std::uint32_t> intervals = RandomIntervals(5000, 350, 1550);
  const MomentSums forward = SumsOf(intervals, 0, intervals.size());
  std::reverse(intervals.begin(), intervals.end());
  ExpectSameMeasures(forward, SumsOf(intervals, 0, intervals.size()));
}

// Null rules of the sums themselves: nothing below three intervals, and measures of differences
// only where there are enough of them.
TEST(HrvMoments, MeasuresNeedEnoughIntervalsAndDifferences) {
  MomentSums sums;
  for (const std::uint32_t interval : {800u, 810u, 790u}) {
    sums.AddInterval(interval);
  }
  Measures none;
  MomentSums two = sums;
  two.RemoveInterval(790);
  AddMoments(two, none);
  EXPECT_FALSE(none.meanRrMs || none.sdnnMs || none.rmssdMs);

  Measures noDifferences;
  AddMoments(sums, noDifferences);
  EXPECT_TRUE(noDifferences.meanRrMs && noDifferences.sdnnMs && noDifferences.meanHrBpm);
  EXPECT_FALSE(noDifferences.rmssdMs || noDifferences.pnn50Pct || noDifferences.sdsdMs);

  sums.AddDifference(800, 810);
  Measures oneDifference;
  AddMoments(sums, oneDifference);
  EXPECT_EQ(oneDifference.rmssdMs, 10.0);
  EXPECT_EQ(oneDifference.pnn20Pct, 0.0);
  EXPECT_FALSE(oneDifference.sdsdMs || oneDifference.sd1Ms || oneDifference.sd2Ms);
}

}  // namespace
}  // namespace kep::hrv
