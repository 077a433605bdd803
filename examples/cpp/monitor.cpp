// The live monitor over a recording, value by value:
//   monitor FILE    (FILE: one RR interval in ms a line)
// Prints the figures of the last 5 minutes after the last value (age 35, KEP norms, spectrum on).
#include <cstdio>
#include <limits>

#include "monitor/monitor.h"
#include "read_values.h"

namespace {

double OrNaN(const std::optional<double>& figure) {
  return figure.value_or(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace

int main(int argc, char** argv) {
  const auto values = argc == 2 ? ReadValues(argv[1]) : std::nullopt;
  if (!values) {
    std::fprintf(stderr, "usage: monitor FILE (one RR interval in ms a line)\n");
    return 1;
  }
  kep::monitor::Monitor monitor({kep::monitor::kDefaultWindowMs, 35, 0, true});
  for (const std::int64_t value : *values) {
    monitor.AddValue(value);  // -1: rejected, its time still passes
  }
  const kep::monitor::Figures f = monitor.Current();
  std::printf("time_ms %llu\n", static_cast<unsigned long long>(f.timeMs));
  std::printf("count %llu\n", static_cast<unsigned long long>(f.count));
  std::printf("rmssd_ms %.17g\n", OrNaN(f.hrv.rmssdMs));
  std::printf("lf_hf %.17g\n", OrNaN(f.hrv.lfHf));
  std::printf("coherence %.17g\n", OrNaN(f.coherence));
  std::printf("score %.17g\n", OrNaN(f.score));
  std::printf("index %d\n", f.index);
  return 0;
}
