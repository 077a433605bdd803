#pragma once

// Shared by the parts of the library; not installed with it.

#include <cmath>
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

}  // namespace kep::hrv::internal
