// The monitor's settings, intake, window and null rules on small fixtures worked out by hand, and
// the coherence on spectra built for it.
#include "monitor/monitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "hrv/hrv.h"
#include "monitor/coherence.h"
#include "tests/hrv/direct_lomb_scargle.h"
#include "tests/monitor/batch_window.h"

namespace kep::monitor {
namespace {

using kep_monitor_test::SameBits;

constexpr std::int64_t kTenSeconds = 10'000;

Monitor Fed(const Settings& settings, const std::vector<std::int64_t>& values) {
  Monitor monitor(settings);
  for (const std::int64_t value : values) {
    (void)monitor.AddValue(value);
  }
  return monitor;
}

void ExpectSameFigures(const Figures& a, const Figures& b) {
  const auto na = NamedFigures(a);
  const auto nb = NamedFigures(b);
  for (std::size_t i = 0; i < kFigureCount; ++i) {
    EXPECT_TRUE(SameBits(na[i].value, nb[i].value))
        << na[i].name << ": " << kep_monitor_test::Text(na[i].value) << " and "
        << kep_monitor_test::Text(nb[i].value);
  }
}

// Beats of 800 ms modulated by breathing at 0.1 Hz, as in slow-breathing biofeedback.
std::vector<std::int64_t> Breathing(std::size_t count) {
  std::vector<std::int64_t> values;
  double timeS = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto value = static_cast<std::int64_t>(
        std::lround(800 + 60 * std::sin(2 * 3.141592653589793 * 0.1 * timeS) + (i % 7) * 3));
    values.push_back(value);
    timeS += static_cast<double>(value) / 1000;
  }
  return values;
}

TEST(MonitorSettings, WindowsFromTenSecondsToADay) {
  const struct {
    std::int64_t windowMs;
    SettingsError expected;
  } cases[] = {{std::numeric_limits<std::int64_t>::min(), SettingsError::kWindowTooShort},
               {-300'000, SettingsError::kWindowTooShort},
               {0, SettingsError::kWindowTooShort},
               {kMinWindowMs - 1, SettingsError::kWindowTooShort},
               {kMinWindowMs, SettingsError::kNone},
               {kDefaultWindowMs, SettingsError::kNone},
               {kMaxWindowMs, SettingsError::kNone},
               {kMaxWindowMs + 1, SettingsError::kWindowTooLong},
               {std::numeric_limits<std::int64_t>::max(), SettingsError::kWindowTooLong}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windowMs);
    Settings settings;
    settings.windowMs = c.windowMs;
    EXPECT_EQ(CheckSettings(settings), c.expected);
    // A monitor built anyway keeps its window in range.
    const std::int64_t kept = Monitor(settings).GetSettings().windowMs;
    EXPECT_TRUE(kept >= kMinWindowMs && kept <= kMaxWindowMs) << kept;
    if (c.expected == SettingsError::kNone) {
      EXPECT_EQ(kept, c.windowMs);
    }
  }
}

// Ten-second window. Values: accepted ones return the covered time, rejected ones -1; every value
// but a negative one takes its time, and the window keeps what ended in (t - 10 s, t].
TEST(MonitorIntake, RejectedValuesTakeTheirTimeNegativeOnesNone) {
  Monitor monitor({kTenSeconds, 35, 0, false});
  const struct {
    std::int64_t value;
    int result;
    std::uint64_t timeMs;
    std::size_t count;
  } steps[] = {
      {800, 800, 800, 1},
      {349, kRejected, 1149, 1},
      {1551, kRejected, 2700, 1},
      {810, 1610, 3510, 2},
      {-5000, kRejected, 3510, 2},  // no time
      {0, kRejected, 3510, 2},
      {6490, kRejected, 10000, 2},  // t - W = 0: the 800 that ended at 800 is still in
      {800, 1610, 10800, 2},        // t - W = 800: it has left
      // Beyond what rejected values may bring the clock to: no time (it once took its time).
      {std::numeric_limits<std::int64_t>::max(), kRejected, 10800, 2},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.value);
    EXPECT_EQ(monitor.AddValue(step.value), step.result);
    const Figures f = monitor.Current();
    EXPECT_EQ(f.timeMs, step.timeMs);
    EXPECT_EQ(f.count, step.count);
  }
}

// The window is (t - W, t]: an interval ending exactly W before the last value has left, one
// ending a millisecond later is still in.
TEST(MonitorIntake, WindowIsOpenAtItsStart) {
  for (const auto& [gapMs, expectedCount] :
       {std::pair<std::int64_t, std::size_t>{kTenSeconds - 1000, 1}, {kTenSeconds - 1001, 2}}) {
    SCOPED_TRACE(gapMs);
    // 1000 ends at 1000, the next 1000 at 2000, a rejected gap, and the last 1000 at
    // 3000 + gap: t - W = 2000 or 1999.
    const Monitor monitor = Fed({kTenSeconds, 35, 0, false}, {1000, 1000, gapMs, 1000});
    const Figures f = monitor.Current();
    EXPECT_EQ(f.count, expectedCount);
    EXPECT_EQ(f.coveredMs, 1000 * expectedCount);
    EXPECT_EQ(f.coverage, 1000.0 * static_cast<double>(expectedCount) / kTenSeconds);
  }
}

// Time a reader left out before a value counts as if rejected values had taken it.
TEST(MonitorIntake, TimeTakenWithAnIntervalEqualsRejectedValues) {
  const std::vector<std::int64_t> breathing = Breathing(400);
  Monitor withGaps({kDefaultWindowMs, 35, 0, true});
  Monitor timed({kDefaultWindowMs, 35, 0, true});
  for (std::size_t i = 0; i < breathing.size(); ++i) {
    const std::int64_t gap = i % 50 == 0 ? 3000 : 0;
    if (gap > 0) {
      (void)withGaps.AddValue(gap);
    }
    (void)withGaps.AddValue(breathing[i]);
    (void)timed.Add(static_cast<std::uint32_t>(breathing[i]),
                    static_cast<std::uint64_t>(breathing[i] + gap));
  }
  ExpectSameFigures(withGaps.Current(), timed.Current());
  // Less time than the interval's own length counts as that length.
  Monitor shortTook({kTenSeconds, 35, 0, false});
  for (int i = 0; i < 100; ++i) {
    EXPECT_NE(shortTook.Add(800, 0), kRejected);
  }
  EXPECT_EQ(shortTook.Current().timeMs, 80'000u);
  EXPECT_EQ(shortTook.Current().count, 13u);  // those that ended at 70400..80000 ms
}

// Huge values, as each front end hands them over (Add's took: a value beyond 64 bits arrives as
// UINT64_MAX), against a 10 s window. They once carried the clock to its end, where it stuck:
// every later interval ended at the same time, the window never slid again and filled to its
// storage, no two intervals formed a difference (RMSSD missing) while score and index were given.
// Now a value that would carry the clock past kLastGapTimeMs takes no time, so accepted ones
// always do and the window goes on sliding.
TEST(MonitorIntake, HugeValuesTakeNoTimeAndTheWindowSlidesOn) {
  Monitor monitor({kTenSeconds, 35, 0, true});
  const struct {
    const char* what;
    std::uint32_t intervalMs;
    std::uint64_t tookMs;
    int result;
    std::uint64_t timeMs;  // once: UINT64_MAX from the second step on
  } steps[] = {
      {"an interval", 800, 800, 800, 800},
      {"a value beyond 64 bits", 0, UINT64_MAX, kRejected, 800},
      {"2^63 - 1", 0, INT64_MAX, kRejected, 800},
      {"up to the last gap time", 0, kLastGapTimeMs - 800, kRejected, kLastGapTimeMs},
      {"a ms past it", 0, 1, kRejected, kLastGapTimeMs},
      {"an interval after a gap past it", 800, 5000, 800, kLastGapTimeMs + 800},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(monitor.Add(step.intervalMs, step.tookMs), step.result);
    EXPECT_EQ(monitor.Current().timeMs, step.timeMs);
  }
  std::uint64_t timeMs = kLastGapTimeMs + 800;
  for (int i = 0; i < 40; ++i) {
    const std::uint32_t intervalMs = 780 + 20 * static_cast<std::uint32_t>(i % 3);
    timeMs += intervalMs;
    ASSERT_NE(monitor.AddValue(intervalMs), kRejected);
    const Figures f = monitor.Current();
    ASSERT_EQ(f.timeMs, timeMs);
    ASSERT_LE(f.count, 13u) << "a 10 s window of 780 ms and more";
    ASSERT_EQ(f.score.has_value(), f.hrv.rmssdMs.has_value()) << "after " << i;
  }
  // The last 12 intervals span 9600 ms: with the one before them, 13 ended in the last 10 s.
  EXPECT_EQ(monitor.Current().count, 13u);
}

TEST(MonitorNullRules, FewerThanThreeIntervalsHaveOnlyCountsAndTimes) {
  for (const std::vector<std::int64_t>& values :
       {std::vector<std::int64_t>{}, {800}, {800, 5000, 810}}) {
    SCOPED_TRACE(values.size());
    const Figures f = Fed({kDefaultWindowMs, 35, 0, true}, values).Current();
    EXPECT_EQ(f.index, CKEPStressAnalyzer::kNoValidScore);
    for (const NamedFigure& figure : NamedFigures(f)) {
      const std::string name = figure.name;
      const bool always = name == "time_ms" || name == "count" || name == "covered_ms" ||
                          name == "coverage" || name == "index";
      EXPECT_EQ(figure.value.has_value(), always) << name;
    }
  }
}

// The spectrum by T, the time from the first interval's start to the last one's end: coherence
// from 60 s, the band measures from 120 s, VLF from 300 s; nothing with the spectrum off.
TEST(MonitorNullRules, SpectralFiguresByDuration) {
  const struct {
    std::int64_t windowMs;
    bool spectrum;
    bool coherence, lf, vlf;
  } cases[] = {{50'000, true, false, false, false},
               {64'000, true, true, false, false},
               {150'000, true, true, true, false},
               {kDefaultWindowMs, true, true, true, true},
               {kDefaultWindowMs, false, false, false, false}};
  const std::vector<std::int64_t> breathing = Breathing(600);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.windowMs) + (c.spectrum ? " with spectrum" : " without"));
    const Figures f = Fed({c.windowMs, 35, 0, c.spectrum}, breathing).Current();
    EXPECT_EQ(f.coherence.has_value(), c.coherence);
    EXPECT_EQ(f.hrv.lfMs2.has_value(), c.lf);
    EXPECT_EQ(f.hrv.hfMs2.has_value(), c.lf);
    EXPECT_EQ(f.hrv.lfPeakHz.has_value(), c.lf);
    EXPECT_EQ(f.hrv.vlfMs2.has_value(), c.vlf);
    EXPECT_TRUE(f.hrv.rmssdMs && f.score);  // the time domain regardless
  }
}

// Reset forgets everything but the settings: afterwards the monitor gives the bits of a new one.
TEST(MonitorReset, StartsAfreshWithTheSameSettings) {
  const std::vector<std::int64_t> breathing = Breathing(700);
  Monitor used = Fed({kDefaultWindowMs, 72, 1, true}, breathing);
  used.Reset();
  EXPECT_EQ(used.Current().timeMs, 0u);
  EXPECT_EQ(used.Current().count, 0u);
  const std::vector<std::int64_t> later(breathing.begin() + 100, breathing.end());
  for (const std::int64_t value : later) {
    (void)used.AddValue(value);
  }
  ExpectSameFigures(used.Current(), Fed({kDefaultWindowMs, 72, 1, true}, later).Current());
}

// Slow breathing at 0.1 Hz over 64 s, the biofeedback window, where the batch forms no spectrum
// (T < 120 s): the coherence against the term-by-term long-double periodogram.
TEST(MonitorCoherence, AgreesWithTheDirectSpectrumOfABiofeedbackWindow) {
  constexpr double kCoherenceTolerance = 1e-9;
  const std::vector<std::int64_t> breathing = Breathing(300);
  constexpr std::int64_t kWindowMs = 64'000;
  const Figures f = Fed({kWindowMs, 35, 0, true}, breathing).Current();
  kep_monitor_test::ReferenceWindow window(kWindowMs);
  for (const std::int64_t value : breathing) {
    window.Add(value);
  }
  const hrv::IntervalSeries series = window.Series();
  const auto direct = kep_hrv_test::DirectLombScargle(series.IntervalsMs(), series.EndTimesMs());
  const std::vector<double> psd(direct.psd.begin(), direct.psd.end());
  const std::optional<double> expected = Coherence(psd);
  ASSERT_TRUE(f.coherence && expected);
  EXPECT_GT(*expected, 1);  // breathing dominates the spectrum
  EXPECT_NEAR(*f.coherence, *expected, *expected * kCoherenceTolerance);
}

// Spectra built for it: PSD(f_k) = psd[k - 1].
TEST(MonitorCoherence, PeakBandAndTotalOnBuiltSpectra) {
  const auto spectrum = [](std::initializer_list<std::pair<std::size_t, double>> points,
                           double floor) {
    std::vector<double> psd(hrv::kGridSize, floor);
    for (const auto& [k, value] : points) {
      psd[k - 1] = value;
    }
    return psd;
  };
  // 793 grid points from 0.0035 to 0.3995 Hz; the peak band is 61 of them.
  const double flatRatio = 61.0 / (793 - 61);
  const struct {
    const char* name;
    std::vector<double> psd;
    std::optional<double> expected;
  } cases[] = {
      {"flat: the peak at the search's start", spectrum({}, 1.0), flatRatio * flatRatio},
      {"one line and nothing else: no rest to compare with", spectrum({{200, 5.0}}, 0), {}},
      {"two lines, the second outside the search", spectrum({{200, 3.0}, {700, 1.0}}, 0), 9.0},
      {"lines 30 points apart fall in one peak band",
       spectrum({{200, 3.0}, {230, 1.0}, {700, 2.0}}, 0), 4.0},
      {"31 points apart they do not", spectrum({{200, 3.0}, {231, 1.0}, {700, 2.0}}, 0), 1.0},
      {"0.26 Hz is searched", spectrum({{520, 2.0}, {600, 1.0}}, 0), 4.0},
      {"above 0.26 Hz is not", spectrum({{521, 2.0}, {700, 1.0}}, 0), 0.0},
      {"a tie goes to the lower line", spectrum({{150, 2.0}, {400, 2.0}, {700, 1.0}}, 0),
       (2.0 / 3) * (2.0 / 3)},
      {"0.4 Hz is outside the total", spectrum({{200, 2.0}, {800, 100.0}, {799, 1.0}}, 0), 4.0},
      {"an empty spectrum", spectrum({}, 0), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> coherence = Coherence(c.psd);
    ASSERT_EQ(coherence.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_NEAR(*coherence, *c.expected, 1e-12 * (1 + *c.expected));
    }
  }
}

TEST(MonitorFigures, NamesAreDistinctAndInReportOrder) {
  const auto named = NamedFigures(Figures{});
  EXPECT_STREQ(named.front().name, "time_ms");
  EXPECT_STREQ(named[4].name, "mean_rr_ms");
  EXPECT_STREQ(named.back().name, "coherence");
  std::set<std::string> seen;
  for (const NamedFigure& figure : named) {
    EXPECT_TRUE(seen.insert(figure.name).second) << figure.name;
  }
}

}  // namespace
}  // namespace kep::monitor
