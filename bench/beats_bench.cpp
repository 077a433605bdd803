// Cost per sample of the R-peak detector over record lengths from a minute to a day, batch and
// streamed in a chest strap's frames (73 samples), at a strap's 130 Hz and at MIT-BIH's 360 Hz:
// the time per sample stays the same however long the record (Complexity reports the fit).
//
//   beats_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "beats/detector.h"
#include "tests/beats/synthetic_ecg.h"

namespace {

constexpr std::size_t kStrapFrame = 73;

// The same minute of noisy ECG-like signal repeated, so that every length is made at once.
const std::vector<double>& Signal(double rateHz, std::int64_t minutes) {
  static std::map<std::pair<double, std::int64_t>, std::vector<double>> made;
  auto& signal = made[{rateHz, minutes}];
  if (signal.empty()) {
    kep::beats::testing::SyntheticEcg spec;
    spec.rateHz = rateHz;
    spec.noiseMv = 0.05;
    spec.wanderMv = 0.3;
    const std::vector<double> minute = kep::beats::testing::MakeEcg(spec).samples;
    for (std::int64_t m = 0; m < minutes; ++m) {
      signal.insert(signal.end(), minute.begin(), minute.end());
    }
  }
  return signal;
}

kep::beats::DetectorOptions At(double rateHz) {
  kep::beats::DetectorOptions options;
  options.rateHz = rateHz;
  return options;
}

// Argument: minutes.
void BM_DetectBatch(benchmark::State& state, double rate) {
  const std::vector<double>& signal = Signal(rate, state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(kep::beats::Detect(signal, At(rate)));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(signal.size()));
  state.SetComplexityN(static_cast<std::int64_t>(signal.size()));
}

void BM_DetectStrapFrames(benchmark::State& state, double rate) {
  const std::vector<double>& signal = Signal(rate, state.range(0));
  for (auto _ : state) {
    kep::beats::Detector detector(At(rate));
    kep::beats::Decided decided;
    for (std::size_t at = 0; at < signal.size(); at += kStrapFrame) {
      const std::size_t n = std::min(kStrapFrame, signal.size() - at);
      detector.Add(signal.data() + at, n, decided);
      decided.Clear();
    }
    detector.Finish(decided);
    benchmark::DoNotOptimize(decided);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(signal.size()));
  state.SetComplexityN(static_cast<std::int64_t>(signal.size()));
}

// A minute, ten, an hour and a day.
void Lengths(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(10)->Arg(60)->Arg(1440)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK_CAPTURE(BM_DetectBatch, strap_130Hz, 130.0)->Apply(Lengths);
BENCHMARK_CAPTURE(BM_DetectBatch, mitdb_360Hz, 360.0)->Apply(Lengths);
BENCHMARK_CAPTURE(BM_DetectStrapFrames, strap_130Hz, 130.0)->Apply(Lengths);
BENCHMARK_CAPTURE(BM_DetectStrapFrames, mitdb_360Hz, 360.0)->Apply(Lengths);

}  // namespace

BENCHMARK_MAIN();
