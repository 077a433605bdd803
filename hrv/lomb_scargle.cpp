// Lomb-Scargle periodogram on the fixed grid f_k = k * 0.0005 Hz.
//
// P(f) = ½[(Σ y cos ω(t-τ))² / Σ cos² ω(t-τ) + (Σ y sin ω(t-τ))² / Σ sin² ω(t-τ)] with
// tan 2ωτ = Σ sin 2ωt / Σ cos 2ωt needs, per frequency, only Σ y cos ωt, Σ y sin ωt, Σ cos 2ωt and
// Σ sin 2ωt: with R = |(Σ cos 2ωt, Σ sin 2ωt)|, Σ cos² ω(t-τ) = (n + R) / 2 and
// Σ sin² ω(t-τ) = (n - R) / 2. The unit phasors e^{iω_k t} of one point for k = 1, 2, ... are
// successive rotations by e^{iω_1 t}; rotating instead of calling sin and cos for every term is
// what makes a long recording affordable. Every kAnchorEvery steps the phasor is set anew from
// the exact phase, so rounding cannot drift. The phase is exact because times are whole ms: ω_k t
// is k * t_ms turns of 2,000,000 ms, reduced in integers.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "hrv/measures_internal.h"

namespace kep::hrv {
namespace {

constexpr std::uint64_t kTurnMs = 2'000'000;  // 1 / 0.0005 Hz
constexpr std::uint64_t kCoarseSteps = 1000;  // phase table: kTurnMs = kCoarseSteps * kFineSteps
constexpr std::uint64_t kFineSteps = kTurnMs / kCoarseSteps;
constexpr std::size_t kAnchorEvery = 32;  // rotations between exact phasors
constexpr std::size_t kBlockSize = 256;   // points whose phasors stay in the L1 cache together
constexpr std::size_t kLanes = 4;         // partial sums per frequency: two pairs
constexpr double kRoundingLevel = 1e-13;  // of Σ sin² ω(t-τ), per point

// e^{2πi r / kTurnMs} for any whole r in [0, kTurnMs), as the product of a coarse and a fine
// phasor from tables: as accurate as sin and cos, at the cost of one complex product.
class PhasorTable {
 public:
  PhasorTable() {
    for (std::uint64_t a = 0; a < kCoarseSteps; ++a) {
      internal::UnitPhasor(a, kCoarseSteps, m_coarseCos[a], m_coarseSin[a]);
    }
    for (std::uint64_t b = 0; b < kFineSteps; ++b) {
      internal::UnitPhasor(b, kTurnMs, m_fineCos[b], m_fineSin[b]);
    }
  }

  void Phasor(std::uint64_t turnFraction, double& cosine, double& sine) const {
    const std::uint64_t a = turnFraction / kFineSteps;
    const std::uint64_t b = turnFraction % kFineSteps;
    cosine = m_coarseCos[a] * m_fineCos[b] - m_coarseSin[a] * m_fineSin[b];
    sine = m_coarseSin[a] * m_fineCos[b] + m_coarseCos[a] * m_fineSin[b];
  }

 private:
  std::array<double, kCoarseSteps> m_coarseCos{}, m_coarseSin{};
  std::array<double, kFineSteps> m_fineCos{}, m_fineSin{};
};

const PhasorTable& Phasors() {
  static const PhasorTable table;
  return table;
}

// Two points side by side, in one SSE2 or NEON register. GCC and Clang vector arithmetic is
// element-wise IEEE arithmetic, so the sums come out the same on every target.
constexpr std::size_t kPairWidth = 2;
using Pair = double __attribute__((vector_size(kPairWidth * sizeof(double))));
constexpr std::size_t kPairs = kBlockSize / kPairWidth;

// Per grid frequency: Σ y cos ωt, Σ y sin ωt, Σ cos 2ωt and Σ sin 2ωt / 2.
struct FrequencySums {
  std::array<double, kGridSize> yCos{}, ySin{}, cos2{}, halfSin2{};
};

// A block of points in groups of kLanes: centred values, current phasors and the rotation by
// ω_1 t of each. Places past the last point have value and phasors 0, so they add nothing.
struct Block {
  std::size_t count = 0;
  std::array<Pair, kPairs> y{}, cos{}, sin{}, stepCos{}, stepSin{};
  std::array<std::uint64_t, kBlockSize> phase{};  // t_ms mod kTurnMs: ω_1 t in turns
};

// Appends a point to a block that has room for it.
void AddPoint(Block& block, double y, std::uint64_t endMs) {
  const std::size_t i = block.count++;
  const std::size_t pair = i / kPairWidth;
  const std::size_t lane = i % kPairWidth;
  block.y[pair][lane] = y;
  block.phase[i] = endMs % kTurnMs;
  double cosine = 0;
  double sine = 0;
  Phasors().Phasor(block.phase[i], cosine, sine);
  block.stepCos[pair][lane] = cosine;
  block.stepSin[pair][lane] = sine;
}

// Sets the phasors to e^{iω_k t} exactly.
void Anchor(Block& block, std::uint64_t k) {
  for (std::size_t i = 0; i < block.count; ++i) {
    double cosine = 0;
    double sine = 0;
    Phasors().Phasor(k * block.phase[i] % kTurnMs, cosine, sine);
    block.cos[i / kPairWidth][i % kPairWidth] = cosine;
    block.sin[i / kPairWidth][i % kPairWidth] = sine;
  }
}

// Partial sums of one quantity: the even and the odd pair of each group.
struct PairSums {
  Pair even{}, odd{};
};

inline double Total(const PairSums& sums) {
  return (sums.even[0] + sums.even[1]) + (sums.odd[0] + sums.odd[1]);
}

struct Terms {
  PairSums yCos, ySin, cos2, halfSin2;
};

// Adds the terms of one pair of points at the current frequency and rotates their phasors on to
// the next one.
inline void Step(Block& block, std::size_t p, Pair& yCos, Pair& ySin, Pair& cos2, Pair& halfSin2) {
  const Pair c = block.cos[p];
  const Pair s = block.sin[p];
  yCos += block.y[p] * c;
  ySin += block.y[p] * s;
  cos2 += c * c - s * s;
  halfSin2 += c * s;
  block.cos[p] = c * block.stepCos[p] - s * block.stepSin[p];
  block.sin[p] = s * block.stepCos[p] + c * block.stepSin[p];
}

// Adds the block's terms to the sums of every grid frequency.
void AddBlock(Block& block, FrequencySums& sums) {
  for (std::size_t k = 0; k < kGridSize; ++k) {
    if (k % kAnchorEvery == 0) {
      Anchor(block, k + 1);
    }
    Terms t;
    const std::size_t pairs = (block.count + kLanes - 1) / kLanes * 2;  // whole groups
    for (std::size_t p = 0; p < pairs; p += 2) {
      Step(block, p, t.yCos.even, t.ySin.even, t.cos2.even, t.halfSin2.even);
      Step(block, p + 1, t.yCos.odd, t.ySin.odd, t.cos2.odd, t.halfSin2.odd);
    }
    sums.yCos[k] += Total(t.yCos);
    sums.ySin[k] += Total(t.ySin);
    sums.cos2[k] += Total(t.cos2);
    sums.halfSin2[k] += Total(t.halfSin2);
  }
}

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

std::optional<Spectrum> LombScargle(const IntervalSeries& series) {
  if (series.Size() < kMinimumIntervals || !(DurationS(series) >= kMinimumSpectrumDurationS)) {
    return std::nullopt;
  }
  const double mean = internal::MeanInterval(series.IntervalsMs());
  FrequencySums sums;
  Block block;
  series.ForEach([&](std::uint32_t intervalMs, std::uint64_t endMs) {
    AddPoint(block, intervalMs - mean, endMs);
    if (block.count == kBlockSize) {
      AddBlock(block, sums);
      block = Block{};
    }
  });
  if (block.count > 0) {
    AddBlock(block, sums);
  }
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

}  // namespace kep::hrv
