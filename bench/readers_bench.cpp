// Cost of reading recordings: a synthesised 24-hour WFDB annotation file (about 100,000 beats,
// with rhythm annotations, AUX texts, NUM words and SKIPs as real files have them), read from a
// file through the streaming reader.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "readers/wfdb_reader.h"
#include "tests/readers/annotation_builder.h"

namespace {

constexpr int kHz = 128;
constexpr int kNormal = 1;
constexpr int kVentricular = 5;
constexpr int kRhythm = 28;

// 24 hours of beats at 128 Hz, about 864 ms apart with a slow and a fast rhythm in the steps.
std::string SynthesiseDay() {
  kep_readers_test::Annotations file;
  const long long dayTicks = 24LL * 3600 * kHz;
  long long ticks = 0;
  for (long long beat = 0; ticks < dayTicks; ++beat) {
    const int step = 95 + static_cast<int>((beat * 7) % 21) + static_cast<int>((beat / 600) % 13);
    if (beat % 1000 == 0) {
      file.Word(kRhythm, 0).Aux("(N");
    }
    if (beat % 5000 == 4999) {
      file.Skip(step);  // a gap in the signal
      file.Beat(kNormal, 0);
    } else {
      file.Beat(beat % 700 == 350 ? kVentricular : kNormal, step);
    }
    if (beat % 2 == 0) {
      file.Word(kep::readers::kNumCode, static_cast<int>(beat % 4));
    }
    ticks += step;
  }
  return file.End().Bytes();
}

class DayFile {
 public:
  DayFile() {
    char name[] = "/tmp/kep-readers-bench-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) {
      std::abort();
    }
    ::close(fd);
    m_path = name;
    const std::string bytes = SynthesiseDay();
    std::FILE* file = std::fopen(m_path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
      std::abort();
    }
  }
  DayFile(const DayFile&) = delete;
  DayFile& operator=(const DayFile&) = delete;
  ~DayFile() { std::remove(m_path.c_str()); }
  [[nodiscard]] const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

void BM_ReadDayOfAnnotations(benchmark::State& state) {
  const DayFile day;
  const kep::readers::Frequency hz{kHz, 0, std::to_string(kHz)};
  std::uint64_t intervals = 0;
  for (auto _ : state) {
    std::FILE* file = std::fopen(day.Path().c_str(), "rb");
    kep::readers::FileSource source(file);
    kep::readers::WfdbAnnotationReader reader(source, hz, kep::readers::BeatSelection::kAll);
    std::int64_t total = 0;
    intervals = 0;
    for (kep::readers::WfdbInterval interval; reader.Next(interval);) {
      total += interval.ms;
      ++intervals;
    }
    benchmark::DoNotOptimize(total);
    std::fclose(file);
    if (reader.Error()) {
      state.SkipWithError(reader.Error()->message.c_str());
    }
  }
  state.counters["intervals"] = static_cast<double>(intervals);
}
BENCHMARK(BM_ReadDayOfAnnotations)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
