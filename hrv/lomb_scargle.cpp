// Lomb-Scargle periodogram on the fixed grid f_k = k * 0.0005 Hz.
//
// P(f) = ½[(Σ y cos ω(t-τ))² / Σ cos² ω(t-τ) + (Σ y sin ω(t-τ))² / Σ sin² ω(t-τ)] with
// tan 2ωτ = Σ sin 2ωt / Σ cos 2ωt needs, per frequency, only Σ y cos ωt, Σ y sin ωt, Σ cos 2ωt and
// Σ sin 2ωt (frequency_sums.cpp): with R = |(Σ cos 2ωt, Σ sin 2ωt)|, Σ cos² ω(t-τ) = (n + R) / 2
// and Σ sin² ω(t-τ) = (n - R) / 2.

#include <cmath>
#include <cstddef>

#include "hrv/measures_internal.h"

namespace kep::hrv {
namespace {

constexpr double kMinimumDurationS = 120;
constexpr std::size_t kMinimumCount = 3;
constexpr double kRoundingLevel = 1e-13;  // of Σ sin² ω(t-τ), per point

struct HalfAngle {
  double cos = 1;
  double sin = 0;
};

// cos and sin of ωτ = ½ atan2(sin2, cos2) (in (-π/2, π/2], so its cosine is not negative) from
// the half-angle formulas, taking the square root where it is well conditioned.
HalfAngle HalfAngleOf(double cos2, double sin2, double resultant) {
  HalfAngle half;
  if (resultant > 0) {
    const double cosDouble = cos2 / resultant;
    const double sinDouble = sin2 / resultant;
    if (cosDouble >= 0) {
      half.cos = std::sqrt((1 + cosDouble) / 2);
      half.sin = sinDouble / (2 * half.cos);
    } else {
      half.sin = std::sqrt((1 - cosDouble) / 2) * (sinDouble < 0 ? -1 : 1);
      half.cos = sinDouble / (2 * half.sin);
    }
  }
  return half;
}

double Periodogram(double count, double yCos, double ySin, double cos2, double sin2) {
  const double resultant = std::sqrt(cos2 * cos2 + sin2 * sin2);
  const HalfAngle tau = HalfAngleOf(cos2, sin2, resultant);
  const double inPhase = tau.cos * yCos + tau.sin * ySin;
  const double quadrature = tau.cos * ySin - tau.sin * yCos;
  const double cosSquares = 0.5 * (count + resultant);
  // When every 2ωt has the same phase, all sin ω(t-τ) vanish, and so does the quadrature sum:
  // the term is 0. n - R then holds only rounding noise; with times in whole ms, any series that
  // is not degenerate lies far above kRoundingLevel * n.
  const double sinSquares = 0.5 * (count - resultant);
  const double sinTerm =
      sinSquares > kRoundingLevel * count ? quadrature * quadrature / sinSquares : 0;
  return 0.5 * (inPhase * inPhase / cosSquares + sinTerm);
}

double DurationS(const IntervalSeries& series) {
  const double firstEnd = static_cast<double>(series.FirstEndMs());
  const double lastEnd = static_cast<double>(series.LastEndMs());
  return (lastEnd - firstEnd + series.IntervalsMs().front()) / 1000;
}

}  // namespace

namespace internal {

std::optional<Spectrum> LombScargleInLanes(const IntervalSeries& series,
                                           const SpectrumOptions& options, std::size_t lanes) {
  if (series.Size() < kMinimumCount || !(DurationS(series) >= kMinimumDurationS)) {
    return std::nullopt;
  }
  FrequencySums sums;
  SumFrequencies(series, MeanInterval(series.IntervalsMs()), options.threads, lanes, sums);
  Spectrum spectrum;
  spectrum.durationS = DurationS(series);
  const double count = static_cast<double>(series.Size());
  const double scale = 2 * spectrum.durationS / count;  // P to ms²/Hz, one-sided
  spectrum.frequencyHz.resize(kGridSize);
  spectrum.psdMs2PerHz.resize(kGridSize);
  for (std::size_t k = 0; k < kGridSize; ++k) {
    spectrum.frequencyHz[k] = static_cast<double>(k + 1) / 2000;  // the nearest double to k*0.0005
    spectrum.psdMs2PerHz[k] =
        scale * Periodogram(count, sums.yCos[k], sums.ySin[k], sums.cos2[k], 2 * sums.halfSin2[k]);
  }
  return spectrum;
}

}  // namespace internal

std::optional<Spectrum> LombScargle(const IntervalSeries& series, const SpectrumOptions& options) {
  return internal::LombScargleInLanes(series, options, internal::kWidestLanes);
}

}  // namespace kep::hrv
