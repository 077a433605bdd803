#pragma once

// The bit pattern of a double, for tests that require results to be identical bit for bit (a
// plain == would take -0.0 for 0.0 and fail every NaN).

#include <cstdint>
#include <cstring>

namespace kep_test {

inline uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace kep_test
