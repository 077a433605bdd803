#pragma once

// Synthetic series for the spectrum tests.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "hrv/hrv.h"

namespace kep_hrv_test {

constexpr double kTwoPi = 6.283185307179586476925286766559;

struct Sinusoid {
  double frequencyHz;
  double amplitudeMs;
  double phase;
};

// Intervals of meanMs modulated by the sum of the sinusoids, each evaluated at the beat that
// starts the interval; beats until the series covers durationS. Rounded to whole ms.
inline kep::hrv::IntervalSeries Modulated(double meanMs, const std::vector<Sinusoid>& sinusoids,
                                          double durationS) {
  kep::hrv::IntervalSeries series;
  std::uint64_t endMs = 0;
  while (endMs < durationS * 1000) {
    double value = meanMs;
    for (const Sinusoid& s : sinusoids) {
      value += s.amplitudeMs * std::sin(kTwoPi * s.frequencyHz * endMs / 1000 + s.phase);
    }
    const auto interval = static_cast<std::uint32_t>(std::lround(value));
    endMs += interval;
    series.Append(interval, endMs);
  }
  return series;
}

// A random walk of intervals with ectopic-like jumps and stretches of rejected values (time
// without an interval), starting at an arbitrary time of day. Deterministic for a seed.
inline kep::hrv::IntervalSeries RandomSeries(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  auto below = [&random](std::uint64_t bound) { return random() % bound; };
  kep::hrv::IntervalSeries series;
  std::uint64_t endMs = below(86'400'000);
  double level = 600 + below(500);
  for (std::size_t i = 0; i < count; ++i) {
    level = std::fmin(1500, std::fmax(400, level + static_cast<double>(below(41)) - 20));
    std::uint32_t interval = static_cast<std::uint32_t>(level) + below(30);
    if (below(50) == 0) {
      interval = 350 + below(1201);  // a premature or missed beat
    }
    if (below(200) == 0) {
      endMs += 2000 + below(20'000);  // rejected values took time
    }
    if (count < 200 && i + 1 == count) {
      endMs += 120'000 + below(200'000);  // a short series still covers the 120 s a spectrum needs
    }
    endMs += interval;
    series.Append(interval, endMs);
  }
  return series;
}

}  // namespace kep_hrv_test
