// Prints the beat detector's beats and unusable stretches for synthetic ECG-like signals at
// several rates (noise, baseline wander, irregular rhythm, a flat, a saturated and a missing
// stretch), each beat's offset as an exact hexadecimal double, whole and streamed in chunks, so
// that two builds (compilers, architectures, WebAssembly) can be compared with diff. The signals
// are made with + - * / only: the same bits wherever they are made.
//
//   beats_dump

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "beats/detector.h"
#include "tests/beats/synthetic_ecg.h"

namespace {

std::vector<double> Signal(double rateHz, std::uint64_t seed) {
  kep::beats::testing::SyntheticEcg spec;
  spec.rateHz = rateHz;
  spec.seconds = 120;
  spec.noiseMv = 0.1;
  spec.wanderMv = 0.6;
  spec.intervalSpreadS = 0.3;
  spec.seed = seed;
  std::vector<double> s = kep::beats::testing::MakeEcg(spec).samples;
  const auto at = [rateHz](double t) { return static_cast<std::size_t>(t * rateHz); };
  std::fill(s.begin() + at(30), s.begin() + at(33), 0.0);
  std::fill(s.begin() + at(60), s.begin() + at(61.5), 5.0);
  std::fill(s.begin() + at(90), s.begin() + at(90.3), std::numeric_limits<double>::quiet_NaN());
  return s;
}

void Print(const char* how, double rateHz, const kep::beats::Decided& decided) {
  std::printf("%s %.2f Hz: %zu beats, %zu stretches\n", how, rateHz, decided.beats.size(),
              decided.unusable.size());
  for (const kep::beats::Beat& beat : decided.beats) {
    std::printf("%lld %a\n", static_cast<long long>(beat.sample), beat.offset);
  }
  for (const kep::beats::Stretch& stretch : decided.unusable) {
    std::printf("stretch %lld %lld %d\n", static_cast<long long>(stretch.begin),
                static_cast<long long>(stretch.end), static_cast<int>(stretch.kind));
  }
}

}  // namespace

int main() {
  const double rates[] = {128, 130.16, 250, 360, 500, 1000};
  std::uint64_t seed = 1;
  for (double rate : rates) {
    const std::vector<double> signal = Signal(rate, seed++);
    kep::beats::DetectorOptions options;
    options.rateHz = rate;
    Print("whole", rate, kep::beats::Detect(signal, options));
    kep::beats::Detector detector(options);
    kep::beats::Decided streamed;
    for (std::size_t at = 0; at < signal.size(); at += 73) {
      detector.Add(signal.data() + at, std::min<std::size_t>(73, signal.size() - at), streamed);
    }
    detector.Finish(streamed);
    Print("in frames of 73", rate, streamed);
  }
  return 0;
}
