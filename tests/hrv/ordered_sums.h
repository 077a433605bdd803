#pragma once

// Test-only: the four sums of the spectrum in the library's order of operations, written out
// point by point and frequency by frequency on one thread with plain doubles, so that every
// thread count and vector width can be held to it bit for bit. The order: points in blocks of
// 256; per block and frequency, the points of each index residue mod 4 summed in order, the four
// partial sums combined as (r0 + r1) + (r2 + r3) and added to the frequency's sum; each point's
// phasor e^{iω_k t} rotated on by e^{iω_1 t} from k to k + 1 and set anew from the exact phase at
// k = 1, 33, 65, ... (whole ms: ω_k t is k t_ms turns of 2,000,000 ms). The phasor of an exact
// phase is the product of a coarse and a fine table entry of the library's own sine and cosine.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hrv/hrv.h"
#include "hrv/measures_internal.h"

namespace kep_hrv_test {

class OrderedSums {
 public:
  static constexpr std::uint64_t kTurn = 2'000'000;
  static constexpr std::uint64_t kCoarse = 1000;
  static constexpr std::uint64_t kFine = kTurn / kCoarse;
  static constexpr std::size_t kBlock = 256;
  static constexpr std::size_t kAnchorEvery = 32;
  static constexpr std::size_t kResidues = 4;

  OrderedSums() : m_coarse(kCoarse), m_fine(kFine) {
    for (std::uint64_t a = 0; a < kCoarse; ++a) {
      kep::hrv::internal::UnitPhasor(a, kCoarse, m_coarse[a].cos, m_coarse[a].sin);
    }
    for (std::uint64_t b = 0; b < kFine; ++b) {
      kep::hrv::internal::UnitPhasor(b, kTurn, m_fine[b].cos, m_fine[b].sin);
    }
  }

  kep::hrv::internal::FrequencySums Of(const kep::hrv::IntervalSeries& series, double mean) const {
    std::vector<Point> points;
    series.ForEach([&](std::uint32_t intervalMs, std::uint64_t endMs) {
      const std::uint64_t phase = endMs % kTurn;
      points.push_back({intervalMs - mean, phase, Exact(phase)});
    });
    kep::hrv::internal::FrequencySums sums;
    for (std::size_t first = 0; first < points.size(); first += kBlock) {
      const std::size_t end = std::min(points.size(), first + kBlock);
      AddBlock(std::vector<Point>(points.begin() + first, points.begin() + end), sums);
    }
    return sums;
  }

 private:
  struct Phasor {
    double cos = 0;
    double sin = 0;
  };
  struct Point {
    double y;
    std::uint64_t phase;  // ω_1 t in turns of kTurn
    Phasor step;          // e^{iω_1 t}
  };

  Phasor Exact(std::uint64_t turnFraction) const {
    const Phasor& a = m_coarse[turnFraction / kFine];
    const Phasor& b = m_fine[turnFraction % kFine];
    return {a.cos * b.cos - a.sin * b.sin, a.sin * b.cos + a.cos * b.sin};
  }

  void AddBlock(const std::vector<Point>& block, kep::hrv::internal::FrequencySums& sums) const {
    std::vector<Phasor> current(block.size());
    for (std::size_t k = 0; k < kep::hrv::kGridSize; ++k) {
      std::array<std::array<double, 4>, kResidues> partial{};  // yCos, ySin, cos2, halfSin2
      for (std::size_t i = 0; i < block.size(); ++i) {
        const Phasor& step = block[i].step;
        if (k % kAnchorEvery == 0) {
          current[i] = Exact((k + 1) * block[i].phase % kTurn);
        }
        const double c = current[i].cos;
        const double s = current[i].sin;
        std::array<double, 4>& terms = partial[i % kResidues];
        terms[0] += block[i].y * c;
        terms[1] += block[i].y * s;
        terms[2] += c * c - s * s;
        terms[3] += c * s;
        current[i] = {c * step.cos - s * step.sin, s * step.cos + c * step.sin};
      }
      auto total = [&partial](std::size_t q) {
        return (partial[0][q] + partial[1][q]) + (partial[2][q] + partial[3][q]);
      };
      sums.yCos[k] += total(0);
      sums.ySin[k] += total(1);
      sums.cos2[k] += total(2);
      sums.halfSin2[k] += total(3);
    }
  }

  std::vector<Phasor> m_coarse, m_fine;
};

}  // namespace kep_hrv_test
