// The series keeps every interval and gives back each end time as appended, though it stores an
// end time only where time passed without an interval.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "hrv/hrv.h"

namespace kep::hrv {
namespace {

TEST(HrvIntervalSeries, GivesBackEveryEndTime) {
  const std::vector<std::vector<std::pair<std::uint32_t, std::uint64_t>>> cases = {
      {},
      {{800, 800}, {810, 1610}, {790, 2400}},               // no gaps
      {{800, 86'400'000}, {810, 86'400'810}},               // starts late in the day
      {{800, 800}, {810, 7000}, {790, 7790}, {805, 9000}},  // rejected values between
      {{800, 5000}, {800, 5000}, {800, 1000}},              // times that do not grow
      {{4'000'000'000u, 4'000'000'000u}, {4'000'000'000u, 8'000'000'000u}},  // beyond 32 bits
  };
  for (const auto& appended : cases) {
    SCOPED_TRACE(appended.size());
    IntervalSeries series;
    std::vector<std::uint32_t> intervals;
    std::vector<std::uint64_t> endTimes;
    for (const auto& [interval, endMs] : appended) {
      series.Append(interval, endMs);
      intervals.push_back(interval);
      endTimes.push_back(endMs);
    }
    EXPECT_EQ(series.Size(), appended.size());
    EXPECT_EQ(series.IntervalsMs(), intervals);
    EXPECT_EQ(series.EndTimesMs(), endTimes);
    EXPECT_EQ(series.FirstEndMs(), endTimes.empty() ? 0 : endTimes.front());
    EXPECT_EQ(series.LastEndMs(), endTimes.empty() ? 0 : endTimes.back());
  }
}

TEST(HrvIntervalSeries, FromIntervalsRunsTheSumAndClearEmpties) {
  IntervalSeries series = IntervalSeries::FromIntervals({800, 810, 790});
  EXPECT_EQ(series.EndTimesMs(), (std::vector<std::uint64_t>{800, 1610, 2400}));
  series.Clear();
  EXPECT_EQ(series.Size(), 0u);
  series.Append(700, 9000);
  EXPECT_EQ(series.EndTimesMs(), std::vector<std::uint64_t>{9000});
}

}  // namespace
}  // namespace kep::hrv
