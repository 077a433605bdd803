// Cost of classifying and correcting beats: the 22.5-hour recording as read (all its values,
// before the range test), with either spread, and a synthetic series of growing length with an
// artefact every 50 beats, to show that the cost grows linearly.
//
//   artefacts_bench [--benchmark_filter=...]   RR file: $KEP_BENCH_RR_FILE or the built-in default

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "artefacts/artefacts.h"

namespace {

constexpr kep::artefacts::AcceptedRange kRange{350, 1550};
constexpr std::size_t kArtefactSpacing = 50;

std::vector<std::int64_t> LoadRecording() {
  const char* path = std::getenv("KEP_BENCH_RR_FILE");
  std::ifstream in(path != nullptr ? path : KEP_BENCH_DEFAULT_RR_FILE);
  std::vector<std::int64_t> values;
  for (std::int64_t value = 0; in >> value;) {
    values.push_back(value);
  }
  return values;
}

void CorrectAll(benchmark::State& state, const std::vector<std::int64_t>& values,
                kep::artefacts::Spread spread) {
  if (values.empty()) {
    state.SkipWithError("no values: is the recording there?");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(kep::artefacts::Correct(values, kRange, spread));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void BM_ArtefactsWholeRecording(benchmark::State& state) {
  static const auto values = LoadRecording();
  CorrectAll(state, values, static_cast<kep::artefacts::Spread>(state.range(0)));
}
BENCHMARK(BM_ArtefactsWholeRecording)
    ->Arg(static_cast<int>(kep::artefacts::Spread::kPublished))
    ->Arg(static_cast<int>(kep::artefacts::Spread::kRobust))
    ->ArgName("spread")
    ->Unit(benchmark::kMillisecond);

// Resting intervals around 800 ms with beat-to-beat variation, every 50th beat premature with
// its compensatory pause. Deterministic.
std::vector<std::int64_t> Synthetic(std::size_t count) {
  std::vector<std::int64_t> values;
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    values.push_back(770 + (state >> 16) % 61);
    if (i % kArtefactSpacing == kArtefactSpacing - 1) {
      values[i - 1] -= 250;
      values[i] += 250;
    }
  }
  return values;
}

void BM_ArtefactsSynthetic(benchmark::State& state) {
  const auto values = Synthetic(static_cast<std::size_t>(state.range(0)));
  CorrectAll(state, values, kep::artefacts::Spread::kRobust);
}
BENCHMARK(BM_ArtefactsSynthetic)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
