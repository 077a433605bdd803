#include "hrv/uint128.h"

#include <cmath>

namespace kep::hrv {
namespace {

constexpr std::uint64_t kLow32 = 0xFFFF'FFFFu;

}  // namespace

Uint128 Uint128::Product(std::uint64_t a, std::uint64_t b) {
  // Four 32 × 32-bit products, each exact in 64 bits.
  const std::uint64_t a0 = a & kLow32;
  const std::uint64_t a1 = a >> 32;
  const std::uint64_t b0 = b & kLow32;
  const std::uint64_t b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0;
  const std::uint64_t p01 = a0 * b1;
  const std::uint64_t p10 = a1 * b0;
  const std::uint64_t p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & kLow32) + (p10 & kLow32);  // below 3 * 2^32
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & kLow32)};
}

Uint128 Uint128::Times(std::uint64_t factor) const {
  Uint128 product = Product(m_low, factor);
  product.m_high += m_high * factor;
  return product;
}

double Uint128::ToDouble() const {
  if (m_high == 0) {
    return static_cast<double>(m_low);  // a correctly rounded conversion on every target
  }
  // The top 64 bits, with any set bit below them folded into the lowest: that bit lies below the
  // 53 bits a double keeps and below the rounding bit, so the conversion rounds as if the whole
  // value were converted.
  int shift = 0;
  while (((m_high << shift) >> 63) == 0) {
    ++shift;
  }
  std::uint64_t top = m_high;
  std::uint64_t rest = m_low;
  if (shift > 0) {
    top = (m_high << shift) | (m_low >> (64 - shift));
    rest = m_low << shift;
  }
  top |= rest != 0 ? 1 : 0;
  return std::ldexp(static_cast<double>(top), 64 - shift);
}

double Uint128::SignedToDouble() const {
  return SignBit() ? -Negated().ToDouble() : ToDouble();
}

}  // namespace kep::hrv
