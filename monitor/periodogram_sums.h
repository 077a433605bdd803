#pragma once

// The Lomb-Scargle sums of the window, kept per grid frequency as points enter and leave.
// Internal to the monitor.
//
// Per frequency ω the periodogram needs Σ y cos ωt, Σ y sin ωt of the centred values y = x - mean
// and Σ cos 2ωt, Σ sin 2ωt. Centring does not keep a sum over the window from one value to the
// next (the mean moves), so six sums that a point enters and leaves by a term of its own are kept
// instead: Σ cos ωt, Σ sin ωt, Σ x cos ωt, Σ x sin ωt, Σ cos 2ωt and Σ sin 2ωt (as
// Σ cos ωt sin ωt); reading forms Σ y cos ωt = Σ x cos ωt - mean Σ cos ωt. A value entering or
// leaving the window then changes one term per sum and frequency, whatever the window holds.
//
// Why the sums do not drift however long the stream:
// - A point's phase is formed in integers: times are whole ms, and ω_k t is
//   k * (t mod 2,000,000) / 2,000,000 of a turn, so the phase of a point a week into a stream is
//   as exact as that of the first.
// - Its phasors depend on (k, t) alone: taken from a table every 32 frequencies and rotated in
//   between by the same operations whenever the point's terms are formed, so the terms a point
//   removes are bit for bit those it added.
// - The sums are integers: each term is rounded to a fixed point (2^-50 for the unit-size terms,
//   2^-40 for the x-weighted ones, both below the term's own rounding as a double) and added in
//   integer arithmetic. Removing a point takes away exactly what adding it put in, so the sums
//   are always those of the window's points alone, however many points came and went before. The
//   terms of a beat accumulate in 64 bits and are folded into a wider (64 + 32-bit) integer every
//   kFoldEvery beats, before 64 bits could overflow.
// Reading converts each sum to the nearest double (one rounding) and hands the sums to
// hrv::LombScarglePsd, the batch spectrum's own periodogram, so that the monitor's PSD is formed
// from the window's sums by the same operations.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hrv/hrv.h"

namespace kep::monitor {

class SpectrumSums {
 public:
  // Grid points from the lowest band's first to the highest band's last: [0.0033, 0.4) Hz.
  static constexpr std::size_t kFirstK = hrv::kVlfGrid.firstK;
  static constexpr std::size_t kLastK = hrv::kHfGrid.lastK;
  static constexpr std::size_t kFrequencies = kLastK - kFirstK + 1;

  SpectrumSums();

  // A point (interval x ending at t) enters, leaves, or one enters as another leaves.
  void Add(std::uint32_t intervalMs, std::uint64_t endMs);
  void Remove(std::uint32_t intervalMs, std::uint64_t endMs);
  void Replace(std::uint32_t addedMs, std::uint64_t addedEndMs, std::uint32_t removedMs,
               std::uint64_t removedEndMs);
  void Clear();

  // The PSD in ms²/Hz at f_k for kFirstK <= k <= kLastK into psd[k - 1], of count points with
  // mean meanMs covering durationS; other entries are left as they are.
  void FillPsd(std::size_t count, double meanMs, double durationS, std::vector<double>& psd) const;

 private:
  // The six sums, each one number per frequency.
  enum Quantity { kCos, kSin, kCos2, kHalfSin2, kXCos, kXSin, kQuantities };
  struct Point {
    double x;
    std::uint64_t endMs;
    double weight;  // 1 for a point, 0 for an empty lane
  };

  void Update(const Point& added, const Point& removed);
  void Fold();
  // The exact sums of `size` frequencies from `first` (size even), each rounded once to a double,
  // times scale (a power of 2), into out.
  void Totals(Quantity quantity, std::size_t first, std::size_t size, double scale,
              double* out) const;

  // The frequencies' storage, rounded up to whole pairs; the one past the last stays 0.
  static constexpr std::size_t kStored = (kFrequencies + 1) / 2 * 2;

  // sum = high * 2^32 + low + recent, with 0 <= low < 2^32 after each fold; in units of the
  // quantity's fixed point.
  std::array<std::vector<std::int64_t>, kQuantities> m_recent, m_high, m_low;
  std::size_t m_updatesSinceFold = 0;
};

}  // namespace kep::monitor
