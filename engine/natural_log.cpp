// Correctly rounded natural logarithm in phases, after the published designs of correctly rounded
// libraries: a quick path in double arithmetic and then a double-double one, each with an error
// bound that decides the rounding or passes the argument on, and last an accurate path in 256-bit
// fixed point, which rounds every case.
//
// Reduction (both paths): x = 2^e m with m in [1, 2). The top eight fraction bits of m pick an
// interval with a table value r close to 1/m (natural_log_table.inc), and
//   ln x = e' ln 2 + T + ln(1 + z),   z = r m - 1,   |z| < 2^-8,
// where T = -ln r and e' = e, or for m above sqrt 2 T = -ln(2r) and e' = e + 1 (so that arguments
// just below 1 give e' = 0 and T = 0 and lose nothing to cancellation). r is an integer over 2^9,
// so z is formed exactly from integers: R M - 2^61 is below 2^53 in magnitude.
//
// Every product that must be exact is formed by Dekker's splitting, never by a fused multiply-add,
// and the build compiles this file without contraction: no result depends on the processor.

#include "engine/natural_log.h"

#include <cstdint>
#include <limits>

#include "engine/double_bits.h"
#include "engine/natural_log_table.h"

// The fast path inlined into NaturalLog, the slower ones kept out of it, so that the common case
// is one short function.
#if defined(__GNUC__)
#define KEP_LOG_INLINE inline __attribute__((always_inline))
#define KEP_LOG_OUT_OF_LINE __attribute__((noinline))
#else
#define KEP_LOG_INLINE inline
#define KEP_LOG_OUT_OF_LINE
#endif

namespace kep::engine {
namespace {

using natural_log_table::Fixed;
using natural_log_table::kFractionBits;
using natural_log_table::kLn2Fixed;
using natural_log_table::kLn2High;
using natural_log_table::kLn2Low;
using natural_log_table::kReduction;
using natural_log_table::kWrapFrom;
using natural_log_table::ReductionEntry;

constexpr int kSignificandBits = 52;
constexpr int kZBits = kSignificandBits + natural_log_table::kScaleBits;  // z = Z / 2^61
constexpr int kExponentBias = 1023;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kSignificandBits) - 1;
constexpr double kSubnormalScale = 0x1p54;
constexpr int kSubnormalShift = 54;

// Coefficients (-1)^(k+1)/k of z^k, k = 3..10: the series' remainder from z^11 on is below
// 2^-83 |z| for |z| < 2^-8, from z^9 on below 2^-67 |z|.
constexpr double kC3 = 1.0 / 3, kC4 = -1.0 / 4, kC5 = 1.0 / 5, kC6 = -1.0 / 6;
constexpr double kC7 = 1.0 / 7, kC8 = -1.0 / 8, kC9 = 1.0 / 9, kC10 = -1.0 / 10;

// The reduced argument of a positive finite x: e', the interval and Z = R M - 2^61.
struct Reduced {
  int exponent = 0;
  const ReductionEntry* entry = nullptr;
  std::int64_t z = 0;
};

KEP_LOG_INLINE Reduced Reduce(double x) {
  int bias = kExponentBias;
  if (BitsOf(x) >> kSignificandBits == 0) {
    x *= kSubnormalScale;  // exact: a subnormal becomes normal
    bias += kSubnormalShift;
  }
  const std::uint64_t bits = BitsOf(x);
  const std::uint64_t significand = (bits & kFractionMask) | (kFractionMask + 1);
  constexpr int kIntervalShift = kSignificandBits - natural_log_table::kIntervalBits;
  const int interval = static_cast<int>((significand & kFractionMask) >> kIntervalShift);
  Reduced reduced;
  reduced.entry = &kReduction[interval];
  reduced.exponent = static_cast<int>(bits >> kSignificandBits) - bias + (interval >= kWrapFrom);
  const std::uint64_t product = reduced.entry->r * significand;  // below 2^62
  reduced.z = static_cast<std::int64_t>(product) - (std::int64_t{1} << kZBits);
  return reduced;
}

// --- Double-double arithmetic -------------------------------------------------------------------

// high + low == a, each with at most 26 significant bits (Veltkamp). |a| well below 2^996.
void Split(double a, double& high, double& low) {
  const double scaled = 134217729.0 * a;  // 2^27 + 1
  high = scaled - (scaled - a);
  low = a - high;
}

// product + error == a * b exactly (Dekker), without a fused multiply-add.
void TwoProduct(double a, double b, double& product, double& error) {
  product = a * b;
  double aHigh = 0, aLow = 0, bHigh = 0, bLow = 0;
  Split(a, aHigh, aLow);
  Split(b, bHigh, bLow);
  error = ((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
}

// --- 256-bit fixed point ------------------------------------------------------------------------

// high * 2^64 + low == a * b.
void Multiply64(std::uint64_t a, std::uint64_t b, std::uint64_t& high, std::uint64_t& low) {
  constexpr std::uint64_t kHalf = 0xffffffffu;
  const std::uint64_t lowLow = (a & kHalf) * (b & kHalf);
  const std::uint64_t lowHigh = (a & kHalf) * (b >> 32);
  const std::uint64_t highLow = (a >> 32) * (b & kHalf);
  const std::uint64_t highHigh = (a >> 32) * (b >> 32);
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & kHalf) + (highLow & kHalf);
  low = (middle << 32) | (lowLow & kHalf);
  high = highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
}

Fixed Add(const Fixed& a, const Fixed& b) {
  Fixed sum{};
  std::uint64_t carry = 0;
  for (int k = 0; k < 4; ++k) {
    const std::uint64_t partial = a.limb[k] + carry;
    carry = partial < carry ? 1 : 0;
    sum.limb[k] = partial + b.limb[k];
    carry += sum.limb[k] < partial ? 1 : 0;
  }
  return sum;
}

Fixed Negate(const Fixed& a) {
  Fixed inverted{};
  for (int k = 0; k < 4; ++k) {
    inverted.limb[k] = ~a.limb[k];
  }
  return Add(inverted, Fixed{{1, 0, 0, 0}});
}

bool IsNegative(const Fixed& a) {
  return (a.limb[3] >> 63) != 0;
}

bool IsZero(const Fixed& a) {
  return (a.limb[0] | a.limb[1] | a.limb[2] | a.limb[3]) == 0;
}

// floor(a * factor / 2^shift) of a non-negative a, 0 <= shift < 64; the result must fit.
Fixed MultiplyShift(const Fixed& a, std::uint64_t factor, int shift) {
  std::uint64_t wide[5] = {};
  for (int k = 0; k < 4; ++k) {
    std::uint64_t high = 0, low = 0;
    Multiply64(a.limb[k], factor, high, low);
    wide[k] += low;
    const std::uint64_t carry = wide[k] < low ? 1 : 0;
    wide[k + 1] += high + carry;  // cannot wrap: high < 2^64 - 1 when a carry comes
  }
  Fixed result{};
  for (int k = 0; k < 4; ++k) {
    result.limb[k] = shift == 0 ? wide[k] : (wide[k] >> shift) | (wide[k + 1] << (64 - shift));
  }
  return result;
}

// floor(a / divisor) of a non-negative a, divisor below 2^31, by 32-bit long division.
Fixed DivideSmall(const Fixed& a, std::uint64_t divisor) {
  Fixed quotient{};
  std::uint64_t remainder = 0;
  for (int k = 3; k >= 0; --k) {
    for (int half = 1; half >= 0; --half) {
      const std::uint64_t current = (remainder << 32) | ((a.limb[k] >> (32 * half)) & 0xffffffffu);
      quotient.limb[k] |= (current / divisor) << (32 * half);
      remainder = current % divisor;
    }
  }
  return quotient;
}

int TopBit(const Fixed& a) {
  for (int k = 3; k >= 0; --k) {
    for (int bit = 63; bit >= 0; --bit) {
      if ((a.limb[k] >> bit) & 1) {
        return 64 * k + bit;
      }
    }
  }
  return -1;
}

// Bits [first, first + 64) of a, first >= 0.
std::uint64_t BitsFrom(const Fixed& a, int first) {
  const int k = first / 64;
  const int shift = first % 64;
  std::uint64_t bits = a.limb[k] >> shift;
  if (shift != 0 && k + 1 < 4) {
    bits |= a.limb[k + 1] << (64 - shift);
  }
  return bits;
}

bool AnyBitBelow(const Fixed& a, int end) {
  for (int k = 0; k < 4 && 64 * k < end; ++k) {
    const int count = end - 64 * k;
    const std::uint64_t mask = count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    if ((a.limb[k] & mask) != 0) {
      return true;
    }
  }
  return false;
}

// a rounded to the nearest double, ties to even. |a| lies between 2^-54 and 2^10 here, so the
// result is a normal double and its 53 bits and the rounding bit all lie within the 256.
double NearestDouble(const Fixed& value) {
  if (IsZero(value)) {
    return 0.0;
  }
  const bool negative = IsNegative(value);
  const Fixed magnitude = negative ? Negate(value) : value;
  const int top = TopBit(magnitude);
  const int first = top - kSignificandBits;  // lowest bit kept
  std::uint64_t significand = BitsFrom(magnitude, first) & ((kFractionMask << 1) | 1);
  const bool roundBit = ((BitsFrom(magnitude, first - 1)) & 1) != 0;
  const bool sticky = AnyBitBelow(magnitude, first - 1);
  if (roundBit && (sticky || (significand & 1) != 0)) {
    ++significand;  // may reach 2^53, which a double still holds exactly
  }
  const int exponent = first - kFractionBits;  // value = significand * 2^exponent
  const double scale =
      DoubleOf(static_cast<std::uint64_t>(exponent + kExponentBias) << kSignificandBits);
  const double result = static_cast<double>(significand) * scale;  // exact
  return negative ? -result : result;
}

// --- The three paths ----------------------------------------------------------------------------

// high + low == a + b exactly, for |a| >= |b| or a == 0 (Dekker).
KEP_LOG_INLINE void FastTwoSum(double a, double b, double& high, double& low) {
  high = a + b;
  low = b - (high - a);
}

// result + low rounded, if every value within bound * |result| of it rounds the same.
KEP_LOG_INLINE std::optional<double> RoundedIfDecided(double result, double low,
                                                      double relativeBound) {
  const double bound = relativeBound * (result < 0 ? -result : result);
  const double below = result + (low - bound);
  const double above = result + (low + bound);
  if (below != above) {
    return std::nullopt;
  }
  return below;
}

// The parts both fast paths share: z, e' ln 2 + T split so that its high part is exact (both
// are multiples of 2^-42 below 2^11) and larger than |z| unless zero (the table's construction),
// and z^2 rounded.
struct Parts {
  double z = 0;
  double tableHigh = 0;  // e' ln2High + T high, exact
  double tableLow = 0;   // e' ln2Low + T low
  double square = 0;     // z^2 rounded
};

KEP_LOG_INLINE Parts PartsOf(const Reduced& reduced) {
  Parts parts;
  parts.z = static_cast<double>(reduced.z) * 0x1p-61;  // exact
  const double exponent = reduced.exponent;
  parts.tableHigh = exponent * kLn2High + reduced.entry->high;
  parts.tableLow = exponent * kLn2Low + reduced.entry->low;
  parts.square = parts.z * parts.z;
  return parts;
}

// Quick path: z^2 / 2 as rounded and the series to z^8, so within 2^-61 of the result (the
// rounding of z^2 and of two sums, 2^-70 at most, against a result of at least 2^-9, or 2^-63 |z|
// against z itself; the series' remainder is below 2^-67 |z|). The rounding test takes the sum
// unnormalised: the rounding of low +- bound adds at most 2^-61 more. Decides about 99 %.
constexpr double kQuickPathError = 0x1p-59;

KEP_LOG_INLINE std::optional<double> QuickPath(const Parts& parts) {
  const double z = parts.z;
  const double square = parts.square;
  double high = 0, highError = 0;
  FastTwoSum(parts.tableHigh, z, high, highError);
  // The rest, -z^2/2 + z^3/3 - ... - z^8/8 beside the small parts of the sum, in the order that
  // keeps the chain of dependent operations short: each power of z as early as it can be had.
  const double cube = z * square;
  const double third = (highError + parts.tableLow) + -0.5 * square;
  const double fifthAndSeventh =
      (cube * square) * (kC5 + z * kC6) + (cube * (square * square)) * (kC7 + z * kC8);
  const double low = (third + cube * (kC3 + z * kC4)) + fifthAndSeventh;
  return RoundedIfDecided(high, low, kQuickPathError);
}

// Double-double path: z - z^2/2 exactly (z^2's rounding error by Dekker's product) and the series
// to z^10. Its error is below 2^-67 (the tail, |z|^3/3 with four roundings, against a result of at
// least 2^-9 or z itself; every other part is below 2^-80); the test allows 2^-64, room for its
// own roundings.
constexpr double kDoubleDoublePathError = 0x1p-64;

KEP_LOG_OUT_OF_LINE std::optional<double> DoubleDoublePath(const Parts& parts) {
  const double z = parts.z;
  double square = 0, squareError = 0;
  TwoProduct(z, z, square, squareError);
  const double fourth = square * square;
  const double series = ((kC3 + z * kC4) + square * (kC5 + z * kC6)) +
                        fourth * ((kC7 + z * kC8) + square * (kC9 + z * kC10));
  const double tail = (z * square) * series;
  double polynomial = 0, polynomialError = 0;
  FastTwoSum(z, -0.5 * square, polynomial, polynomialError);
  const double polynomialLow = polynomialError + (-0.5 * squareError + tail);
  double high = 0, highError = 0;
  FastTwoSum(parts.tableHigh, polynomial, high, highError);
  const double low = highError + (parts.tableLow + polynomialLow);
  double result = 0, resultLow = 0;
  FastTwoSum(high, low, result, resultLow);
  return RoundedIfDecided(result, resultLow, kDoubleDoublePathError);
}

KEP_LOG_OUT_OF_LINE double AccuratePath(const Reduced& reduced) {
  Fixed sum = reduced.entry->fixed;
  const int exponent = reduced.exponent;
  const Fixed ln2Part =
      MultiplyShift(kLn2Fixed, static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent), 0);
  sum = Add(sum, exponent < 0 ? Negate(ln2Part) : ln2Part);

  // ln(1 + z) = sum of (-1)^(k+1) z^k / k, every term truncated to 2^-192 (about 2^-186 in all).
  const bool zNegative = reduced.z < 0;
  const std::uint64_t zMagnitude = static_cast<std::uint64_t>(zNegative ? -reduced.z : reduced.z);
  // |z|^k, from |z| = |Z| 2^(192 - 61) in fixed point.
  const Fixed unit{{0, 0, std::uint64_t{1} << (kFractionBits - kZBits - 128), 0}};
  Fixed power = MultiplyShift(unit, zMagnitude, 0);
  for (std::uint64_t k = 1; !IsZero(power); ++k) {
    const Fixed term = DivideSmall(power, k);
    const bool subtract = zNegative || k % 2 == 0;
    sum = Add(sum, subtract ? Negate(term) : term);
    power = MultiplyShift(power, zMagnitude, kZBits);
  }
  return NearestDouble(sum);
}

bool IsPositiveFinite(double x) {
  return x > 0 && x <= std::numeric_limits<double>::max();
}

}  // namespace

std::optional<double> NaturalLogPath(double x, LogPath path) noexcept {
  if (!IsPositiveFinite(x)) {
    return std::nullopt;
  }
  const Reduced reduced = Reduce(x);
  switch (path) {
    case LogPath::kQuick:
      return QuickPath(PartsOf(reduced));
    case LogPath::kDoubleDouble:
      return DoubleDoublePath(PartsOf(reduced));
    default:
      return AccuratePath(reduced);
  }
}

double NaturalLog(double x) noexcept {
  if (!IsPositiveFinite(x)) {
    if (x == 0) {
      return -std::numeric_limits<double>::infinity();
    }
    if (x > 0) {
      return x;  // +infinity
    }
    return std::numeric_limits<double>::quiet_NaN();  // negative, -infinity or NaN
  }
  const Reduced reduced = Reduce(x);
  const Parts parts = PartsOf(reduced);
  if (const std::optional<double> quick = QuickPath(parts)) {
    return *quick;
  }
  if (const std::optional<double> doubleDouble = DoubleDoublePath(parts)) {
    return *doubleDouble;
  }
  return AccuratePath(reduced);
}

}  // namespace kep::engine
