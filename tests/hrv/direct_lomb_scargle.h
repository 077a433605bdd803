#pragma once

// Test-only reference: the Lomb-Scargle PSD summed term by term in long double, straight from
// its definition. Each term's sine and cosine come from its exact phase (whole ms times make
// ω_k t an exact fraction of a turn) through long-double tables, since calling sinl for each of
// n * 1000 terms would take minutes; nothing is carried from one frequency to the next. τ is
// found first, then the four sums over ω(t - τ) are formed as written.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kep_hrv_test {

using Real = long double;

constexpr std::uint64_t kTurnMs = 2'000'000;  // one turn of ω_1 t: 1 / 0.0005 Hz in ms
constexpr std::uint64_t kCoarse = 2000;
constexpr std::uint64_t kFine = kTurnMs / kCoarse;
const Real kPiL = 3.141592653589793238462643383279502884L;

struct UnitPhasor {
  Real cos, sin;
};

class DirectPhasors {
 public:
  DirectPhasors() : m_coarse(kCoarse), m_fine(kFine) {
    for (std::uint64_t a = 0; a < kCoarse; ++a) {
      m_coarse[a] = {cosl(2 * kPiL * a / kCoarse), sinl(2 * kPiL * a / kCoarse)};
    }
    for (std::uint64_t b = 0; b < kFine; ++b) {
      m_fine[b] = {cosl(2 * kPiL * b / kTurnMs), sinl(2 * kPiL * b / kTurnMs)};
    }
  }

  // e^{2πi turns / kTurnMs}.
  UnitPhasor At(std::uint64_t turns) const {
    const UnitPhasor& a = m_coarse[turns % kTurnMs / kFine];
    const UnitPhasor& b = m_fine[turns % kFine];
    return {a.cos * b.cos - a.sin * b.sin, a.sin * b.cos + a.cos * b.sin};
  }

 private:
  std::vector<UnitPhasor> m_coarse, m_fine;
};

// Where long double is emulated in software (binary128 on arm64, under qemu in CI) the direct sum
// costs about a thousand times more; there only series up to this many intervals are compared.
constexpr std::size_t kSoftwareLongDoubleLimit = 1000;
constexpr bool kHardwareLongDouble = LDBL_MANT_DIG <= 64;

inline bool DirectSumAffordable(std::size_t count) {
  return kHardwareLongDouble || count <= kSoftwareLongDoubleLimit;
}

inline const DirectPhasors& Phasors() {
  static const DirectPhasors phasors;
  return phasors;
}

struct DirectSpectrum {
  Real durationS = 0;
  std::vector<Real> psd;  // k = 1..1000
};

// PSD(f_k) = 2 (T / n) P(f_k) for k = 1..1000, in ms²/Hz.
inline DirectSpectrum DirectLombScargle(const std::vector<std::uint32_t>& intervalsMs,
                                        const std::vector<std::uint64_t>& endMs) {
  const std::size_t n = intervalsMs.size();
  Real mean = 0;
  for (const std::uint32_t x : intervalsMs) {
    mean += x;
  }
  mean /= n;
  DirectSpectrum spectrum;
  spectrum.durationS = (Real(endMs.back()) - Real(endMs.front()) + intervalsMs.front()) / 1000;
  std::vector<UnitPhasor> phasor(n);
  for (std::uint64_t k = 1; k <= 1000; ++k) {
    Real sin2 = 0, cos2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t turns = k * (endMs[i] % kTurnMs);
      phasor[i] = Phasors().At(turns);
      const UnitPhasor doubled = Phasors().At(2 * turns);
      sin2 += doubled.sin;
      cos2 += doubled.cos;
    }
    const Real omegaTau = atan2l(sin2, cos2) / 2;
    const Real cosTau = cosl(omegaTau), sinTau = sinl(omegaTau);
    Real yCos = 0, ySin = 0, cosSquares = 0, sinSquares = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Real y = intervalsMs[i] - mean;
      const Real c = phasor[i].cos * cosTau + phasor[i].sin * sinTau;  // cos ω(t - τ)
      const Real s = phasor[i].sin * cosTau - phasor[i].cos * sinTau;  // sin ω(t - τ)
      yCos += y * c;
      ySin += y * s;
      cosSquares += c * c;
      sinSquares += s * s;
    }
    // Where all sin ω(t - τ) are zero but for rounding, the quadrature term is 0 (as in the
    // library, which knows only the double's rounding level).
    const Real sinTerm = sinSquares > 1e-13L * n ? ySin * ySin / sinSquares : 0;
    const Real p = (yCos * yCos / cosSquares + sinTerm) / 2;
    spectrum.psd.push_back(2 * spectrum.durationS / n * p);
  }
  return spectrum;
}

}  // namespace kep_hrv_test
