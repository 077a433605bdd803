#pragma once

// The engine's natural logarithm: correctly rounded to nearest for every double, from integer
// operations and a fixed sequence of IEEE additions and multiplications, so that it gives the same
// bits on every processor and with every C library. Not installed with the engine.

#include <optional>

namespace kep::engine {

// ln x rounded to the nearest double. +0 and -0 give -infinity, a negative x or -infinity a quiet
// NaN, +infinity itself and a NaN a quiet NaN; ln 1 is +0.
[[nodiscard]] double NaturalLog(double x) noexcept;

// The two paths of NaturalLog, for the tests: the fast path gives ln x for a positive finite x
// when its error bound proves the rounding, and nothing when it cannot; the accurate path always
// gives the correctly rounded ln x of a positive finite x.
[[nodiscard]] std::optional<double> NaturalLogFastPath(double x) noexcept;
[[nodiscard]] double NaturalLogAccuratePath(double x) noexcept;

}  // namespace kep::engine
