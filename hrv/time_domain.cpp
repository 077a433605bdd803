// Time-domain, Poincaré and histogram measures.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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

FullestBin FullestOfDense(const std::vector<std::uint32_t>& bins, std::uint32_t lowest,
                          std::uint32_t highest) {
  std::vector<std::size_t> counts(highest - lowest + 1, 0);
  for (const std::uint32_t bin : bins) {
    ++counts[bin - lowest];
  }
  // max_element returns the first of equal maxima: the lowest bin on a tie.
  const auto fullest = std::max_element(counts.begin(), counts.end());
  return {lowest + static_cast<std::uint32_t>(fullest - counts.begin()), *fullest};
}

FullestBin FullestOfSparse(std::vector<std::uint32_t> bins) {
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
FullestBin Fullest(const std::vector<std::uint32_t>& bins) {
  const auto [lowest, highest] = std::minmax_element(bins.begin(), bins.end());
  if (*highest - *lowest < kDenseBinLimit) {
    return FullestOfDense(bins, *lowest, *highest);
  }
  return FullestOfSparse(bins);
}

template <typename BinOf>
FullestBin FullestBinOf(const std::vector<std::uint32_t>& intervalsMs, BinOf binOf) {
  std::vector<std::uint32_t> bins(intervalsMs.size());
  std::transform(intervalsMs.begin(), intervalsMs.end(), bins.begin(), binOf);
  return Fullest(bins);
}

std::uint32_t TriangularBin(std::uint32_t intervalMs) {
  return static_cast<std::uint32_t>(intervalMs * kTriangularBinNum / kTriangularBinDen);
}

std::uint32_t BaevskyBin(std::uint32_t intervalMs) {
  return intervalMs / kBaevskyBinMs;
}

double SumOfSquaredDeviations(const std::vector<std::uint32_t>& intervalsMs, double mean) {
  double sum = 0;
  for (const std::uint32_t interval : intervalsMs) {
    const double deviation = interval - mean;
    sum += deviation * deviation;
  }
  return sum;
}

// Successive differences are formed exactly in 64 bits before they become doubles.
double Difference(std::uint32_t from, std::uint32_t to) {
  return static_cast<double>(static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from));
}

struct Differences {
  std::size_t pairs = 0;
  double sumOfSquares = 0;
  double sumOfSquaredDeviations = 0;  // from their mean
  std::size_t over50 = 0;
  std::size_t over20 = 0;
};

// The differences of the pairs of neighbours only: a value left out between two intervals would
// make their difference span three beats.
Differences DescribeDifferences(const std::vector<std::uint32_t>& intervalsMs,
                                const std::vector<bool>& follows) {
  Differences differences;
  // Exact in 64 bits: the sum of the differences, for their mean.
  std::int64_t sum = 0;
  for (std::size_t i = 1; i < intervalsMs.size(); ++i) {
    if (follows[i]) {
      ++differences.pairs;
      sum +=
          static_cast<std::int64_t>(intervalsMs[i]) - static_cast<std::int64_t>(intervalsMs[i - 1]);
    }
  }
  if (differences.pairs == 0) {
    return differences;
  }
  const double mean = static_cast<double>(sum) / static_cast<double>(differences.pairs);
  for (std::size_t i = 1; i < intervalsMs.size(); ++i) {
    if (!follows[i]) {
      continue;
    }
    const double difference = Difference(intervalsMs[i - 1], intervalsMs[i]);
    differences.sumOfSquares += difference * difference;
    differences.sumOfSquaredDeviations += (difference - mean) * (difference - mean);
    differences.over50 += std::fabs(difference) > 50 ? 1 : 0;
    differences.over20 += std::fabs(difference) > 20 ? 1 : 0;
  }
  return differences;
}

double MeanHeartRate(const std::vector<std::uint32_t>& intervalsMs) {
  double sum = 0;
  for (const std::uint32_t interval : intervalsMs) {
    sum += 60000.0 / interval;
  }
  return sum / intervalsMs.size();
}

void AddPoincare(double varianceOfIntervals, double varianceOfDifferences, Measures& measures) {
  const double sdsd = std::sqrt(varianceOfDifferences);
  measures.sd1Ms = std::sqrt(0.5) * sdsd;
  // 2 sdnn² - 0.5 sdsd² can be negative for a short series: then SD2 does not exist.
  const double sd2Squared = 2 * varianceOfIntervals - 0.5 * varianceOfDifferences;
  if (sd2Squared >= 0) {
    measures.sd2Ms = std::sqrt(sd2Squared);
    measures.sd1Sd2 = IfFinite(*measures.sd1Ms / *measures.sd2Ms);
  }
}

void AddHistogram(const std::vector<std::uint32_t>& intervalsMs, Measures& measures) {
  const double count = static_cast<double>(intervalsMs.size());
  measures.triangularIndex = count / FullestBinOf(intervalsMs, TriangularBin).count;

  const FullestBin mode = FullestBinOf(intervalsMs, BaevskyBin);
  const double modeS = (static_cast<double>(mode.bin) * kBaevskyBinMs + kBaevskyBinMs / 2.0) / 1000;
  const double modeAmplitudePct = 100.0 * mode.count / count;
  const auto [lowest, highest] = std::minmax_element(intervalsMs.begin(), intervalsMs.end());
  const double rangeS = (*highest - *lowest) / 1000.0;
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
  const double count = static_cast<double>(intervalsMs.size());
  const double mean = MeanInterval(intervalsMs);
  const double variance = SumOfSquaredDeviations(intervalsMs, mean) / (count - 1);
  const Differences differences = DescribeDifferences(intervalsMs, follows);
  const double pairs = static_cast<double>(differences.pairs);

  measures.meanRrMs = mean;
  measures.sdnnMs = std::sqrt(variance);
  measures.pairs = pairs;
  if (differences.pairs >= 1) {
    measures.rmssdMs = std::sqrt(differences.sumOfSquares / pairs);
    measures.pnn50Pct = 100.0 * static_cast<double>(differences.over50) / pairs;
    measures.pnn20Pct = 100.0 * static_cast<double>(differences.over20) / pairs;
  }
  measures.meanHrBpm = IfFinite(MeanHeartRate(intervalsMs));  // a 0 ms interval has no rate
  if (differences.pairs >= 2) {
    const double varianceOfDifferences = differences.sumOfSquaredDeviations / (pairs - 1);
    measures.sdsdMs = std::sqrt(varianceOfDifferences);
    AddPoincare(variance, varianceOfDifferences, measures);
  }
  AddHistogram(intervalsMs, measures);
}

}  // namespace kep::hrv::internal
