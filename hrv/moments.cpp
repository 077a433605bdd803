// The time-domain and Poincaré measures from exact sums.
//
// Variances come from integer numerators, n Σx² - (Σx)² and m Σd² - (Σd)², each rounded once to
// a double and divided once: exact sums do not depend on the order the intervals came in or on
// which of them have left, so kept sums give the bits of sums formed afresh. The mean heart rate
// sums the quotients 60000 / x, each rounded to double as a caller would compute it, exactly in
// fixed point: every such quotient of a whole x >= 1 is at least 60000 / (2^32 - 1) > 2^-17, so a
// multiple of 2^-69, and below 2^16.

#include <cmath>
#include <cstring>

#include "hrv/measures_internal.h"

namespace kep::hrv {
namespace {

constexpr int kHeartRateFractionBits = 69;
constexpr double kHeartRateUnit = 0x1p-69;
constexpr int kMantissaBits = 52;
constexpr int kExponentBias = 1023;

// 60000 / x as rounded to double, in units of 2^-69; x >= 1.
Uint128 HeartRateUnits(std::uint32_t intervalMs) {
  const double rate = 60000.0 / intervalMs;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &rate, sizeof bits);
  const int exponent = static_cast<int>(bits >> kMantissaBits) - kExponentBias;
  const std::uint64_t significand =
      (bits & ((std::uint64_t{1} << kMantissaBits) - 1)) | (std::uint64_t{1} << kMantissaBits);
  // rate = significand * 2^(exponent - 52); in units of 2^-69 that is significand << shift.
  const int shift = exponent - kMantissaBits + kHeartRateFractionBits;  // 0..32
  if (shift == 0) {
    return Uint128(significand);
  }
  return {significand >> (64 - shift), significand << shift};
}

std::int64_t Difference(std::uint32_t from, std::uint32_t to) {
  return static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
}

std::uint64_t Magnitude(std::int64_t value) {
  return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                   : static_cast<std::uint64_t>(value);
}

// Sample variance from count, Σv and Σv², with Σv in two's complement: (n Σv² - (Σv)²) / (n (n-1)).
// The numerator is exact (at least 0) and rounded once.
double Variance(std::uint64_t count, const Uint128& sum, const Uint128& sumOfSquares) {
  const std::uint64_t magnitude = sum.SignBit() ? sum.Negated().Low() : sum.Low();
  const Uint128 numerator = sumOfSquares.Times(count) - Uint128::Product(magnitude, magnitude);
  const double n = static_cast<double>(count);
  return numerator.ToDouble() / (n * (n - 1));
}

void AddPoincare(double varianceOfIntervals, double varianceOfDifferences, Measures& measures) {
  const double sdsd = std::sqrt(varianceOfDifferences);
  measures.sd1Ms = std::sqrt(0.5) * sdsd;
  // 2 sdnn² - 0.5 sdsd² can be negative for a short series: then SD2 does not exist.
  const double sd2Squared = 2 * varianceOfIntervals - 0.5 * varianceOfDifferences;
  if (sd2Squared >= 0) {
    measures.sd2Ms = std::sqrt(sd2Squared);
    measures.sd1Sd2 = internal::IfFinite(*measures.sd1Ms / *measures.sd2Ms);
  }
}

}  // namespace

void MomentSums::AddInterval(std::uint32_t intervalMs) {
  ++count;
  sum += intervalMs;
  sumOfSquares += Uint128::Product(intervalMs, intervalMs);
  if (intervalMs == 0) {
    ++zeroCount;
  } else {
    heartRateUnits += HeartRateUnits(intervalMs);
  }
}

void MomentSums::RemoveInterval(std::uint32_t intervalMs) {
  --count;
  sum -= intervalMs;
  sumOfSquares -= Uint128::Product(intervalMs, intervalMs);
  if (intervalMs == 0) {
    --zeroCount;
  } else {
    heartRateUnits -= HeartRateUnits(intervalMs);
  }
}

void MomentSums::AddDifference(std::uint32_t from, std::uint32_t to) {
  const std::int64_t d = Difference(from, to);
  const std::uint64_t magnitude = Magnitude(d);
  ++differences;
  differenceSum += Uint128::FromSigned(d);
  differenceSquares += Uint128::Product(magnitude, magnitude);
  over50 += magnitude > 50 ? 1 : 0;
  over20 += magnitude > 20 ? 1 : 0;
}

void MomentSums::RemoveDifference(std::uint32_t from, std::uint32_t to) {
  const std::int64_t d = Difference(from, to);
  const std::uint64_t magnitude = Magnitude(d);
  --differences;
  differenceSum -= Uint128::FromSigned(d);
  differenceSquares -= Uint128::Product(magnitude, magnitude);
  over50 -= magnitude > 50 ? 1 : 0;
  over20 -= magnitude > 20 ? 1 : 0;
}

void AddMoments(const MomentSums& sums, Measures& measures) {
  if (sums.count < kMinimumIntervals) {
    return;
  }
  const double count = static_cast<double>(sums.count);
  const double variance = Variance(sums.count, Uint128(sums.sum), sums.sumOfSquares);
  measures.meanRrMs = static_cast<double>(sums.sum) / count;
  measures.sdnnMs = std::sqrt(variance);
  if (sums.zeroCount == 0) {
    measures.meanHrBpm = sums.heartRateUnits.ToDouble() * kHeartRateUnit / count;
  }
  const double differences = static_cast<double>(sums.differences);
  measures.pairs = differences;
  if (sums.differences == 0) {
    return;
  }
  measures.rmssdMs = std::sqrt(sums.differenceSquares.ToDouble() / differences);
  measures.pnn50Pct = 100.0 * sums.over50 / differences;
  measures.pnn20Pct = 100.0 * sums.over20 / differences;
  if (sums.differences < 2) {
    return;
  }
  const double varianceOfDifferences =
      Variance(sums.differences, sums.differenceSum, sums.differenceSquares);
  measures.sdsdMs = std::sqrt(varianceOfDifferences);
  AddPoincare(variance, varianceOfDifferences, measures);
}

}  // namespace kep::hrv
