// Lomb-Scargle periodogram on the fixed grid f_k = k * 0.0005 Hz.
//
// P(f) = ½[(Σ y cos ω(t-τ))² / Σ cos² ω(t-τ) + (Σ y sin ω(t-τ))² / Σ sin² ω(t-τ)] with
// tan 2ωτ = Σ sin 2ωt / Σ cos 2ωt needs, per frequency, only Σ y cos ωt, Σ y sin ωt, Σ cos 2ωt and
// Σ sin 2ωt (frequency_sums.cpp): with R = |(Σ cos 2ωt, Σ sin 2ωt)|, Σ cos² ω(t-τ) = (n + R) / 2
// and Σ sin² ω(t-τ) = (n - R) / 2.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

#include "hrv/kernels.h"
#include "hrv/measures_internal.h"
#include "hrv/periodogram_lanes.h"

namespace kep::hrv {
namespace {

// Four frequencies side by side, in two SSE2 or NEON registers (elsewhere the compiler takes the
// lanes one by one): two independent chains of square roots and quotients keep the divider busy
// where one would leave it waiting.
struct Baseline {
  static constexpr std::size_t kLanes = 4;
  using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
  using Mask = std::int64_t __attribute__((vector_size(kLanes * sizeof(std::int64_t))));
  using Pair = double __attribute__((vector_size(2 * sizeof(double))));

  static KEP_HRV_LANES_INLINE Pair SqrtOfPair(Pair value) {
#if defined(__SSE2__)
    return _mm_sqrt_pd(value);
#elif defined(__aarch64__)
    return vsqrtq_f64(value);
#else
    return Pair{std::sqrt(value[0]), std::sqrt(value[1])};
#endif
  }

  static KEP_HRV_LANES_INLINE Lanes Sqrt(Lanes value) {
    Pair pairs[kLanes / 2];
    std::memcpy(pairs, &value, sizeof value);
    for (Pair& pair : pairs) {
      pair = SqrtOfPair(pair);
    }
    Lanes root;
    std::memcpy(&root, pairs, sizeof root);
    return root;
  }
};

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

namespace internal {

void PsdInBaselineLanes(double durationS, double count, const PeriodogramSums& sums, double* psd) {
  PsdInLanes<Baseline>(durationS, count, sums, psd);
}

}  // namespace internal

void LombScarglePsd(double durationS, double count, const PeriodogramSums& sums, double* psd) {
  internal::SelectedKernel().psd(durationS, count, sums, psd);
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
  return internal::LombScargleInLanes(series, options, internal::kSelectedLanes);
}

}  // namespace kep::hrv
