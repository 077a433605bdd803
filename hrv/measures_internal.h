#pragma once

// Shared by the parts of the library; not installed with it.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "hrv/hrv.h"

namespace kep::hrv::internal {

// The value if it is a number; empty for NaN and infinities, which no measure reports.
inline std::optional<double> IfFinite(double value) {
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Mean of the intervals, from their exact integer sum. At least one interval.
[[nodiscard]] double MeanInterval(const std::vector<std::uint32_t>& intervalsMs);

// Fills the time-domain, Poincaré and histogram measures; at least 3 intervals.
// follows[i]: interval i follows interval i - 1 directly (see IntervalSeries::FollowsDirectly).
void AddTimeDomain(const std::vector<std::uint32_t>& intervalsMs, const std::vector<bool>& follows,
                   Measures& measures);

using kep::hrv::UnitPhasor;

// Per grid frequency f_k (index k - 1), over the points (t_i, y_i): Σ y cos ωt, Σ y sin ωt,
// Σ cos 2ωt and Σ sin 2ωt / 2.
struct FrequencySums {
  std::array<double, kGridSize> yCos{}, ySin{}, cos2{}, halfSin2{};
};

// Frequencies computed side by side in vector lanes; 0 picks the selected kernel's (kernels.h).
inline constexpr std::size_t kSelectedLanes = 0;

// Whether a kernel of this build that runs on this processor sums lanes at a time (1, 2, 4, ...).
[[nodiscard]] bool RunsLanes(std::size_t lanes);

// The sums of the points of series, y = interval - mean, on the caller's thread and up to
// threads - 1 of the library's (0: one a core), with lanes a width that RunsLanes accepts or
// kSelectedLanes. The same bits for every thread count and width.
void SumFrequencies(const IntervalSeries& series, double mean, unsigned threads, std::size_t lanes,
                    FrequencySums& sums);

// LombScargle with the frequencies computed lanes at a time, for the tests of each width.
[[nodiscard]] std::optional<Spectrum> LombScargleInLanes(const IntervalSeries& series,
                                                         const SpectrumOptions& options,
                                                         std::size_t lanes);

// Work numbered 0 .. units - 1, each unit run once by RunUnits; a unit must not throw.
using UnitTask = void (*)(void* context, std::size_t unit);

// Runs task(context, unit) for every unit, on the caller's thread and on at most threads - 1
// threads of the library's pool (0: as many as the machine has cores); returns when all have run.
// Safe from any number of threads at once. Where no pool thread can be had, the caller's thread
// runs every unit.
void RunUnits(std::size_t units, unsigned threads, UnitTask task, void* context) noexcept;

}  // namespace kep::hrv::internal
