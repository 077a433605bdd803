#include "hrv/uint128.h"

#include <cstring>

namespace kep::hrv {
namespace {

// 2^exponent for 1 <= exponent <= 64, from its bits.
double PowerOfTwo(int exponent) {
  constexpr int kExponentBias = 1023;
  constexpr int kMantissaBits = 52;
  const std::uint64_t bits = static_cast<std::uint64_t>(exponent + kExponentBias) << kMantissaBits;
  double power = 0;
  std::memcpy(&power, &bits, sizeof power);
  return power;
}

}  // namespace

Uint128 Uint128::Product(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  // The compiler's exact 64 x 64-bit product where the target has one; the same integer.
  __extension__ typedef unsigned __int128 Wide;  // __extension__: a GCC and Clang type
  const Wide product = static_cast<Wide>(a) * b;
  return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
  // Four 32 x 32-bit products, each exact in 64 bits.
  constexpr std::uint64_t kLow32 = 0xFFFF'FFFFu;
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
#endif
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
  // value were converted. Scaling back by a power of two is exact.
  const int shift = __builtin_clzll(m_high);
  std::uint64_t top = m_high;
  std::uint64_t rest = m_low;
  if (shift > 0) {
    top = (m_high << shift) | (m_low >> (64 - shift));
    rest = m_low << shift;
  }
  top |= rest != 0 ? 1 : 0;
  return static_cast<double>(top) * PowerOfTwo(64 - shift);
}

double Uint128::SignedToDouble() const {
  return SignBit() ? -Negated().ToDouble() : ToDouble();
}

}  // namespace kep::hrv
