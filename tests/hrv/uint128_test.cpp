// 128-bit integers: products, wrap-around and the rounding to double, on cases whose results are
// known exactly.
#include "hrv/uint128.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace kep::hrv {
namespace {

// With every bit of a word set, adding 1 must carry out of it, and squaring it gives the largest
// product two words can have.
constexpr std::uint64_t kMax = ~std::uint64_t{0};
// As a high word this is the sign bit, worth 2^127 unsigned. As a low word under 2^52 it is
// exactly half a unit of the double 2^116.
constexpr std::uint64_t kBit63 = std::uint64_t{1} << 63;

TEST(HrvUint128, ProductsAreExact) {
  const struct {
    // The product expected is high * 2^64 + low.
    std::uint64_t a, b, high, low;
  } cases[] = {
      {0, kMax, 0, 0},
      {kMax, 1, 0, kMax},
      {0xFFFF'FFFFu, 0xFFFF'FFFFu, 0, 0xFFFF'FFFE'0000'0001u},
      {kMax, kMax, kMax - 1, 1},  // (2^64 - 1)^2 = 2^128 - 2^65 + 1
      {std::uint64_t{1} << 32, std::uint64_t{1} << 32, 1, 0},
      {0x1'0000'0001u, 0xFFFF'FFFF'FFFF'FFFFu, 0x1'0000'0000u, 0xFFFF'FFFE'FFFF'FFFFu},
      {4'000'000'010u, 4'000'000'010u, 0, 16'000'000'080'000'000'100u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " * " << c.b);
    const Uint128 product = Uint128::Product(c.a, c.b);
    EXPECT_EQ(product.High(), c.high);
    EXPECT_EQ(product.Low(), c.low);
  }
}

TEST(HrvUint128, SumsCarryAndWrapModulo128Bits) {
  // One argument sets the low word, while two give the high word first.
  Uint128 value(kMax);
  value += Uint128(1);
  EXPECT_EQ(value, Uint128(1, 0));
  // From 2^64 the subtraction has to borrow from the high word, leaving 2^64 - 2.
  value -= Uint128(2);
  EXPECT_EQ(value, Uint128(0, kMax - 1));
  EXPECT_EQ(Uint128() - Uint128(1), Uint128(kMax, kMax));
  EXPECT_EQ(Uint128::FromSigned(-5), Uint128(5).Negated());
  // (2^64 + 3)(2^64 - 1) = 2^128 + 2^65 - 3, of which 2^65 - 3 remains.
  EXPECT_EQ(Uint128(1, 3).Times(kMax), Uint128(1, kMax - 2));
}

TEST(HrvUint128, RoundsToNearestDoubleTiesToEven) {
  const struct {
    const char* name;
    // From 2^64 to 2^65 doubles lie 2^12 apart, so 2^11 is a tie. 2^64 + 3 * 2^11 lies midway
    // between 2^64 + 2^12, odd in its last bit, and 2^64 + 2^13, even.
    Uint128 value;
    double expected;
  } cases[] = {
      {"small", Uint128(12345), 12345},
      {"one word, rounded by the conversion", Uint128((std::uint64_t{1} << 53) + 1),
       9007199254740992.0},
      {"2^64 + 1 is below half a unit", Uint128(1, 1), std::ldexp(1, 64)},
      {"2^64 + 2^11 ties to even, down", Uint128(1, 1 << 11), std::ldexp(1, 64)},
      {"just above the tie, up", Uint128(1, (1 << 11) + 1), std::ldexp(1, 64) + std::ldexp(1, 12)},
      {"2^64 + 3 * 2^11 ties to even, up", Uint128(1, 3 << 11),
       std::ldexp(1, 64) + std::ldexp(1, 13)},
      // The half unit lies in the high word's shifted-in bits, the tie-breaking 1 far below them.
      {"tie broken by a low bit shifted out", Uint128(std::uint64_t{1} << 52, kBit63 + 1),
       std::ldexp(1, 116) + std::ldexp(1, 64)},
      {"the same tie unbroken, to even", Uint128(std::uint64_t{1} << 52, kBit63),
       std::ldexp(1, 116)},
      {"top bit", Uint128(kBit63, 0), std::ldexp(1, 127)},
      {"all ones round up to 2^128", Uint128(kMax, kMax), std::ldexp(1, 128)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Equality is exact because a tolerance could hide a tie rounded the wrong way.
    EXPECT_EQ(c.value.ToDouble(), c.expected);
  }
}

TEST(HrvUint128, SignedValuesConvertByMagnitude) {
  EXPECT_EQ(Uint128::FromSigned(-12345).SignedToDouble(), -12345.0);
  EXPECT_EQ(Uint128::FromSigned(12345).SignedToDouble(), 12345.0);
  EXPECT_EQ(Uint128(1, 1).Negated().SignedToDouble(), -std::ldexp(1, 64));
  // -2^127 is its own negation, so its magnitude must be read as unsigned.
  EXPECT_EQ(Uint128(kBit63, 0).SignedToDouble(), -std::ldexp(1, 127));
}

}  // namespace
}  // namespace kep::hrv
