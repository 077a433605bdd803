#pragma once

// A double's IEEE 754 bit pattern and back, for code that works on the representation (the
// logarithm's reduction and rounding) and for the tests that step through neighbouring doubles.
// Not installed with the engine.

#include <cstdint>
#include <cstring>

namespace kep::engine {

inline std::uint64_t BitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline double DoubleOf(std::uint64_t bits) {
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace kep::engine
