#pragma once

// The Lomb-Scargle PSD of several frequencies side by side, written once for every instruction
// set the library compiles it for: the target's baseline (lomb_scargle.cpp) and, on x86-64,
// AVX2 and AVX-512 (lomb_scargle_avx2.cpp, lomb_scargle_avx512.cpp), chosen at run time. Not
// installed.
//
// `Isa` is a type local to each of those files: it names the vector of Isa::kLanes doubles
// (Lanes), one of as many 64-bit masks (Mask) and the square root of the former (Sqrt). Every
// function here depends on it, so each file's instantiations are its own, compiled for its own
// instructions, and none can stand in for another's at link time.
//
// Why the bits are those of one frequency at a time in plain code: GCC and Clang vector
// arithmetic is element-wise IEEE arithmetic, rounded to nearest; -ffp-contract=off keeps every
// product rounded before it is added (no fused multiply-add); square roots and quotients are
// correctly rounded on every target; and the choices below are made per lane between values that
// each lane's plain code computes in the same way.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hrv/hrv.h"

#if defined(__GNUC__)
#define KEP_HRV_LANES_INLINE inline __attribute__((always_inline))
#else
#define KEP_HRV_LANES_INLINE inline
#endif

// GCC notes that a vector wider than the target's registers has another calling convention when
// passed or returned; the functions that take one are inlined and local to the file that
// instantiates them (one of the three above), so no caller can disagree.
#if defined(__clang__)
#if __has_warning("-Wpsabi")
#pragma clang diagnostic ignored "-Wpsabi"
#endif
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace kep::hrv::internal {

inline constexpr double kRoundingLevel = 1e-13;  // of Σ sin² ω(t-τ), per point

// Each lane of `yes` where the comparison's lane is true (all ones), else that of `no`. GCC and
// Clang name the comparison's integer type differently, hence its own parameter.
template <typename Isa, typename Comparison>
KEP_HRV_LANES_INLINE typename Isa::Lanes Select(Comparison comparison, typename Isa::Lanes yes,
                                                typename Isa::Lanes no) {
  static_assert(sizeof(Comparison) == sizeof(typename Isa::Mask), "a mask per lane");
  typename Isa::Mask mask, yesBits, noBits;
  std::memcpy(&mask, &comparison, sizeof mask);
  std::memcpy(&yesBits, &yes, sizeof yes);
  std::memcpy(&noBits, &no, sizeof no);
  const typename Isa::Mask bits = (mask & yesBits) | (~mask & noBits);
  typename Isa::Lanes selected;
  std::memcpy(&selected, &bits, sizeof bits);
  return selected;
}

template <typename Isa>
KEP_HRV_LANES_INLINE typename Isa::Lanes Abs(typename Isa::Lanes value) {
  typename Isa::Mask bits;
  std::memcpy(&bits, &value, sizeof value);
  bits &= typename Isa::Mask{} + INT64_MAX;  // all but the sign bit
  typename Isa::Lanes magnitude;
  std::memcpy(&magnitude, &bits, sizeof bits);
  return magnitude;
}

template <typename Isa>
KEP_HRV_LANES_INLINE typename Isa::Lanes Load(const double* values) {
  typename Isa::Lanes lanes;
  std::memcpy(&lanes, values, sizeof lanes);
  return lanes;
}

// The Lomb-Scargle power of Isa::kLanes frequencies from their sums (see lomb_scargle.cpp). ωτ =
// ½ atan2(sin2, cos2) lies in (-π/2, π/2], so its cosine is not negative; its cosine and sine come
// from the half-angle formulas, the square root taken where it is well conditioned: for
// cos 2ωτ >= 0 cos ωτ = √((1 + cos 2ωτ) / 2), else sin ωτ = ±√((1 - cos 2ωτ) / 2), the other
// one as sin 2ωτ / (2 × that root). Both cases share the root √((1 + |cos 2ωτ|) / 2) and the
// quotient: in IEEE arithmetic 1 - c is 1 + (-c), and changing a sign is exact, so taking both
// and choosing per lane gives the bits each case gives alone. Where all 2ωt have the same phase
// (R = 0) τ is 0.
template <typename Isa>
KEP_HRV_LANES_INLINE typename Isa::Lanes Periodogram(typename Isa::Lanes count,
                                                     typename Isa::Lanes yCos,
                                                     typename Isa::Lanes ySin,
                                                     typename Isa::Lanes cos2,
                                                     typename Isa::Lanes sin2) {
  using Lanes = typename Isa::Lanes;
  const Lanes zero{};
  const Lanes one = zero + 1;
  const Lanes resultant = Isa::Sqrt(cos2 * cos2 + sin2 * sin2);
  const auto spread = resultant > zero;
  const Lanes divisor = Select<Isa>(spread, resultant, one);  // no 0 / 0 in an unused lane
  const Lanes cosDouble = cos2 / divisor;
  const Lanes sinDouble = sin2 / divisor;
  const Lanes root = Isa::Sqrt((1 + Abs<Isa>(cosDouble)) / 2);
  const Lanes quotient = sinDouble / (2 * root);
  const Lanes sign = Select<Isa>(sinDouble < zero, -one, one);
  const auto cosineRoot = cosDouble >= zero;
  const Lanes halfCos = Select<Isa>(spread, Select<Isa>(cosineRoot, root, quotient * sign), one);
  const Lanes halfSin = Select<Isa>(spread, Select<Isa>(cosineRoot, quotient, root * sign), zero);

  const Lanes inPhase = halfCos * yCos + halfSin * ySin;
  const Lanes quadrature = halfCos * ySin - halfSin * yCos;
  const Lanes cosSquares = 0.5 * (count + resultant);
  // When every 2ωt has the same phase, all sin ω(t-τ) vanish, and so does the quadrature sum:
  // the term is 0. n - R then holds only rounding noise; with times in whole ms, any series that
  // is not degenerate lies far above kRoundingLevel * n.
  const Lanes sinSquares = 0.5 * (count - resultant);
  const auto sinTermCounts = sinSquares > kRoundingLevel * count;
  const Lanes sinTerm = Select<Isa>(
      sinTermCounts, quadrature * quadrature / Select<Isa>(sinTermCounts, sinSquares, one), zero);
  return 0.5 * (inPhase * inPhase / cosSquares + sinTerm);
}

// LombScarglePsd (hrv.h) Isa::kLanes frequencies at a time.
template <typename Isa>
KEP_HRV_LANES_INLINE void PsdInLanes(double durationS, double count, const PeriodogramSums& sums,
                                     double* psd) {
  using Lanes = typename Isa::Lanes;
  constexpr std::size_t kLanes = Isa::kLanes;
  const double scale = 2 * durationS / count;  // 2 (T / n), rounded as the formula reads
  const Lanes counts = Lanes{} + count;
  double tail[4][kLanes] = {};
  for (std::size_t i = 0; i < sums.size; i += kLanes) {
    const double* at[4] = {sums.yCos + i, sums.ySin + i, sums.cos2 + i, sums.halfSin2 + i};
    const std::size_t lanes = sums.size - i < kLanes ? sums.size - i : kLanes;
    if (lanes < kLanes) {  // the last frequencies, beside lanes that compute nothing used
      for (int quantity = 0; quantity < 4; ++quantity) {
        std::memcpy(tail[quantity], at[quantity], lanes * sizeof(double));
        at[quantity] = tail[quantity];
      }
    }
    const Lanes power = Periodogram<Isa>(counts, Load<Isa>(at[0]), Load<Isa>(at[1]),
                                         Load<Isa>(at[2]), 2 * Load<Isa>(at[3]));
    const Lanes density = scale * power;
    double out[kLanes];
    std::memcpy(out, &density, sizeof out);
    std::memcpy(psd + i, out, lanes * sizeof(double));
  }
}

// The compiled forms of LombScarglePsd, each of the same bits, for the kernels (kernels.h): the
// baseline's (SSE2 or NEON pairs), and the AVX2 and AVX-512 ones, each defined in a file of its own
// compiled for its instructions, where the build has them (KEP_HRV_X86_KERNELS).
void PsdInBaselineLanes(double durationS, double count, const PeriodogramSums& sums, double* psd);
void PsdInAvx2Lanes(double durationS, double count, const PeriodogramSums& sums, double* psd);
void PsdInAvx512Lanes(double durationS, double count, const PeriodogramSums& sums, double* psd);

}  // namespace kep::hrv::internal
