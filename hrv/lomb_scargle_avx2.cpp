// The spectrum's PSD from its sums with AVX2 (this file alone is compiled for it), for processors
// that have it: four frequencies at a time in a 256-bit register. The same bits as the baseline's
// lanes (periodogram_lanes.h says why).

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hrv/periodogram_lanes.h"

namespace kep::hrv::internal {
namespace {

struct Avx2 {
  static constexpr std::size_t kLanes = 4;
  using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
  using Mask = std::int64_t __attribute__((vector_size(kLanes * sizeof(std::int64_t))));

  static KEP_HRV_LANES_INLINE Lanes Sqrt(Lanes value) { return _mm256_sqrt_pd(value); }
};

}  // namespace

void PsdInAvx2Lanes(double durationS, double count, const PeriodogramSums& sums, double* psd) {
  PsdInLanes<Avx2>(durationS, count, sums, psd);
}

}  // namespace kep::hrv::internal
