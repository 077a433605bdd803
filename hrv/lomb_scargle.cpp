// Lomb-Scargle periodogram on the fixed grid f_k = k * 0.0005 Hz.
//
// P(f) = ½[(Σ y cos ω(t-τ))² / Σ cos² ω(t-τ) + (Σ y sin ω(t-τ))² / Σ sin² ω(t-τ)] with
// tan 2ωτ = Σ sin 2ωt / Σ cos 2ωt needs, per frequency, only Σ y cos ωt, Σ y sin ωt, Σ cos 2ωt and
// Σ sin 2ωt (frequency_sums.cpp): with R = |(Σ cos 2ωt, Σ sin 2ωt)|, Σ cos² ω(t-τ) = (n + R) / 2
// and Σ sin² ω(t-τ) = (n - R) / 2.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

#include "hrv/measures_internal.h"

namespace kep::hrv {
namespace {

constexpr double kRoundingLevel = 1e-13;  // of Σ sin² ω(t-τ), per point

// Two frequencies side by side, in one SSE2 or NEON register (elsewhere the compiler takes the
// lanes one by one). GCC and Clang vector arithmetic is element-wise IEEE arithmetic, rounded to
// nearest, and -ffp-contract=off keeps every product rounded before it is added, so a lane
// computes exactly what plain code does; square roots and quotients are correctly rounded on
// every target.
constexpr std::size_t kPsdLanes = 2;
using Lanes = double __attribute__((vector_size(kPsdLanes * sizeof(double))));
using LaneMask = std::int64_t __attribute__((vector_size(kPsdLanes * sizeof(std::int64_t))));

// Each lane of `yes` where the comparison's lane is true (all ones), else that of `no`. GCC and
// Clang name the comparison's integer type differently, hence the template.
template <typename Comparison>
Lanes Select(Comparison comparison, Lanes yes, Lanes no) {
  static_assert(sizeof(Comparison) == sizeof(LaneMask), "a lane mask per lane");
  LaneMask mask, yesBits, noBits;
  std::memcpy(&mask, &comparison, sizeof mask);
  std::memcpy(&yesBits, &yes, sizeof yes);
  std::memcpy(&noBits, &no, sizeof no);
  const LaneMask bits = (mask & yesBits) | (~mask & noBits);
  Lanes selected;
  std::memcpy(&selected, &bits, sizeof bits);
  return selected;
}

Lanes Sqrt(Lanes value) {
#if defined(__SSE2__)
  return _mm_sqrt_pd(value);
#elif defined(__aarch64__)
  return vsqrtq_f64(value);
#else
  Lanes root;
  for (std::size_t lane = 0; lane < kPsdLanes; ++lane) {
    root[lane] = std::sqrt(value[lane]);
  }
  return root;
#endif
}

Lanes Abs(Lanes value) {
  LaneMask bits;
  std::memcpy(&bits, &value, sizeof value);
  bits &= LaneMask{} + std::numeric_limits<std::int64_t>::max();  // all but the sign bit
  Lanes magnitude;
  std::memcpy(&magnitude, &bits, sizeof bits);
  return magnitude;
}

Lanes Load(const double* values) {
  Lanes lanes;
  std::memcpy(&lanes, values, sizeof lanes);
  return lanes;
}

// The Lomb-Scargle power of kPsdLanes frequencies from their sums (see the top of the file). ωτ
// = ½ atan2(sin2, cos2) lies in (-π/2, π/2], so its cosine is not negative; its cosine and sine
// come from the half-angle formulas, the square root taken where it is well conditioned: for
// cos 2ωτ >= 0 cos ωτ = √((1 + cos 2ωτ) / 2), else sin ωτ = ±√((1 - cos 2ωτ) / 2), the other
// one as sin 2ωτ / (2 × that root). Both cases share the root √((1 + |cos 2ωτ|) / 2) and the
// quotient: in IEEE arithmetic 1 - c is 1 + (-c), and changing a sign is exact, so taking both
// and choosing per lane gives the bits each case gives alone. Where all 2ωt have the same phase
// (R = 0) τ is 0.
Lanes Periodogram(Lanes count, Lanes yCos, Lanes ySin, Lanes cos2, Lanes sin2) {
  const Lanes zero{};
  const Lanes one = zero + 1;
  const Lanes resultant = Sqrt(cos2 * cos2 + sin2 * sin2);
  const auto spread = resultant > zero;
  const Lanes divisor = Select(spread, resultant, one);  // no 0 / 0 in an unused lane
  const Lanes cosDouble = cos2 / divisor;
  const Lanes sinDouble = sin2 / divisor;
  const Lanes root = Sqrt((1 + Abs(cosDouble)) / 2);
  const Lanes quotient = sinDouble / (2 * root);
  const Lanes sign = Select(sinDouble < zero, -one, one);
  const auto cosineRoot = cosDouble >= zero;
  const Lanes halfCos = Select(spread, Select(cosineRoot, root, quotient * sign), one);
  const Lanes halfSin = Select(spread, Select(cosineRoot, quotient, root * sign), zero);

  const Lanes inPhase = halfCos * yCos + halfSin * ySin;
  const Lanes quadrature = halfCos * ySin - halfSin * yCos;
  const Lanes cosSquares = 0.5 * (count + resultant);
  // When every 2ωt has the same phase, all sin ω(t-τ) vanish, and so does the quadrature sum:
  // the term is 0. n - R then holds only rounding noise; with times in whole ms, any series that
  // is not degenerate lies far above kRoundingLevel * n.
  const Lanes sinSquares = 0.5 * (count - resultant);
  const auto sinTermCounts = sinSquares > kRoundingLevel * count;
  const Lanes sinTerm =
      Select(sinTermCounts, quadrature * quadrature / Select(sinTermCounts, sinSquares, one), zero);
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

void LombScarglePsd(double durationS, double count, const PeriodogramSums& sums, double* psd) {
  const double scale = 2 * durationS / count;  // 2 (T / n), rounded as the formula reads
  const Lanes counts = Lanes{} + count;
  alignas(Lanes) double tail[4][kPsdLanes] = {};
  for (std::size_t i = 0; i < sums.size; i += kPsdLanes) {
    const double* at[4] = {sums.yCos + i, sums.ySin + i, sums.cos2 + i, sums.halfSin2 + i};
    const std::size_t lanes = std::min(kPsdLanes, sums.size - i);
    if (lanes < kPsdLanes) {  // the last frequencies, beside lanes that compute nothing used
      for (int quantity = 0; quantity < 4; ++quantity) {
        std::copy(at[quantity], at[quantity] + lanes, tail[quantity]);
        at[quantity] = tail[quantity];
      }
    }
    const Lanes power = Periodogram(counts, Load(at[0]), Load(at[1]), Load(at[2]), 2 * Load(at[3]));
    const Lanes density = scale * power;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      psd[i + lane] = density[lane];
    }
  }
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
  }
  LombScarglePsd(
      spectrum.durationS, count,
      {sums.yCos.data(), sums.ySin.data(), sums.cos2.data(), sums.halfSin2.data(), kGridSize},
      spectrum.psdMs2PerHz.data());
  return spectrum;
}

}  // namespace internal

std::optional<Spectrum> LombScargle(const IntervalSeries& series, const SpectrumOptions& options) {
  return internal::LombScargleInLanes(series, options, internal::kWidestLanes);
}

}  // namespace kep::hrv
