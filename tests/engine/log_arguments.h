#pragma once

// The arguments the tests of the engine's logarithm and the hard-case search draw, each from 64
// random bits.

#include <cstdint>
#include <limits>

#include "engine/double_bits.h"

namespace kep::engine::testing {

// A bit pattern uniform over the positive finite doubles, so every exponent alike.
inline double AnyPositiveFinite(std::uint64_t bits) {
  return DoubleOf((bits >> 1) % BitsOf(std::numeric_limits<double>::infinity()));
}

// A significand uniform in [1/2, 2), over both sides of 1 and all the reduction's intervals.
inline double InHalfToTwo(std::uint64_t bits) {
  return 0.5 + 1.5 * (static_cast<double>(bits >> 11) * 0x1p-53);
}

}  // namespace kep::engine::testing
