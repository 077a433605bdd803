// The spectrum's PSD from its sums with AVX-512 (this file alone is compiled for it), for
// processors that have it: eight frequencies at a time in a 512-bit register. The same bits as the
// baseline's lanes (periodogram_lanes.h says why).

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hrv/periodogram_lanes.h"

namespace kep::hrv::internal {
namespace {

struct Avx512 {
  static constexpr std::size_t kLanes = 8;
  using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
  using Mask = std::int64_t __attribute__((vector_size(kLanes * sizeof(std::int64_t))));

  static KEP_HRV_LANES_INLINE Lanes Sqrt(Lanes value) {
    // Every lane kept; the unmasked form leaves GCC 12 seeing an undefined source.
    return _mm512_maskz_sqrt_pd(0xFF, value);
  }
};

}  // namespace

void PsdInAvx512Lanes(double durationS, double count, const PeriodogramSums& sums, double* psd) {
  PsdInLanes<Avx512>(durationS, count, sums, psd);
}

}  // namespace kep::hrv::internal
