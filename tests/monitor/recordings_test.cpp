// The monitor against the batch functions applied to its window, value after value, on every
// recording in tests/data/rr: time domain and score bit for bit after every value, the spectrum
// within tolerance after every value of a shorter recording and at regular points of the day-long
// one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "monitor/monitor.h"
#include "tests/monitor/batch_window.h"

namespace kep::monitor {
namespace {

using kep_monitor_test::ExpectSpectrum;
using kep_monitor_test::ExpectTimeDomainAndScore;
using kep_monitor_test::LoadValues;
using kep_monitor_test::ReferenceWindow;
using kep_monitor_test::SpectralComparison;

constexpr std::size_t kRecordingCount = 5;

struct Stream {
  std::int64_t windowMs;
  int age;
  int db;
};

// Feeds a recording value by value to a monitor and the reference window; every `every` values
// (and after the last) calls check(figures, window). Stops at the first failed check.
template <typename Check>
void Replay(const std::vector<std::int64_t>& values, const Settings& settings, std::size_t every,
            Check check) {
  Monitor monitor(settings);
  ReferenceWindow window(static_cast<std::uint64_t>(settings.windowMs));
  for (std::size_t i = 0; i < values.size(); ++i) {
    (void)monitor.AddValue(values[i]);
    window.Add(values[i]);
    if ((i + 1) % every == 0 || i + 1 == values.size()) {
      if (!check(monitor.Current(), window)) {
        ADD_FAILURE() << "after value " << i + 1 << " of " << values.size();
        return;
      }
    }
  }
}

TEST(MonitorRecordings, TimeDomainAndScoreEqualTheBatchAfterEveryValue) {
  const auto recordings = kep_monitor_test::Recordings();
  ASSERT_EQ(recordings.size(), kRecordingCount);
  // The shortest window, the default one with the HeartMath norms, an hour for another age band.
  const Stream streams[] = {{kMinWindowMs, 35, 0}, {kDefaultWindowMs, 72, 1}, {3'600'000, 15, 0}};
  for (const auto& path : recordings) {
    const std::vector<std::int64_t> values = LoadValues(path);
    for (const Stream& stream : streams) {
      SCOPED_TRACE(path.filename().string() + ", window " + std::to_string(stream.windowMs));
      // The hour-long window of the day-long recording is compared every 100 values: the batch
      // functions cost its length.
      const std::size_t every =
          stream.windowMs > kDefaultWindowMs && values.size() > 10'000 ? 100 : 1;
      const Settings settings{stream.windowMs, stream.age, stream.db, false};
      Replay(values, settings, every, [&](const Figures& f, const ReferenceWindow& window) {
        return ExpectTimeDomainAndScore(f, window.Series(), stream.age, stream.db);
      });
    }
  }
}

// The whole of a recording shorter than the window: every value's figures are those of the
// recording so far.
TEST(MonitorRecordings, DayLongWindowHoldsAShortRecordingWhole) {
  const auto values = LoadValues(kep_monitor_test::Recording("mitdb_100.txt"));
  const Settings settings{kMaxWindowMs, 35, 0, false};
  Replay(values, settings, 1, [](const Figures& f, const ReferenceWindow& window) {
    return f.count == window.Size() && ExpectTimeDomainAndScore(f, window.Series(), 35, 0);
  });
}

TEST(MonitorRecordings, SpectrumAgreesWithTheBatchAfterEveryValue) {
  for (const char* name : {"polar_s810_seated_rest_6min.txt", "supine_rest_15min.txt"}) {
    SCOPED_TRACE(name);
    SpectralComparison comparison;
    const Settings settings{kDefaultWindowMs, 35, 0, true};
    Replay(LoadValues(kep_monitor_test::Recording(name)), settings, 1,
           [&](const Figures& f, const ReferenceWindow& window) {
             return ExpectTimeDomainAndScore(f, window.Series(), 35, 0) &&
                    ExpectSpectrum(f, hrv::Analyze(window.Series()), comparison);
           });
    EXPECT_GT(comparison.spectra, 100u);
    std::printf("%s: %zu spectra, worst band %.3g, worst coherence %.3g, %zu near ties\n", name,
                comparison.spectra, comparison.worstBand, comparison.worstCoherence,
                comparison.nearTies);
  }
}

TEST(MonitorRecordings, SpectrumAgreesWithTheBatchThroughTheDay) {
  SpectralComparison comparison;
  const Settings settings{kDefaultWindowMs, 35, 0, true};
  Replay(LoadValues(kep_monitor_test::Recording("nsr2db_nsr001.txt")), settings, 997,
         [&](const Figures& f, const ReferenceWindow& window) {
           return ExpectTimeDomainAndScore(f, window.Series(), 35, 0) &&
                  ExpectSpectrum(f, hrv::Analyze(window.Series()), comparison);
         });
  EXPECT_GT(comparison.spectra, 100u);
  std::printf("day: %zu spectra, worst band %.3g, worst coherence %.3g, %zu near ties\n",
              comparison.spectra, comparison.worstBand, comparison.worstCoherence,
              comparison.nearTies);
}

}  // namespace
}  // namespace kep::monitor
