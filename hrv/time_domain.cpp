// Time-domain, Poincaré and histogram measures: the first two from exact sums (moments.cpp).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "hrv/measures_internal.h"

namespace kep::hrv::internal {
namespace {

// Triangular-index bins are 7.8125 ms = 1/128 s wide: bin = floor(x * 128 / 1000) = x * 16 / 125.
constexpr std::uint64_t kTriangularBinNum = 16;
constexpr std::uint64_t kTriangularBinDen = 125;
constexpr std::uint32_t kBaevskyBinMs = 50;
// Bin ranges up to this many bins are counted in a dense table; wider ones by sorting.
constexpr std::uint32_t kDenseBinLimit = 1u << 16;

struct FullestBin {
  std::uint32_t bin = 0;
  std::size_t count = 0;
};

// The smallest and the largest interval. A bin's number grows with the value, so they fall in the
// lowest and the highest bin.
struct ValueRange {
  std::uint32_t lowest;
  std::uint32_t highest;
};

ValueRange RangeOf(const std::vector<std::uint32_t>& intervalsMs) {
  const auto [lowest, highest] = std::minmax_element(intervalsMs.begin(), intervalsMs.end());
  return {*lowest, *highest};
}

template <typename BinOf>
FullestBin FullestOfDense(const std::vector<std::uint32_t>& intervalsMs, std::uint32_t lowest,
                          std::uint32_t highest, BinOf binOf) {
  std::vector<std::size_t> counts(highest - lowest + 1, 0);
  for (const std::uint32_t interval : intervalsMs) {
    ++counts[binOf(interval) - lowest];
  }
  // max_element returns the first of equal maxima: the lowest bin on a tie.
  const auto fullest = std::max_element(counts.begin(), counts.end());
  return {lowest + static_cast<std::uint32_t>(fullest - counts.begin()), *fullest};
}

template <typename BinOf>
FullestBin FullestOfSparse(const std::vector<std::uint32_t>& intervalsMs, BinOf binOf) {
  std::vector<std::uint32_t> bins(intervalsMs.size());
  std::transform(intervalsMs.begin(), intervalsMs.end(), bins.begin(), binOf);
  std::sort(bins.begin(), bins.end());
  FullestBin fullest;
  for (std::size_t start = 0; start < bins.size();) {
    std::size_t end = start;
    while (end < bins.size() && bins[end] == bins[start]) {
      ++end;
    }
    if (end - start > fullest.count) {  // strictly more: keeps the lowest bin on a tie
      fullest = {bins[start], end - start};
    }
    start = end;
  }
  return fullest;
}

// The bin holding the most values, the lowest such bin on a tie. At least one value.
template <typename BinOf>
FullestBin FullestBinOf(const std::vector<std::uint32_t>& intervalsMs, ValueRange range,
                        BinOf binOf) {
  const std::uint32_t lowest = binOf(range.lowest);
  const std::uint32_t highest = binOf(range.highest);
  if (highest - lowest < kDenseBinLimit) {
    return FullestOfDense(intervalsMs, lowest, highest, binOf);
  }
  return FullestOfSparse(intervalsMs, binOf);
}

std::uint32_t TriangularBin(std::uint32_t intervalMs) {
  return static_cast<std::uint32_t>(intervalMs * kTriangularBinNum / kTriangularBinDen);
}

std::uint32_t BaevskyBin(std::uint32_t intervalMs) {
  return intervalMs / kBaevskyBinMs;
}

void AddHistogram(const std::vector<std::uint32_t>& intervalsMs, Measures& measures) {
  const double count = static_cast<double>(intervalsMs.size());
  const ValueRange range = RangeOf(intervalsMs);
  // Lambdas rather than the functions themselves, so that the binning is inlined.
  const FullestBin triangular =
      FullestBinOf(intervalsMs, range, [](std::uint32_t x) { return TriangularBin(x); });
  measures.triangularIndex = count / triangular.count;

  const FullestBin mode =
      FullestBinOf(intervalsMs, range, [](std::uint32_t x) { return BaevskyBin(x); });
  const double modeS = (static_cast<double>(mode.bin) * kBaevskyBinMs + kBaevskyBinMs / 2.0) / 1000;
  const double modeAmplitudePct = 100.0 * mode.count / count;
  const double rangeS = (range.highest - range.lowest) / 1000.0;
  measures.baevskySi = IfFinite(modeAmplitudePct / (2 * modeS * rangeS));
  if (measures.baevskySi) {
    measures.baevskySiSqrt = std::sqrt(*measures.baevskySi);
  }
}

}  // namespace

double MeanInterval(const std::vector<std::uint32_t>& intervalsMs) {
  std::uint64_t sum = 0;
  for (const std::uint32_t interval : intervalsMs) {
    sum += interval;
  }
  return static_cast<double>(sum) / static_cast<double>(intervalsMs.size());
}

void AddTimeDomain(const std::vector<std::uint32_t>& intervalsMs, const std::vector<bool>& follows,
                   Measures& measures) {
  MomentSums sums;
  for (std::size_t i = 0; i < intervalsMs.size(); ++i) {
    sums.AddInterval(intervalsMs[i]);
    if (i > 0 && follows[i]) {
      sums.AddDifference(intervalsMs[i - 1], intervalsMs[i]);
    }
  }
  AddMoments(sums, measures);
  AddHistogram(intervalsMs, measures);
}

}  // namespace kep::hrv::internal
