// Lomb-Scargle periodogram on the fixed grid f_k = k * 0.0005 Hz.
//
// P(f) = ½[(Σ y cos ω(t-τ))² / Σ cos² ω(t-τ) + (Σ y sin ω(t-τ))² / Σ sin² ω(t-τ)] with
// tan 2ωτ = Σ sin 2ωt / Σ cos 2ωt needs, per frequency, only Σ y cos ωt, Σ y sin ωt, Σ cos 2ωt and
// Σ sin 2ωt (frequency_sums.cpp): with R = |(Σ cos 2ωt, Σ sin 2ωt)|, Σ cos² ω(t-τ) = (n + R) / 2
// and Σ sin² ω(t-τ) = (n - R) / 2.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "hrv/measures_internal.h"

namespace kep::hrv {
namespace {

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
  return SpectrumDurationS(series.IntervalsMs().front(), series.FirstEndMs(), series.LastEndMs());
}

}  // namespace

double SpectrumDurationS(std::uint32_t firstIntervalMs, std::uint64_t firstEndMs,
                         std::uint64_t lastEndMs) {
  const double firstEnd = static_cast<double>(firstEndMs);
  const double lastEnd = static_cast<double>(lastEndMs);
  return (lastEnd - firstEnd + firstIntervalMs) / 1000;
}

double LombScarglePower(double count, double yCos, double ySin, double cos2, double sin2) {
  return Periodogram(count, yCos, ySin, cos2, sin2);
}

namespace internal {

std::optional<Spectrum> LombScargleInLanes(const IntervalSeries& series,
                                           const SpectrumOptions& options, std::size_t lanes) {
  if (series.Size() < kMinimumIntervals || !(DurationS(series) >= kMinimumSpectrumDurationS)) {
    return std::nullopt;
  }
  FrequencySums sums;
  SumFrequencies(series, MeanInterval(series.IntervalsMs()), options.threads, lanes, sums);
  Spectrum spectrum;
  spectrum.durationS = DurationS(series);
  const double count = static_cast<double>(series.Size());
  spectrum.frequencyHz.resize(kGridSize);
  spectrum.psdMs2PerHz.resize(kGridSize);
  for (std::size_t k = 0; k < kGridSize; ++k) {
    spectrum.frequencyHz[k] = GridFrequencyHz(k + 1);
    spectrum.psdMs2PerHz[k] = PsdOfPower(
        spectrum.durationS, count,
        Periodogram(count, sums.yCos[k], sums.ySin[k], sums.cos2[k], 2 * sums.halfSin2[k]));
  }
  return spectrum;
}

}  // namespace internal

std::optional<Spectrum> LombScargle(const IntervalSeries& series, const SpectrumOptions& options) {
  return internal::LombScargleInLanes(series, options, internal::kWidestLanes);
}

}  // namespace kep::hrv
