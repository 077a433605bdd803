#pragma once

// ECG-like signals with known R-peak times, made with + - * / only (no libm), so that a signal is
// the same bits wherever it is made.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kep::beats::testing {

struct SyntheticEcg {
  double rateHz = 360;
  double seconds = 60;
  double meanIntervalS = 0.8;
  double intervalSpreadS = 0.1;  // each interval uniform in mean ± spread
  double rAmplitudeMv = 1.0;     // negative for an inverted lead
  double noiseMv = 0;            // uniform noise of this half-width
  double wanderMv = 0;           // baseline wander of this amplitude, period about 7 s
  std::uint64_t seed = 1;
};

struct SyntheticSignal {
  std::vector<double> samples;
  std::vector<double> peakTimesS;  // the R peaks' times
};

// A uniform number in [0, 1) from a 64-bit linear congruential generator.
class Uniform {
 public:
  explicit Uniform(std::uint64_t seed) : m_state(seed * 2 + 1) {}
  double Next() {
    m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(m_state >> 11) * (1.0 / 9007199254740992.0);
  }

 private:
  std::uint64_t m_state;
};

// A smooth bump of height 1 at 0 and half-width w: (1 - (t/w)²)³ inside, 0 outside.
inline double Bump(double t, double w) {
  const double u = t / w;
  if (u <= -1 || u >= 1) {
    return 0;
  }
  const double v = 1 - u * u;
  return v * v * v;
}

// A wave of period p in [-1, 1] built from parabolic arcs (close to a sine).
inline double Wave(double t, double p) {
  double phase = t / p;
  phase -= static_cast<double>(static_cast<std::int64_t>(phase));
  if (phase < 0) {
    phase += 1;
  }
  const double u = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;  // triangle in [-1, 1]
  return u * (2 - (u < 0 ? -u : u));
}

// One heartbeat around an R peak at time 0: P, Q, R, S and T waves (amplitudes relative to R).
inline double Heartbeat(double t) {
  return 0.12 * Bump(t + 0.17, 0.05) - 0.12 * Bump(t + 0.025, 0.012) + Bump(t, 0.022) -
         0.25 * Bump(t - 0.03, 0.015) + 0.3 * Bump(t - 0.28, 0.09);
}

inline SyntheticSignal MakeEcg(const SyntheticEcg& ecg) {
  SyntheticSignal signal;
  Uniform random(ecg.seed);
  for (double t = 0.5 + 0.3 * random.Next(); t < ecg.seconds - 0.5;
       t += ecg.meanIntervalS + ecg.intervalSpreadS * (2 * random.Next() - 1)) {
    signal.peakTimesS.push_back(t);
  }
  const auto count = static_cast<std::size_t>(ecg.seconds * ecg.rateHz);
  signal.samples.resize(count);
  std::size_t next = 0;  // the first beat that may still reach the sample
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / ecg.rateHz;
    while (next < signal.peakTimesS.size() && signal.peakTimesS[next] < t - 0.5) {
      ++next;
    }
    double v = 0;
    for (std::size_t k = next; k < signal.peakTimesS.size() && signal.peakTimesS[k] < t + 0.5;
         ++k) {
      v += Heartbeat(t - signal.peakTimesS[k]);
    }
    v *= ecg.rAmplitudeMv;
    v += ecg.wanderMv * Wave(t, 7.3) + ecg.noiseMv * (2 * random.Next() - 1);
    signal.samples[i] = v;
  }
  return signal;
}

}  // namespace kep::beats::testing
