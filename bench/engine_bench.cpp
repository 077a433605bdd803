// Cost of one beat (AddRRI, then CalcStressScore) for the engine and for the straightforward
// reference, a replay of a 22.5-hour recording scored after every beat, and the score's logarithm
// per call, the engine's own beside the C library's. After the runs the engine-to-reference
// speed-ups are printed.
//
//   stress_bench [--benchmark_filter=...]   RR file: $KEP_BENCH_RR_FILE or the built-in default

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "engine/natural_log.h"
#include "engine/stress_analyzer.h"
#include "tests/reference/reference_analyzer.h"

namespace {

// A resting rhythm around 800 ms with beat-to-beat variation and an occasional premature beat, so
// that the filter has work to do. Deterministic.
std::vector<unsigned> SyntheticBeats(std::size_t count) {
  std::vector<unsigned> beats;
  beats.reserve(count);
  uint32_t state = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const unsigned jitter = (state >> 16) % 61;  // 0..60
    beats.push_back((state >> 8) % 97 == 0 ? 480 : 770 + jitter);
  }
  return beats;
}

std::vector<unsigned> LoadRecording() {
  const char* path = std::getenv("KEP_BENCH_RR_FILE");
  std::ifstream in(path != nullptr ? path : KEP_BENCH_DEFAULT_RR_FILE);
  std::vector<unsigned> beats;
  for (long long value; in >> value;) {
    beats.push_back(static_cast<unsigned>(value));  // what a signed caller would pass
  }
  return beats;
}

const std::vector<unsigned>& Recording() {
  static const std::vector<unsigned> beats = LoadRecording();
  return beats;
}

// The engine is filled through AddRRI. The reference keeps no totals, so its series can be set
// directly, which spares the quadratic fill.
void Fill(CKEPStressAnalyzer& analyzer, const std::vector<unsigned>& beats) {
  analyzer.Initialize(CKEPStressAnalyzer::kDefaultWindowMs);
  for (unsigned rri : beats) {
    (void)analyzer.AddRRI(rri);
  }
}

void Fill(kep_test::ReferenceAnalyzer& analyzer, const std::vector<unsigned>& beats) {
  analyzer.Initialize(CKEPStressAnalyzer::kDefaultWindowMs);
  analyzer.m_rris = beats;
}

template <typename Analyzer>
void BM_Beat(benchmark::State& state) {
  const auto stored = static_cast<std::size_t>(state.range(0));
  constexpr std::size_t kRefillEvery = 1000;  // keeps the series near its nominal length
  const std::vector<unsigned> prefill = SyntheticBeats(stored);
  const std::vector<unsigned> next = SyntheticBeats(stored + kRefillEvery);
  Analyzer analyzer;
  Fill(analyzer, prefill);
  std::size_t added = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(analyzer.AddRRI(next[stored + added]));
    benchmark::DoNotOptimize(analyzer.CalcStressScore(35, 0));
    if (++added == kRefillEvery) {
      state.PauseTiming();
      Fill(analyzer, prefill);
      added = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK_TEMPLATE(BM_Beat, CKEPStressAnalyzer)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_Beat, kep_test::ReferenceAnalyzer)->Arg(1000)->Arg(10000)->Arg(100000);

template <typename Analyzer>
void BM_Replay(benchmark::State& state) {
  const std::vector<unsigned>& beats = Recording();
  if (beats.empty()) {
    state.SkipWithError("no RR recording: set KEP_BENCH_RR_FILE");
    return;
  }
  for (auto _ : state) {
    Analyzer analyzer;
    for (unsigned rri : beats) {
      benchmark::DoNotOptimize(analyzer.AddRRI(rri));
      benchmark::DoNotOptimize(analyzer.CalcStressScore(35, 0));
    }
    benchmark::DoNotOptimize(analyzer.GetStressIndex());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * beats.size()));
}
BENCHMARK_TEMPLATE(BM_Replay, CKEPStressAnalyzer)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Replay, kep_test::ReferenceAnalyzer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The arguments 1000 / RMSSD of the score for RMSSD across 1..1200 ms, 4096 of them.
const std::vector<double>& ScoreArguments() {
  static const std::vector<double> arguments = [] {
    constexpr int kCount = 4096;
    std::vector<double> values;
    for (int i = 0; i < kCount; ++i) {
      values.push_back(1000.0 / (1.0 + 1199.0 * i / (kCount - 1)));
    }
    return values;
  }();
  return arguments;
}

double SystemLog(double x) {
  return std::log(x);
}

double EngineLog(double x) {
  return kep::engine::NaturalLog(x);
}

template <double (*Log)(double)>
void BM_Log(benchmark::State& state) {
  const std::vector<double>& arguments = ScoreArguments();
  for (auto _ : state) {
    for (double x : arguments) {
      benchmark::DoNotOptimize(Log(x));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * arguments.size()));
}
BENCHMARK_TEMPLATE(BM_Log, EngineLog);
BENCHMARK_TEMPLATE(BM_Log, SystemLog);

// Prints the usual console table, then the reference-to-engine time ratio of each pair.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred && run.iterations > 0) {
        std::string name = run.benchmark_name();
        name = name.substr(0, name.find("/iterations:"));  // pair runs with fixed iterations too
        m_seconds[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::string engine = "CKEPStressAnalyzer";
    const std::string reference = "kep_test::ReferenceAnalyzer";
    for (const auto& [name, seconds] : m_seconds) {
      const auto at = name.find(engine);
      if (at == std::string::npos) {
        continue;
      }
      std::string other = name;
      other.replace(at, engine.size(), reference);
      const auto found = m_seconds.find(other);
      if (found != m_seconds.end() && seconds > 0.0) {
        GetOutputStream() << "speed-up " << name << ": " << found->second / seconds << "x\n";
      }
    }
  }

 private:
  std::map<std::string, double> m_seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
