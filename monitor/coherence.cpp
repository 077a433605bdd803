/*
 * Finds the strongest grid point in the search band, sums the power around it, and squares its
 * ratio to the rest of the total band. The input must hold the PSD up to the last grid point of
 * the total band.
 */
#include "monitor/coherence.h"

#include <cmath>
#include <cstddef>

#include "hrv/hrv.h"

namespace kep::monitor {
namespace {

// [0.04, 0.26] Hz, both edges included: k = 80..520.
constexpr hrv::GridBand kPeakSearch = hrv::GridBandOf(hrv::FrequencyBand{"peak search", 400, 2601});
static_assert(kPeakSearch.firstK == 80 && kPeakSearch.lastK == 520, "the peak search's grid");
constexpr std::size_t kPeakHalfWidth = 30;  // ±0.015 Hz in grid steps
// [0.0033, 0.4) Hz: the three bands together.
constexpr hrv::GridBand kTotal = {hrv::kVlfGrid.firstK, hrv::kHfGrid.lastK};

double BandPower(const std::vector<double>& psd, std::size_t firstK, std::size_t lastK) {
  double power = 0;
  for (std::size_t k = firstK; k <= lastK; ++k) {
    power += psd[k - 1] * hrv::kGridStepHz;
  }
  return power;
}

std::size_t PeakK(const std::vector<double>& psd) {
  std::size_t peak = kPeakSearch.firstK;
  for (std::size_t k = kPeakSearch.firstK + 1; k <= kPeakSearch.lastK; ++k) {
    if (psd[k - 1] > psd[peak - 1]) {
      peak = k;
    }
  }
  return peak;
}

}  // namespace

std::optional<double> Coherence(const std::vector<double>& psd) {
  const std::size_t peakK = PeakK(psd);
  // No clipping is needed: the peak lies in k = 80..520, so the sum runs within 50..550.
  const double peak = BandPower(psd, peakK - kPeakHalfWidth, peakK + kPeakHalfWidth);
  const double total = BandPower(psd, kTotal.firstK, kTotal.lastK);
  // Negated so that a NaN also gives no value; an all-zero spectrum ends here, before the
  // division.
  if (!(total > peak)) {
    return std::nullopt;
  }
  const double ratio = peak / (total - peak);
  const double coherence = ratio * ratio;
  // A tiny remainder can overflow the square to infinity.
  return std::isfinite(coherence) ? std::optional<double>(coherence) : std::nullopt;
}

}  // namespace kep::monitor
