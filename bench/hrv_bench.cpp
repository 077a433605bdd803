// Cost of all HRV measures (spectrum included): the 22.5-hour recording as one series, the same
// recording cut into 5-minute segments (one after another, and all together), and synthetic series
// of growing length; each on the caller's thread alone (threads:1) and on one thread a core
// (threads:0), in wall-clock time. The spectrum alone, at each vector width this processor runs, on
// one thread and on all.
//
//   hrv_bench [--benchmark_filter=...]   RR file: $KEP_BENCH_RR_FILE or the built-in default

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "hrv/hrv.h"
#include "hrv/measures_internal.h"

namespace {

constexpr std::uint64_t kSegmentMs = 300'000;
constexpr std::uint64_t kMinAcceptedMs = 350;
constexpr std::uint64_t kMaxAcceptedMs = 1550;

// The accepted intervals of the recording with their end times, in segments of segmentMs by the
// time each value starts (0: one segment).
std::vector<kep::hrv::IntervalSeries> LoadSegments(std::uint64_t segmentMs) {
  const char* path = std::getenv("KEP_BENCH_RR_FILE");
  std::ifstream in(path != nullptr ? path : KEP_BENCH_DEFAULT_RR_FILE);
  std::vector<kep::hrv::IntervalSeries> segments(1);
  std::uint64_t endMs = 0;
  for (std::uint64_t value = 0; in >> value;) {
    const std::uint64_t segment = segmentMs == 0 ? 0 : endMs / segmentMs;
    if (segment >= segments.size()) {
      segments.resize(segment + 1);
    }
    endMs += value;
    if (value >= kMinAcceptedMs && value <= kMaxAcceptedMs) {
      segments[segment].Append(static_cast<std::uint32_t>(value), endMs);
    }
  }
  return segments;
}

std::size_t Intervals(const std::vector<kep::hrv::IntervalSeries>& segments) {
  std::size_t count = 0;
  for (const auto& segment : segments) {
    count += segment.Size();
  }
  return count;
}

// The spectrum's threads, from the benchmark's argument.
kep::hrv::SpectrumOptions Options(const benchmark::State& state) {
  return kep::hrv::SpectrumOptions{static_cast<unsigned>(state.range(0))};
}

void AnalyzeAll(benchmark::State& state, const std::vector<kep::hrv::IntervalSeries>& segments) {
  if (Intervals(segments) == 0) {
    state.SkipWithError("no intervals: is the recording there?");
    return;
  }
  const kep::hrv::SpectrumOptions options = Options(state);
  for (auto _ : state) {
    for (const auto& segment : segments) {
      benchmark::DoNotOptimize(kep::hrv::Analyze(segment, options));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Intervals(segments)));
  state.counters["segments"] = static_cast<double>(segments.size());
}

void BM_HrvWholeRecording(benchmark::State& state) {
  static const auto whole = LoadSegments(0);
  AnalyzeAll(state, whole);
}
// threads:1, the caller's thread alone, and threads:0, one a core.
void ThreadCounts(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("threads")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_HrvWholeRecording)->Apply(ThreadCounts);

void BM_HrvFiveMinuteSegments(benchmark::State& state) {
  static const auto segments = LoadSegments(kSegmentMs);
  AnalyzeAll(state, segments);
}
BENCHMARK(BM_HrvFiveMinuteSegments)->Apply(ThreadCounts);

// The same segments analysed together, one a thread, as the analysis forms them.
void BM_HrvFiveMinuteSegmentsAtOnce(benchmark::State& state) {
  static const auto segments = LoadSegments(kSegmentMs);
  std::vector<const kep::hrv::IntervalSeries*> series;
  for (const auto& segment : segments) {
    series.push_back(&segment);
  }
  const kep::hrv::SpectrumOptions options = Options(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(kep::hrv::AnalyzeEach(series, options));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Intervals(segments)));
  state.counters["segments"] = static_cast<double>(segments.size());
}
BENCHMARK(BM_HrvFiveMinuteSegmentsAtOnce)->Apply(ThreadCounts);

// Resting intervals around 800 ms with beat-to-beat variation. Deterministic.
kep::hrv::IntervalSeries Synthetic(std::size_t count) {
  std::vector<std::uint32_t> intervals;
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    intervals.push_back(770 + (state >> 16) % 61);
  }
  return kep::hrv::IntervalSeries::FromIntervals(intervals);
}

void BM_HrvSynthetic(benchmark::State& state) {
  const auto series = Synthetic(static_cast<std::size_t>(state.range(1)));
  const kep::hrv::SpectrumOptions options = Options(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(kep::hrv::Analyze(series, options));
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_HrvSynthetic)
    ->ArgNames({"threads", "intervals"})
    ->ArgsProduct({{1, 0}, {1000, 10000, 100000}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The spectrum of the whole recording at each vector width that runs here, on the caller's thread
// alone and on one thread a core.
void BM_SpectrumLanes(benchmark::State& state) {
  static const auto whole = LoadSegments(0);
  const kep::hrv::SpectrumOptions options = Options(state);
  const auto lanes = static_cast<std::size_t>(state.range(1));
  if (!kep::hrv::internal::RunsLanes(lanes)) {
    state.SkipWithError("this processor does not run that width");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(kep::hrv::internal::LombScargleInLanes(whole[0], options, lanes));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(whole[0].Size()));
}
BENCHMARK(BM_SpectrumLanes)
    ->ArgNames({"threads", "lanes"})
    ->ArgsProduct({{1, 0}, {1, 2, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
