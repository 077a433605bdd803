// Cost per value of the live monitor on the 22.5-hour recording with a 5-minute window, with and
// without the spectrum, each value added and its figures read; the same cost on the first and the
// seventh day of a week's stream; and, for comparison, recomputing the window with the batch
// functions after every value.
//
//   monitor_bench [--benchmark_filter=...]   RR file: $KEP_BENCH_RR_FILE or the built-in default

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <vector>

#include "engine/stress_analyzer.h"
#include "hrv/hrv.h"
#include "hrv/measures_internal.h"
#include "monitor/monitor.h"

namespace {

constexpr std::int64_t kWindowMs = kep::monitor::kDefaultWindowMs;
constexpr std::uint64_t kDayMs = 86'400'000;

const std::vector<std::int64_t>& Recording() {
  static const std::vector<std::int64_t> values = [] {
    const char* path = std::getenv("KEP_BENCH_RR_FILE");
    std::ifstream in(path != nullptr ? path : KEP_BENCH_DEFAULT_RR_FILE);
    std::vector<std::int64_t> read;
    for (std::int64_t value = 0; in >> value;) {
      read.push_back(value);
    }
    return read;
  }();
  return values;
}

kep::monitor::Settings WindowOf(bool spectrum, std::int64_t windowMs = kWindowMs) {
  return {windowMs, 35, 0, spectrum};
}

// Arguments: spectrum (0/1), read the figures after every value (0/1), window in ms.
void BM_MonitorRecording(benchmark::State& state) {
  const std::vector<std::int64_t>& values = Recording();
  if (values.empty()) {
    state.SkipWithError("no values: is the recording there?");
    return;
  }
  const bool read = state.range(1) != 0;
  kep::monitor::Monitor monitor(WindowOf(state.range(0) != 0, state.range(2)));
  for (auto _ : state) {
    monitor.Reset();
    for (const std::int64_t value : values) {
      benchmark::DoNotOptimize(monitor.AddValue(value));
      if (read) {
        benchmark::DoNotOptimize(monitor.Current());
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_MonitorRecording)
    ->ArgNames({"spectrum", "read", "window_ms"})
    ->ArgsProduct({{0, 1}, {0, 1}, {kWindowMs}})
    ->Unit(benchmark::kMillisecond);
// The cost per value flat in the window, from 10 s to 24 h.
BENCHMARK(BM_MonitorRecording)
    ->ArgNames({"spectrum", "read", "window_ms"})
    ->ArgsProduct({{0, 1}, {1}, {10'000, 60'000, 3'600'000, 86'400'000}})
    ->Unit(benchmark::kMillisecond);

// One day's values (the recording until it has taken 24 h, from the start again when it ends)
// after `day` - 1 days of the same stream, every value added and read.
void BM_MonitorDayOfAWeek(benchmark::State& state) {
  const std::vector<std::int64_t>& values = Recording();
  if (values.empty()) {
    state.SkipWithError("no values: is the recording there?");
    return;
  }
  kep::monitor::Monitor monitor(WindowOf(state.range(1) != 0));
  std::size_t next = 0;
  std::uint64_t timeMs = 0;
  auto feedUntil = [&](std::uint64_t endMs, bool read) {
    std::int64_t fed = 0;
    while (timeMs < endMs) {
      const std::int64_t value = values[next];
      next = (next + 1) % values.size();
      timeMs += static_cast<std::uint64_t>(value);
      benchmark::DoNotOptimize(monitor.AddValue(value));
      if (read) {
        benchmark::DoNotOptimize(monitor.Current());
      }
      ++fed;
    }
    return fed;
  };
  const auto day = static_cast<std::uint64_t>(state.range(0));
  std::int64_t fed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    feedUntil((day - 1) * kDayMs, false);
    state.ResumeTiming();
    fed += feedUntil(day * kDayMs, true);
  }
  state.SetItemsProcessed(fed);
}
BENCHMARK(BM_MonitorDayOfAWeek)
    ->ArgNames({"day", "spectrum"})
    ->ArgsProduct({{1, 7}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The window by its definition, recomputed after every value with the batch functions: the HRV
// measures (with the spectrum, or the time domain only) and a fresh analyzer's score. Over the
// first values of the recording once the window is full.
constexpr std::size_t kBatchValues = 2000;

void BM_BatchRecomputePerValue(benchmark::State& state) {
  const std::vector<std::int64_t>& values = Recording();
  if (values.size() < 2 * kBatchValues) {
    state.SkipWithError("too few values: is the recording there?");
    return;
  }
  const bool spectrum = state.range(0) != 0;
  for (auto _ : state) {
    std::deque<std::pair<std::uint32_t, std::uint64_t>> window;
    std::uint64_t timeMs = 0;
    for (std::size_t i = 0; i < 2 * kBatchValues; ++i) {
      timeMs += static_cast<std::uint64_t>(values[i]);
      if (values[i] >= 350 && values[i] <= 1550) {
        window.emplace_back(static_cast<std::uint32_t>(values[i]), timeMs);
      }
      while (!window.empty() && window.front().second + kWindowMs <= timeMs) {
        window.pop_front();
      }
      if (i < kBatchValues) {
        continue;  // filling the window
      }
      kep::hrv::IntervalSeries series;
      CKEPStressAnalyzer analyzer(INT_MAX);
      for (const auto& [interval, endMs] : window) {
        series.Append(interval, endMs);
        (void)analyzer.AddRRI(interval);
      }
      if (spectrum) {
        benchmark::DoNotOptimize(kep::hrv::Analyze(series));
      } else {
        kep::hrv::Measures measures;
        kep::hrv::internal::AddTimeDomain(series.IntervalsMs(), series.FollowsDirectly(), measures);
        benchmark::DoNotOptimize(measures);
      }
      benchmark::DoNotOptimize(analyzer.CalcStressScore(35, 0));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBatchValues));
}
BENCHMARK(BM_BatchRecomputePerValue)
    ->ArgName("spectrum")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
