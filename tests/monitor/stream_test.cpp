// Long streams: a week of beats (the day-long recording over and over) and a day-long window.
// The monitor's sums are exact, so after any stream they are those of the window's intervals
// alone: the figures after a week equal bit for bit those of a fresh monitor given only the last
// window's values, at times equal modulo the grid's 2000 s period. Labelled `long`.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "monitor/monitor.h"
#include "tests/monitor/batch_window.h"

namespace kep::monitor {
namespace {

using kep_monitor_test::ExpectSpectrum;
using kep_monitor_test::ExpectTimeDomainAndScore;
using kep_monitor_test::ReferenceWindow;
using kep_monitor_test::SameBits;
using kep_monitor_test::SpectralComparison;

constexpr std::uint64_t kDayMs = 86'400'000;
constexpr std::uint64_t kWeekMs = 7 * kDayMs;
constexpr std::uint64_t kGridPeriodMs = 2'000'000;  // 1 / 0.0005 Hz

const std::vector<std::int64_t>& Day() {
  static const std::vector<std::int64_t> values =
      kep_monitor_test::LoadValues(kep_monitor_test::Recording("nsr2db_nsr001.txt"));
  return values;
}

// The day's values over and over until they have taken a week.
std::vector<std::int64_t> Week() {
  std::vector<std::int64_t> week;
  std::uint64_t timeMs = 0;
  for (std::size_t i = 0; timeMs < kWeekMs; i = (i + 1) % Day().size()) {
    week.push_back(Day()[i]);
    timeMs += static_cast<std::uint64_t>(Day()[i]);
  }
  return week;
}

void ExpectSameFiguresButTime(const Figures& a, const Figures& b) {
  const auto na = NamedFigures(a);
  const auto nb = NamedFigures(b);
  for (std::size_t i = 1; i < kFigureCount; ++i) {  // 0 is time_ms
    EXPECT_TRUE(SameBits(na[i].value, nb[i].value))
        << na[i].name << ": " << kep_monitor_test::Text(na[i].value) << " after a week, "
        << kep_monitor_test::Text(nb[i].value) << " fresh";
  }
}

TEST(MonitorStream, AWeekEndsWithTheBitsOfItsLastWindowAlone) {
  const std::vector<std::int64_t> week = Week();
  const Settings settings{kDefaultWindowMs, 35, 0, true};
  Monitor monitor(settings);
  ReferenceWindow window(kDefaultWindowMs);
  SpectralComparison firstDay;
  constexpr std::size_t kFirstDayEvery = 997;
  std::uint64_t timeMs = 0;
  for (std::size_t i = 0; i < week.size(); ++i) {
    (void)monitor.AddValue(week[i]);
    window.Add(week[i]);
    timeMs += static_cast<std::uint64_t>(week[i]);
    if (timeMs < kDayMs && i % kFirstDayEvery == 0) {
      ASSERT_TRUE(ExpectSpectrum(monitor.Current(), hrv::Analyze(window.Series()), firstDay));
    }
  }
  ASSERT_GT(firstDay.spectra, 0u);
  const Figures afterAWeek = monitor.Current();
  ASSERT_TRUE(ExpectTimeDomainAndScore(afterAWeek, window.Series(), 35, 0));
  SpectralComparison lastValue;
  ASSERT_TRUE(ExpectSpectrum(afterAWeek, hrv::Analyze(window.Series()), lastValue));
  EXPECT_LE(lastValue.worstBand, kep_monitor_test::kSpectralTolerance);

  // The values from the first that could end in the last window, after a start at the same time
  // modulo the grid's period.
  std::size_t first = week.size();
  std::uint64_t endMs = timeMs;
  while (first > 0 && endMs + kDefaultWindowMs > timeMs) {
    --first;
    endMs -= static_cast<std::uint64_t>(week[first]);
  }
  Monitor fresh(settings);
  (void)fresh.Add(0, endMs % kGridPeriodMs);  // a rejected value that takes that time
  for (std::size_t i = first; i < week.size(); ++i) {
    (void)fresh.AddValue(week[i]);
  }
  ExpectSameFiguresButTime(afterAWeek, fresh.Current());
  EXPECT_EQ(afterAWeek.timeMs, timeMs);
  EXPECT_GE(timeMs, kWeekMs);
}

// A day-long window through the day-long recording, compared at regular points.
TEST(MonitorStream, DayLongWindowAgreesWithTheBatchThroughTheDay) {
  constexpr std::size_t kEvery = 9973;
  const Settings settings{kMaxWindowMs, 35, 0, true};
  Monitor monitor(settings);
  ReferenceWindow window(kMaxWindowMs);
  SpectralComparison comparison;
  for (std::size_t i = 0; i < Day().size(); ++i) {
    (void)monitor.AddValue(Day()[i]);
    window.Add(Day()[i]);
    if ((i + 1) % kEvery == 0 || i + 1 == Day().size()) {
      const Figures f = monitor.Current();
      ASSERT_TRUE(ExpectTimeDomainAndScore(f, window.Series(), 35, 0)) << "value " << i + 1;
      ASSERT_TRUE(ExpectSpectrum(f, hrv::Analyze(window.Series()), comparison)) << "value " << i;
    }
  }
  EXPECT_GE(comparison.spectra, 10u);
}

// The time domain of a day-long window through a week, bit for bit at regular points.
TEST(MonitorStream, DayLongWindowTimeDomainThroughAWeek) {
  constexpr std::size_t kEvery = 99'991;
  const std::vector<std::int64_t> week = Week();
  Monitor monitor({kMaxWindowMs, 35, 1, false});
  ReferenceWindow window(kMaxWindowMs);
  for (std::size_t i = 0; i < week.size(); ++i) {
    (void)monitor.AddValue(week[i]);
    window.Add(week[i]);
    if ((i + 1) % kEvery == 0 || i + 1 == week.size()) {
      ASSERT_TRUE(ExpectTimeDomainAndScore(monitor.Current(), window.Series(), 35, 1))
          << "value " << i + 1;
    }
  }
}

}  // namespace
}  // namespace kep::monitor
