// The engine as the app uses it, over a whole recording:
//   engine FILE    (FILE: one RR interval in ms a line)
// Prints the stored series after the outlier passes, RMSSD, score and index (age 35, KEP norms).
#include <kep/stress_analyzer.h>

#include <cstdio>
#include <limits>

#include "read_values.h"

int main(int argc, char** argv) {
  const auto values = argc == 2 ? ReadValues(argv[1]) : std::nullopt;
  if (!values) {
    std::fprintf(stderr, "usage: engine FILE (one RR interval in ms a line)\n");
    return 1;
  }
  CKEPStressAnalyzer analyzer;  // a window of 30000 ms
  for (const std::int64_t value : *values) {
    // A value beyond 32 bits or below 0 is counted as rejected, as the tool counts it.
    const bool fits = value >= 0 && value <= std::numeric_limits<unsigned>::max();
    analyzer.AddRRI(fits ? static_cast<unsigned>(value) : 0u);  // -1: rejected
  }
  const double score = analyzer.CalcStressScore(35, 0);  // 9999.0 with fewer than 3 intervals
  std::printf("stored %zu\n", analyzer.m_rris.size());
  std::printf("rmssd_ms %.17g\n", analyzer.CalcRMSSD());
  std::printf("score %.17g\n", score);
  std::printf("index %d\n", analyzer.GetStressIndex());
  return 0;
}
