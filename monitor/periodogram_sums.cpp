#include "monitor/periodogram_sums.h"

#include <algorithm>
#include <cstring>

namespace kep::monitor {
namespace {

constexpr std::uint64_t kTurnMs = hrv::kGridTurnMs;
constexpr std::size_t kTableEvery = 32;  // frequencies: one phasor from the table, then rotations

// Fixed points of the sums: |cos|, |sin| <= 1 and |x cos|, |x sin| <= 1550 < 2^11, so each term
// in units of its fixed point is below 2^51 in magnitude, where the rounding below is exact.
constexpr double kUnitScale = 0x1p50;
constexpr double kWeightedScale = 0x1p40;
constexpr double kUnitOfUnit = 0x1p-50;
constexpr double kUnitOfWeighted = 0x1p-40;
// An update adds two terms per sum, below 2^52 together: 2^10 updates stay below 2^62.
constexpr std::size_t kFoldEvery = 1024;
constexpr std::int64_t kLowWord = std::int64_t{1} << 32;

// Adding 1.5 * 2^52 to |v| < 2^51 lands in [2^52, 2^53), where doubles are the whole numbers: the
// sum is v rounded to the nearest whole number (ties to even), and its bits less those of the
// constant are that number.
constexpr double kRoundingConstant = 0x1.8p52;
constexpr std::int64_t kRoundingConstantBits = 0x4338'0000'0000'0000;

// Two points side by side, the one entering and the one leaving, in one SSE2 or NEON register.
// GCC's and Clang's vector arithmetic rounds each lane's operation as the scalar one would, so
// the pair gives the same bits on x86-64, arm64, armhf and WebAssembly.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
using PairBits = std::int64_t __attribute__((vector_size(2 * sizeof(std::int64_t))));

PairBits Rounded(Pair value, double scale) {
  const Pair shifted = value * scale + kRoundingConstant;
  PairBits bits;
  std::memcpy(&bits, &shifted, sizeof bits);
  return bits - kRoundingConstantBits;
}

// Sets the two lanes of (cosine, sine) to e^{2πi k phase / kTurnMs} times the lane's weight.
void SetPhasors(std::uint64_t k, const std::uint64_t (&phase)[2], Pair weight, Pair& cosine,
                Pair& sine) {
  for (int lane = 0; lane < 2; ++lane) {
    double c = 0;
    double s = 0;
    hrv::GridPhasor(k * phase[lane] % kTurnMs, c, s);
    cosine[lane] = c;
    sine[lane] = s;
  }
  cosine *= weight;
  sine *= weight;
}

}  // namespace

SpectrumSums::SpectrumSums() {
  for (int q = 0; q < kQuantities; ++q) {
    m_recent[q].assign(kStored, 0);
    m_high[q].assign(kStored, 0);
    m_low[q].assign(kStored, 0);
  }
  double c = 0;
  double s = 0;
  hrv::GridPhasor(0, c, s);  // the tables built here rather than on the first beat
}

void SpectrumSums::Add(std::uint32_t intervalMs, std::uint64_t endMs) {
  Update({static_cast<double>(intervalMs), endMs, 1}, {0, 0, 0});
}

void SpectrumSums::Remove(std::uint32_t intervalMs, std::uint64_t endMs) {
  Update({0, 0, 0}, {static_cast<double>(intervalMs), endMs, 1});
}

void SpectrumSums::Replace(std::uint32_t addedMs, std::uint64_t addedEndMs, std::uint32_t removedMs,
                           std::uint64_t removedEndMs) {
  Update({static_cast<double>(addedMs), addedEndMs, 1},
         {static_cast<double>(removedMs), removedEndMs, 1});
}

void SpectrumSums::Clear() {
  for (int q = 0; q < kQuantities; ++q) {
    m_recent[q].assign(kStored, 0);
    m_high[q].assign(kStored, 0);
    m_low[q].assign(kStored, 0);
  }
  m_updatesSinceFold = 0;
}

// Lane 0 enters, lane 1 leaves: each sum changes by the first lane's rounded term less the
// second's. An empty lane has weight and value 0, so its terms are 0.
void SpectrumSums::Update(const Point& added, const Point& removed) {
  const std::uint64_t phase[2] = {added.endMs % kTurnMs, removed.endMs % kTurnMs};
  const Pair weight = {added.weight, removed.weight};
  const Pair x = {added.x, removed.x};
  Pair stepCos;
  Pair stepSin;
  SetPhasors(1, phase, weight, stepCos, stepSin);
  Pair cosine{};
  Pair sine{};
  for (std::size_t i = 0; i < kFrequencies; ++i) {
    if (i % kTableEvery == 0) {
      SetPhasors(kFirstK + i, phase, weight, cosine, sine);
    }
    const PairBits terms[kQuantities] = {
        Rounded(cosine, kUnitScale),
        Rounded(sine, kUnitScale),
        Rounded(cosine * cosine - sine * sine, kUnitScale),
        Rounded(cosine * sine, kUnitScale),
        Rounded(x * cosine, kWeightedScale),
        Rounded(x * sine, kWeightedScale),
    };
    for (int q = 0; q < kQuantities; ++q) {
      m_recent[q][i] += terms[q][0] - terms[q][1];
    }
    const Pair nextCos = cosine * stepCos - sine * stepSin;
    sine = sine * stepCos + cosine * stepSin;
    cosine = nextCos;
  }
  if (++m_updatesSinceFold == kFoldEvery) {
    Fold();
  }
}

void SpectrumSums::Fold() {
  for (int q = 0; q < kQuantities; ++q) {
    for (std::size_t i = 0; i < kFrequencies; ++i) {
      const std::int64_t total = m_low[q][i] + m_recent[q][i];
      const auto low = static_cast<std::int64_t>(static_cast<std::uint64_t>(total) & 0xFFFF'FFFFu);
      m_high[q][i] += (total - low) / kLowWord;  // exact: total - low is a multiple of 2^32
      m_low[q][i] = low;
      m_recent[q][i] = 0;
    }
  }
  m_updatesSinceFold = 0;
}

// Each exact sum split as at a fold, so that the low word is below 2^32; both words become
// doubles exactly (the low one as 2^52 + low less 2^52, the high one, |high| < 2^38 for any window,
// as 1.5 * 2^52 + high less that constant), high * 2^32 is exact, and the addition rounds once, to
// the double nearest the sum. Two frequencies at a time, in integer and double pairs.
void SpectrumSums::Totals(Quantity quantity, std::size_t first, std::size_t size, double scale,
                          double* out) const {
  constexpr std::int64_t kLowMask = 0xFFFF'FFFF;
  constexpr std::int64_t kTwoTo52Bits = 0x4330'0000'0000'0000;
  const std::int64_t* low = m_low[quantity].data() + first;
  const std::int64_t* recent = m_recent[quantity].data() + first;
  const std::int64_t* high = m_high[quantity].data() + first;
  for (std::size_t j = 0; j < size; j += 2) {
    PairBits lowWord, recentWord, highWord;
    std::memcpy(&lowWord, low + j, sizeof lowWord);
    std::memcpy(&recentWord, recent + j, sizeof recentWord);
    std::memcpy(&highWord, high + j, sizeof highWord);
    const PairBits total = lowWord + recentWord;
    // total - (total & kLowMask) is a multiple of 2^32: shifting it right is exact.
    const PairBits lowBits = (total & kLowMask) | kTwoTo52Bits;
    const PairBits highBits = highWord + (total >> 32) + kRoundingConstantBits;
    Pair lowPart, highPart;
    std::memcpy(&lowPart, &lowBits, sizeof lowPart);
    std::memcpy(&highPart, &highBits, sizeof highPart);
    const Pair sum =
        (highPart - kRoundingConstant) * static_cast<double>(kLowWord) + (lowPart - 0x1p52);
    const Pair scaled = sum * scale;
    std::memcpy(out + j, &scaled, sizeof scaled);
  }
}

void SpectrumSums::FillPsd(std::size_t count, double meanMs, double durationS,
                           std::vector<double>& psd) const {
  const double n = static_cast<double>(count);
  // The periodogram's sums of kChunk frequencies at a time, which it then takes side by side.
  constexpr std::size_t kChunk = 64;
  double cosSum[kChunk], sinSum[kChunk], cos2[kChunk], halfSin2[kChunk], yCos[kChunk], ySin[kChunk];
  for (std::size_t first = 0; first < kFrequencies; first += kChunk) {
    const std::size_t size = std::min(kChunk, kFrequencies - first);
    const std::size_t pairs = (size + 1) / 2 * 2;  // within kStored
    Totals(kCos, first, pairs, kUnitOfUnit, cosSum);
    Totals(kSin, first, pairs, kUnitOfUnit, sinSum);
    Totals(kCos2, first, pairs, kUnitOfUnit, cos2);
    Totals(kHalfSin2, first, pairs, kUnitOfUnit, halfSin2);
    Totals(kXCos, first, pairs, kUnitOfWeighted, yCos);
    Totals(kXSin, first, pairs, kUnitOfWeighted, ySin);
    for (std::size_t j = 0; j < size; ++j) {
      yCos[j] -= meanMs * cosSum[j];
      ySin[j] -= meanMs * sinSum[j];
    }
    hrv::LombScarglePsd(durationS, n, {yCos, ySin, cos2, halfSin2, size},
                        psd.data() + kFirstK + first - 1);
  }
}

}  // namespace kep::monitor
