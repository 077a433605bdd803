// The Lomb-Scargle spectrum and its band measures: against a direct long-double evaluation of the
// definition, on sinusoids of known power, and at the edges of the bands and of existence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <vector>

#include "hrv/hrv.h"
#include "hrv/measures_internal.h"
#include "tests/hrv/direct_lomb_scargle.h"
#include "tests/hrv/series_maker.h"
#include "tests/reference/bit_pattern.h"

namespace kep::hrv {
namespace {

using kep_hrv_test::DirectLombScargle;
using kep_hrv_test::Real;
using kep_hrv_test::Sinusoid;

constexpr double kAgreement = 1e-9;   // fast spectrum against the direct sum, relative
constexpr double kPowerShare = 0.01;  // a sinusoid's or a band-limited series' power

double Relative(double actual, long double expected) {
  return static_cast<double>(fabsl(actual - expected) / fabsl(expected));
}

// Band power from the direct PSD, over grid points first..last.
long double DirectBand(const std::vector<Real>& psd, std::size_t first, std::size_t last) {
  long double power = 0;
  for (std::size_t k = first; k <= last; ++k) {
    power += psd[k - 1] * 0.0005L;
  }
  return power;
}

void ExpectAgreesWithDirect(const IntervalSeries& series) {
  const Analysis analysis = Analyze(series);
  ASSERT_TRUE(analysis.spectrum);
  const auto direct = DirectLombScargle(series.IntervalsMs(), series.EndTimesMs());
  const std::vector<double>& psd = analysis.spectrum->psdMs2PerHz;
  ASSERT_EQ(psd.size(), kGridSize);
  const long double largest = *std::max_element(direct.psd.begin(), direct.psd.end());
  for (std::size_t k = 0; k < kGridSize; ++k) {
    ASSERT_LE(fabsl(psd[k] - direct.psd[k]) / largest, kAgreement) << "f = " << (k + 1) * 0.0005;
  }
  const Measures& m = analysis.measures;
  ASSERT_TRUE(m.lfMs2 && m.hfMs2);
  EXPECT_LE(Relative(*m.lfMs2, DirectBand(direct.psd, 80, 299)), kAgreement);
  EXPECT_LE(Relative(*m.hfMs2, DirectBand(direct.psd, 300, 799)), kAgreement);
  if (direct.durationS >= 300) {
    ASSERT_TRUE(m.vlfMs2);
    EXPECT_LE(Relative(*m.vlfMs2, DirectBand(direct.psd, 7, 79)), kAgreement);
  }
}

// The reference itself, on a few points, against the formula with sinl and cosl of 2πft. The
// formula's phases, up to ωt = π t for times of a day, carry the rounding of their size; where long
// double is just double (armhf) that dominates.
TEST(HrvLombScargle, DirectReferenceFollowsTheFormula) {
  const IntervalSeries series = kep_hrv_test::RandomSeries(7, 99);
  const auto direct = DirectLombScargle(series.IntervalsMs(), series.EndTimesMs());
  const std::size_t n = series.Size();
  const std::vector<std::uint64_t> endMs = series.EndTimesMs();
  const Real largestPhase = kep_hrv_test::kPiL * endMs.back() / 1000;
  const Real tolerance = 100 * LDBL_EPSILON * largestPhase;
  Real mean = 0;
  for (const std::uint32_t x : series.IntervalsMs()) {
    mean += x;
  }
  mean /= n;
  for (std::size_t k = 1; k <= kGridSize; k += 37) {
    const Real omega = 2 * kep_hrv_test::kPiL * k * 0.0005L;
    Real sin2 = 0, cos2 = 0;
    for (const std::uint64_t t : endMs) {
      sin2 += sinl(2 * omega * t / 1000);
      cos2 += cosl(2 * omega * t / 1000);
    }
    const Real tau = atan2l(sin2, cos2) / (2 * omega);
    Real yc = 0, ys = 0, cc = 0, ss = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Real phase = omega * (endMs[i] / 1000.0L - tau);
      const Real y = series.IntervalsMs()[i] - mean;
      yc += y * cosl(phase);
      ys += y * sinl(phase);
      cc += cosl(phase) * cosl(phase);
      ss += sinl(phase) * sinl(phase);
    }
    const Real psd = 2 * direct.durationS / n * (yc * yc / cc + ys * ys / ss) / 2;
    EXPECT_LE(fabsl(direct.psd[k - 1] - psd) / psd, tolerance) << "k = " << k;
  }
}

TEST(HrvLombScargle, RandomSeriesAgreeWithDirectSum) {
  const struct {
    std::size_t count;
    std::uint64_t seed;
  } cases[] = {{3, 1}, {4, 2}, {9, 3}, {150, 4}, {1000, 5}, {4000, 6}, {25000, 7}, {100000, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    if (!kep_hrv_test::DirectSumAffordable(c.count)) {
      std::cout << "skipped " << c.count << " intervals: long double is emulated here\n";
      continue;
    }
    ExpectAgreesWithDirect(kep_hrv_test::RandomSeries(c.count, c.seed));
  }
}

// Beats at whole seconds: at 0.5 Hz every 2ωt is a whole turn, so Σ sin² ω(t-τ) is zero.
TEST(HrvLombScargle, BeatsOnWholeSecondsStayFinite) {
  IntervalSeries series;
  for (std::uint32_t i = 1; i <= 400; ++i) {
    series.Append(i % 2 == 0 ? 900 : 1100, 1000ull * i);
  }
  const auto spectrum = LombScargle(series);
  ASSERT_TRUE(spectrum);
  for (const double psd : spectrum->psdMs2PerHz) {
    ASSERT_TRUE(std::isfinite(psd));
  }
  ExpectAgreesWithDirect(series);
}

// 30 minutes: see BandLimitedPowerMatchesVariance.
TEST(HrvLombScargle, SinusoidShowsItsFrequencyAndPower) {
  const struct {
    double frequencyHz;
    double amplitudeMs;
    std::size_t firstK, lastK;
  } cases[] = {{0.02, 30, 7, 79}, {0.1, 40, 80, 299}, {0.25, 25, 300, 799}, {0.3, 8, 300, 799}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequencyHz);
    const Analysis analysis =
        Analyze(kep_hrv_test::Modulated(850, {{c.frequencyHz, c.amplitudeMs, 0.3}}, 1800));
    ASSERT_TRUE(analysis.spectrum);
    const std::vector<double>& psd = analysis.spectrum->psdMs2PerHz;
    const auto peak = std::max_element(psd.begin(), psd.end()) - psd.begin();
    EXPECT_DOUBLE_EQ(analysis.spectrum->frequencyHz[peak], c.frequencyHz);
    double power = 0;
    for (std::size_t k = c.firstK; k <= c.lastK; ++k) {
      power += psd[k - 1] * kGridStepHz;
    }
    const double expected = c.amplitudeMs * c.amplitudeMs / 2;
    EXPECT_NEAR(power, expected, expected * kPowerShare);
  }
  const Measures m = Analyze(kep_hrv_test::Modulated(850, {{0.1, 40, 0.3}}, 1800)).measures;
  EXPECT_DOUBLE_EQ(*m.lfPeakHz, 0.1);
  EXPECT_NEAR(*m.lfMs2, 800, 800 * kPowerShare);
}

// Under 2000 s, so that the 0.0005 Hz grid resolves every spectral line (its width is 1 / T).
TEST(HrvLombScargle, BandLimitedPowerMatchesVariance) {
  const std::vector<Sinusoid> sinusoids = {{0.012, 15, 0.1}, {0.031, 10, 2.0}, {0.065, 20, 4.1},
                                           {0.094, 12, 1.3}, {0.123, 9, 5.5},  {0.18, 14, 0.7},
                                           {0.22, 11, 3.3},  {0.29, 7, 2.2},   {0.35, 9, 6.0}};
  const IntervalSeries series = kep_hrv_test::Modulated(800, sinusoids, 1800);
  const Measures m = Analyze(series).measures;
  ASSERT_TRUE(m.vlfMs2 && m.lfMs2 && m.hfMs2);
  const double variance = std::pow(*m.sdnnMs, 2);
  EXPECT_NEAR(*m.vlfMs2 + *m.lfMs2 + *m.hfMs2, variance, variance * kPowerShare);
}

// Unit PSD at one grid point at a time shows which band takes it.
TEST(HrvLombScargle, BandEdgesFollowTheGrid) {
  const struct {
    std::size_t k;
    bool vlf, lf, hf;
  } cases[] = {{6, false, false, false},  {7, true, false, false},   {79, true, false, false},
               {80, false, true, false},  {299, false, true, false}, {300, false, false, true},
               {799, false, false, true}, {800, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    Spectrum spectrum;
    spectrum.durationS = 300;
    for (std::size_t k = 1; k <= kGridSize; ++k) {
      spectrum.frequencyHz.push_back(k / 2000.0);
      spectrum.psdMs2PerHz.push_back(k == c.k ? 1.0 : 0.0);
    }
    Measures m;
    AddSpectralMeasures(spectrum, m);
    EXPECT_EQ(*m.vlfMs2 > 0, c.vlf);
    EXPECT_EQ(*m.lfMs2 > 0, c.lf);
    EXPECT_EQ(*m.hfMs2 > 0, c.hf);
    EXPECT_EQ(m.lfPeakHz.has_value(), c.lf);
    EXPECT_EQ(m.hfPeakHz.has_value(), c.hf);
    EXPECT_EQ(m.lfNu.has_value(), c.lf || c.hf);
    EXPECT_EQ(m.lfHf.has_value(), c.hf);
  }
}

// The spectrum needs 120 s, VLF 300 s; T = t_n - t_1 + x_1.
TEST(HrvLombScargle, DurationDecidesWhatExists) {
  const struct {
    std::uint64_t lastEndMs;
    bool spectrum, vlf;
  } cases[] = {{119'999, false, false},
               {120'000, true, false},
               {299'999, true, false},
               {300'000, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastEndMs);
    IntervalSeries series;
    series.Append(800, 800);
    series.Append(850, 1650);
    series.Append(820, c.lastEndMs);
    const Analysis analysis = Analyze(series);
    EXPECT_EQ(analysis.spectrum.has_value(), c.spectrum);
    EXPECT_EQ(analysis.measures.lfMs2.has_value(), c.spectrum);
    EXPECT_EQ(analysis.measures.hfMs2.has_value(), c.spectrum);
    EXPECT_EQ(analysis.measures.vlfMs2.has_value(), c.vlf);
    if (analysis.spectrum) {
      EXPECT_DOUBLE_EQ(analysis.spectrum->durationS, c.lastEndMs / 1000.0);
    }
  }
}

// A flat series has zero power: ratios and peaks do not exist, the powers are 0.
TEST(HrvLombScargle, FlatSeriesHasNoRatiosOrPeaks) {
  const Measures m =
      Analyze(IntervalSeries::FromIntervals(std::vector<std::uint32_t>(500, 800))).measures;
  EXPECT_EQ(m.vlfMs2, 0.0);
  EXPECT_EQ(m.lfMs2, 0.0);
  EXPECT_EQ(m.hfMs2, 0.0);
  EXPECT_FALSE(m.lfNu || m.hfNu || m.lfHf || m.lfPeakHz || m.hfPeakHz);
}

TEST(HrvLombScargle, GridIsTheNearestDoubleToEachFrequency) {
  const auto spectrum = LombScargle(kep_hrv_test::RandomSeries(500, 3));
  ASSERT_TRUE(spectrum);
  ASSERT_EQ(spectrum->frequencyHz.size(), kGridSize);
  EXPECT_EQ(spectrum->frequencyHz.front(), 0.0005);
  EXPECT_EQ(spectrum->frequencyHz[199], 0.1);
  EXPECT_EQ(spectrum->frequencyHz.back(), 0.5);
}

// The PSD from given sums, one frequency per case: the half angle in each quadrant (the square
// root taken for cos 2ωτ of either sign), signed zeros, all 2ωt in phase (R = 0, and R = n with
// the sine term 0). Computed side by side, each frequency gets the bits it gets alone, and the
// value of the formula with τ from atan2.
TEST(HrvLombScarglePsd, EveryCaseAloneAndSideBySideFollowsTheFormula) {
  constexpr double kCount = 40;
  constexpr double kDurationS = 150;
  constexpr double kFormulaAgreement = 1e-13;
  const struct {
    double yCos, ySin, cos2, halfSin2;
  } cases[] = {
      {120.5, -33.25, 7.5, 1.25},     // cos 2ωτ > 0, sin > 0
      {-80, 41, 6, -2.5},             // cos 2ωτ > 0, sin < 0
      {15, 99, -9, 3.5},              // cos 2ωτ < 0, sin > 0
      {-64, -12.5, -11, -4.25},       // cos 2ωτ < 0, sin < 0
      {33, 44, -0.0, 5},              // cos 2ωτ = -0
      {52, -7, -3, -0.0},             // sin 2ωτ = -0: ωτ = π/2
      {10, 20, 0, 0},                 // R = 0: τ = 0
      {70, 1e-9, kCount, 0},          // every 2ωt in phase: no sine term
      {-5.5, 18.75, 0.125, -0.0625},  // the odd one out, beside an unused lane
  };
  constexpr std::size_t kCases = std::size(cases);
  double yCos[kCases], ySin[kCases], cos2[kCases], halfSin2[kCases], together[kCases];
  for (std::size_t i = 0; i < kCases; ++i) {
    yCos[i] = cases[i].yCos;
    ySin[i] = cases[i].ySin;
    cos2[i] = cases[i].cos2;
    halfSin2[i] = cases[i].halfSin2;
  }
  LombScarglePsd(kDurationS, kCount, {yCos, ySin, cos2, halfSin2, kCases}, together);
  for (std::size_t i = 0; i < kCases; ++i) {
    SCOPED_TRACE(i);
    double alone = 0;
    LombScarglePsd(kDurationS, kCount, {&yCos[i], &ySin[i], &cos2[i], &halfSin2[i], 1}, &alone);
    EXPECT_EQ(kep_test::Bits(alone), kep_test::Bits(together[i]));

    const Real sin2 = 2 * static_cast<Real>(halfSin2[i]);
    const Real tau = atan2l(sin2, cos2[i]) / 2;
    const Real resultant = hypotl(cos2[i], sin2);
    const Real inPhase = cosl(tau) * yCos[i] + sinl(tau) * ySin[i];
    const Real quadrature = cosl(tau) * ySin[i] - sinl(tau) * yCos[i];
    const Real sinSquares = (kCount - resultant) / 2;
    const Real sinTerm = sinSquares > 0 ? quadrature * quadrature / sinSquares : 0;
    const Real power = (inPhase * inPhase / ((kCount + resultant) / 2) + sinTerm) / 2;
    const Real expected = 2 * kDurationS / kCount * power;
    EXPECT_LE(Relative(alone, expected), kFormulaAgreement) << alone << " vs " << expected;
  }
}

}  // namespace
}  // namespace kep::hrv
