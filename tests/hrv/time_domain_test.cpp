// Time-domain, Poincaré and histogram measures against values worked out by hand (exact
// rational arithmetic, rounded once).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hrv/hrv.h"

namespace kep::hrv {
namespace {

// Exact sums rounded once, then divided and rooted, against exactly rounded values: a few ulps.
constexpr double kRelativeTolerance = 1e-13;
constexpr std::optional<double> kNull = std::nullopt;

using Expected = std::map<std::string, std::optional<double>>;

struct Case {
  const char* name;
  std::vector<std::uint32_t> intervalsMs;
  Expected expected;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // SD2's radicand 2 * 100 - 0.5 * 450 is negative; |d| = 20 is not above 20.
      {"three_intervals",
       {800, 810, 790},
       {{"mean_rr_ms", 800},
        {"sdnn_ms", 10},
        {"rmssd_ms", 15.811388300841896},
        {"sdsd_ms", 21.213203435596427},
        {"pnn50_pct", 0},
        {"pnn20_pct", 0},
        {"mean_hr_bpm", 75.007813720893893},
        {"sd1_ms", 15},
        {"sd2_ms", kNull},
        {"sd1_sd2", kNull},
        {"triangular_index", 3},
        {"baevsky_si", 2020.2020202020201},
        {"baevsky_si_sqrt", 44.946657497549474}}},
      // Baevsky bins 16 and 17 tie: the lower one is the mode (Mo 0.825 s).
      {"mode_tie",
       {800, 860, 805, 870},
       {{"mean_rr_ms", 833.75},
        {"sdnn_ms", 36.371921404658657},
        {"rmssd_ms", 60.138728508895717},
        {"sdsd_ms", 67.884706181387671},
        {"pnn50_pct", 100},
        {"pnn20_pct", 100},
        {"mean_hr_bpm", 72.066780148131912},
        {"sd1_ms", 48.001736079715563},
        {"sd2_ms", 18.484227510682363},
        {"sd1_sd2", 2.596902470063978},
        {"triangular_index", 4},
        {"baevsky_si", 432.90043290043292},
        {"baevsky_si_sqrt", 20.806259464411976}}},
      // 1000 ms = 128 * 7.8125 opens its triangular bin (with 1007; 992 is in bin 126).
      {"bin_edges",
       {1000, 1007, 992, 1000, 1008, 849, 850},
       {{"mean_rr_ms", 958},
        {"sdnn_ms", 74.307917927140622},
        {"rmssd_ms", 65.426803885461709},
        {"sdsd_ms", 66.232922327193151},
        {"pnn50_pct", 16.666666666666668},
        {"pnn20_pct", 16.666666666666668},
        {"mean_hr_bpm", 62.978601920085787},
        {"sd1_ms", 46.833748515360163},
        {"sd2_ms", 94.074084281130965},
        {"sd1_sd2", 0.49783900500590794},
        {"triangular_index", 2.3333333333333335},
        {"baevsky_si", 175.31172616308373},
        {"baevsky_si_sqrt", 13.240533454626506}}},
      // 850 opens Baevsky bin 17 (with 899), so bins 16 and 17 tie at two.
      {"baevsky_bin_edge",
       {849, 850, 899, 800, 1000},
       {{"baevsky_si", 100 * 2.0 / 5 / (2 * 0.825 * 0.2)}}},
      // No spread: SD1/SD2 and Baevsky's index divide by zero and do not exist.
      {"constant",
       {800, 800, 800, 800},
       {{"mean_rr_ms", 800},
        {"sdnn_ms", 0},
        {"rmssd_ms", 0},
        {"sdsd_ms", 0},
        {"pnn50_pct", 0},
        {"pnn20_pct", 0},
        {"mean_hr_bpm", 75},
        {"sd1_ms", 0},
        {"sd2_ms", 0},
        {"sd1_sd2", kNull},
        {"triangular_index", 1},
        {"baevsky_si", kNull},
        {"baevsky_si_sqrt", kNull}}},
      // Bins hundreds of millions apart are counted too; differences beyond 32 bits are exact.
      {"wide_values",
       {350, 4000000000u, 4000000010u, 1550},
       {{"mean_rr_ms", 2000000477.5},
        {"sdnn_ms", 2309400531.1625504},
        {"rmssd_ms", 3265985552.1216712},
        {"sdsd_ms", 3999999055.0000143},
        {"pnn50_pct", 66.666666666666671},
        {"pnn20_pct", 66.666666666666671},
        {"mean_hr_bpm", 52.534569711981554},
        {"sd1_ms", 2828426456.530292},
        {"sd2_ms", 1632992776.0609472},
        {"sd1_sd2", 1.732050807568746},
        {"triangular_index", 4},
        {"baevsky_si", 1.5625001230468855e-12},
        {"baevsky_si_sqrt", 1.2500000492187532e-06}}},
      // A 0 ms interval has no heart rate: the mean rate does not exist, the rest does.
      {"zero_interval",
       {0, 800, 810},
       {{"mean_rr_ms", 536.66666666666663},
        {"mean_hr_bpm", kNull},
        {"sd1_ms", 395},
        {"triangular_index", 3},
        {"baevsky_si", 49.881531363012847}}},
  };
  return cases;
}

std::map<std::string, std::optional<double>> ByName(const Measures& measures) {
  std::map<std::string, std::optional<double>> byName;
  for (const NamedMeasure& measure : NamedMeasures(measures)) {
    byName[measure.name] = measure.value;
  }
  return byName;
}

TEST(HrvTimeDomain, HandComputedCases) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const auto actual = ByName(Analyze(IntervalSeries::FromIntervals(c.intervalsMs)).measures);
    for (const auto& [name, expected] : c.expected) {
      SCOPED_TRACE(name);
      ASSERT_EQ(actual.count(name), 1u);
      const std::optional<double>& value = actual.at(name);
      ASSERT_EQ(value.has_value(), expected.has_value());
      if (expected) {
        EXPECT_NEAR(*value, *expected, std::fabs(*expected) * kRelativeTolerance);
      }
    }
  }
}

TEST(HrvTimeDomain, ShortSeriesHaveNoMeasures) {
  for (const std::vector<std::uint32_t>& intervals :
       {std::vector<std::uint32_t>{}, {800}, {800, 810}}) {
    const Analysis analysis = Analyze(IntervalSeries::FromIntervals(intervals));
    EXPECT_FALSE(analysis.spectrum);
    for (const NamedMeasure& measure : NamedMeasures(analysis.measures)) {
      EXPECT_FALSE(measure.value) << measure.name << " of " << intervals.size() << " intervals";
    }
  }
}

TEST(HrvTimeDomain, ReportNamesAreDistinctAndInOrder) {
  const auto named = NamedMeasures(Measures{});
  EXPECT_STREQ(named.front().name, "mean_rr_ms");
  EXPECT_STREQ(named.back().name, "hf_peak_hz");
  std::map<std::string, int> seen;
  for (const NamedMeasure& measure : named) {
    EXPECT_EQ(++seen[measure.name], 1) << measure.name;
  }
}

// Only the accepted intervals count: rejected values change the times, not these measures.
void ExpectNear(const std::optional<double>& measured, double expected) {
  ASSERT_TRUE(measured.has_value());
  EXPECT_NEAR(*measured, expected, kRelativeTolerance * std::fabs(expected));
}

// A value left out between two accepted intervals (a jump in the end times) ends the pair: the
// successive differences are those of neighbours in the recording only, and the divisors count
// them. The measures of the intervals alone do not change.
TEST(HrvTimeDomain, SuccessiveDifferencesPairOnlyNeighbours) {
  const std::vector<std::uint32_t> intervals = {812, 790, 845, 830, 801, 799};
  struct GapCase {
    const char* name;
    std::vector<bool> gapBefore;      // a rejected 5 s value before interval i
    std::vector<double> differences;  // of the neighbours, by hand
  };
  const GapCase cases[] = {
      {"none", {false, false, false, false, false, false}, {-22, 55, -15, -29, -2}},
      {"one in the middle", {false, false, false, true, false, false}, {-22, 55, -29, -2}},
      {"before the second and the last", {false, true, false, false, false, true}, {55, -15, -29}},
  };
  const auto plain = Analyze(IntervalSeries::FromIntervals(intervals)).measures;
  for (const GapCase& c : cases) {
    SCOPED_TRACE(c.name);
    IntervalSeries series;
    std::uint64_t endMs = 0;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
      endMs += intervals[i] + (c.gapBefore[i] ? 5000 : 0);
      series.Append(intervals[i], endMs);
    }
    const Measures m = Analyze(series).measures;
    const double pairs = static_cast<double>(c.differences.size());
    double squares = 0;
    double sum = 0;
    double over20 = 0;
    for (const double d : c.differences) {
      squares += d * d;
      sum += d;
      over20 += std::fabs(d) > 20 ? 1 : 0;
    }
    double deviations = 0;
    for (const double d : c.differences) {
      deviations += (d - sum / pairs) * (d - sum / pairs);
    }
    EXPECT_EQ(m.pairs, pairs);
    ExpectNear(m.rmssdMs, std::sqrt(squares / pairs));
    ExpectNear(m.sdsdMs, std::sqrt(deviations / (pairs - 1)));
    ExpectNear(m.sd1Ms, std::sqrt(deviations / (pairs - 1) / 2));
    ExpectNear(m.pnn20Pct, 100 * over20 / pairs);
    EXPECT_EQ(m.pnn50Pct, 100 * 1 / pairs);  // only 55 is above 50
    EXPECT_EQ(m.meanRrMs, plain.meanRrMs);
    EXPECT_EQ(m.sdnnMs, plain.sdnnMs);
    EXPECT_EQ(m.triangularIndex, plain.triangularIndex);
  }
  // Every interval after a left-out value: no pair, so no measure of differences.
  IntervalSeries apart;
  std::uint64_t endMs = 0;
  for (const std::uint32_t interval : intervals) {
    endMs += interval + 5000;
    apart.Append(interval, endMs);
  }
  const Measures none = Analyze(apart).measures;
  EXPECT_EQ(none.pairs, 0.0);
  for (const auto& measure :
       {none.rmssdMs, none.sdsdMs, none.pnn50Pct, none.pnn20Pct, none.sd1Ms, none.sd2Ms}) {
    EXPECT_FALSE(measure.has_value());
  }
  EXPECT_EQ(none.sdnnMs, plain.sdnnMs);
}

}  // namespace
}  // namespace kep::hrv
