#pragma once

// Unsigned 128-bit integers from two 64-bit words, for the exact sums of the time-domain measures:
// a sum of squares of 32-bit intervals outgrows 64 bits, and 32-bit targets have no __int128. The
// arithmetic is modulo 2^128, so a signed quantity can be kept in two's complement.

#include <cstdint>

namespace kep::hrv {

class Uint128 {
 public:
  constexpr Uint128() = default;
  constexpr explicit Uint128(std::uint64_t value) : m_low(value) {}
  constexpr Uint128(std::uint64_t high, std::uint64_t low) : m_high(high), m_low(low) {}
  // A signed value in two's complement.
  static constexpr Uint128 FromSigned(std::int64_t value) {
    return {value < 0 ? ~std::uint64_t{0} : 0, static_cast<std::uint64_t>(value)};
  }

  // a × b, exact.
  [[nodiscard]] static Uint128 Product(std::uint64_t a, std::uint64_t b);

  Uint128& operator+=(const Uint128& other) {
    m_low += other.m_low;
    m_high += other.m_high + (m_low < other.m_low ? 1 : 0);
    return *this;
  }
  Uint128& operator-=(const Uint128& other) {
    const std::uint64_t borrow = m_low < other.m_low ? 1 : 0;
    m_low -= other.m_low;
    m_high -= other.m_high + borrow;
    return *this;
  }
  friend Uint128 operator-(Uint128 a, const Uint128& b) { return a -= b; }
  friend bool operator==(const Uint128& a, const Uint128& b) {
    return a.m_high == b.m_high && a.m_low == b.m_low;
  }
  friend bool operator!=(const Uint128& a, const Uint128& b) { return !(a == b); }

  // This × factor, modulo 2^128.
  [[nodiscard]] Uint128 Times(std::uint64_t factor) const;
  // -this, modulo 2^128.
  [[nodiscard]] Uint128 Negated() const { return Uint128() - *this; }
  // The top bit set: a negative value in two's complement.
  [[nodiscard]] bool SignBit() const { return (m_high >> 63) != 0; }

  // The double nearest to the value, ties to even; read as unsigned.
  [[nodiscard]] double ToDouble() const;
  // The double nearest to the value read in two's complement, ties to even.
  [[nodiscard]] double SignedToDouble() const;

  [[nodiscard]] std::uint64_t High() const { return m_high; }
  [[nodiscard]] std::uint64_t Low() const { return m_low; }

 private:
  std::uint64_t m_high = 0;
  std::uint64_t m_low = 0;
};

}  // namespace kep::hrv
