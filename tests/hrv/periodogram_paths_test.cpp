// The spectrum's bits do not depend on how it is computed:
// - the sums of every lane width this processor runs, on any number of threads, are bit for bit
//   those that plain code on one thread forms point by point (ordered_sums.h), on the recordings
//   and on series whose sizes fall at the edges of lanes and blocks;
// - every kernel's PSD gives the bits of the plain kernel's (SSE2 or NEON pairs);
// - callers on many threads at once each get the spectrum of their own series.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hrv/hrv.h"
#include "hrv/kernels.h"
#include "hrv/measures_internal.h"
#include "hrv/periodogram_lanes.h"
#include "tests/hrv/ordered_sums.h"
#include "tests/hrv/rr_recordings.h"
#include "tests/hrv/series_maker.h"
#include "tests/reference/bit_pattern.h"

namespace kep::hrv {
namespace {

using internal::FrequencySums;
using kep_test::Bits;

constexpr unsigned kThreadCounts[] = {1, 2, 3, 7, 0};  // 0: one a core
constexpr std::size_t kWidths[] = {1, 2, 4, 8};

struct NamedSeries {
  std::string name;
  IntervalSeries series;
};

// Points at quarter turns of ω_1 (multiples of 500 s), whose phasors have exact zeros of either
// sign: every width keeps the sign of each zero term, as plain code does.
IntervalSeries QuarterTurns() {
  IntervalSeries series;
  for (std::uint64_t turn = 1; turn <= 9; ++turn) {
    series.Append(700 + static_cast<std::uint32_t>(turn) * 13, turn * 500'000);
  }
  return series;
}

// Series on which a lane or block boundary falls awkwardly, and every width must still give plain
// code's bits: fewer points than lanes; a block of 256 points and one point either side; several
// blocks and a short last one; exact zeros. The grid of 1000 frequencies is a multiple of no
// chain width, so every width also ends on a partly filled chain.
std::vector<NamedSeries> AwkwardSeries() {
  std::vector<NamedSeries> all;
  const struct {
    std::size_t count;
    std::uint64_t seed;
  } cases[] = {{3, 11}, {5, 12}, {7, 13}, {255, 14}, {256, 15}, {257, 16}, {1029, 17}};
  for (const auto& c : cases) {
    all.push_back(
        {std::to_string(c.count) + " random", kep_hrv_test::RandomSeries(c.count, c.seed)});
  }
  all.push_back({"quarter turns", QuarterTurns()});
  return all;
}

std::vector<NamedSeries> AllSeries() {
  std::vector<NamedSeries> all = AwkwardSeries();
  for (const kep_hrv_test::Recording& recording : kep_hrv_test::Recordings()) {
    all.push_back({recording.name, recording.series});
  }
  return all;
}

void ExpectSameBits(const FrequencySums& expected, const FrequencySums& actual) {
  for (std::size_t k = 0; k < kGridSize; ++k) {
    ASSERT_EQ(Bits(actual.yCos[k]), Bits(expected.yCos[k])) << "Σ y cos, f_" << k + 1;
    ASSERT_EQ(Bits(actual.ySin[k]), Bits(expected.ySin[k])) << "Σ y sin, f_" << k + 1;
    ASSERT_EQ(Bits(actual.cos2[k]), Bits(expected.cos2[k])) << "Σ cos 2ωt, f_" << k + 1;
    ASSERT_EQ(Bits(actual.halfSin2[k]), Bits(expected.halfSin2[k])) << "Σ sin 2ωt / 2, f_" << k + 1;
  }
}

std::vector<std::size_t> WidthsThatRun() {
  std::vector<std::size_t> widths;
  for (const std::size_t width : kWidths) {
    if (internal::RunsLanes(width)) {
      widths.push_back(width);
    } else {
      std::cout << "width " << width << " does not run on this processor: not tested\n";
    }
  }
  return widths;
}

TEST(HrvSpectrumPaths, SumsOfEveryWidthAndThreadCountEqualPlainCodeOnOneThread) {
  const std::vector<std::size_t> widths = WidthsThatRun();
  ASSERT_TRUE(internal::RunsLanes(1) && internal::RunsLanes(2));  // plain code runs everywhere
  const kep_hrv_test::OrderedSums ordered;
  for (const NamedSeries& named : AllSeries()) {
    SCOPED_TRACE(named.name);
    const double mean = internal::MeanInterval(named.series.IntervalsMs());
    const FrequencySums expected = ordered.Of(named.series, mean);
    for (const std::size_t width : widths) {
      for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << width << " lanes, " << threads << " threads");
        FrequencySums actual;
        internal::SumFrequencies(named.series, mean, threads, width, actual);
        ExpectSameBits(expected, actual);
      }
    }
  }
}

TEST(HrvSpectrumPaths, ThreadCountLeavesEveryPsdBitUnchanged) {
  for (const kep_hrv_test::Recording& recording : kep_hrv_test::Recordings()) {
    SCOPED_TRACE(recording.name);
    const auto alone = LombScargle(recording.series, SpectrumOptions{1});
    ASSERT_TRUE(alone);
    for (const unsigned threads : kThreadCounts) {
      const auto spectrum = LombScargle(recording.series, SpectrumOptions{threads});
      ASSERT_TRUE(spectrum);
      for (std::size_t k = 0; k < kGridSize; ++k) {
        ASSERT_EQ(Bits(spectrum->psdMs2PerHz[k]), Bits(alone->psdMs2PerHz[k]))
            << threads << " threads, f_" << k + 1;
      }
    }
  }
}

// Every kernel's PSD from the sums that this processor runs gives the plain kernel's bits, on the
// whole grid and on a stretch that ends beside unused lanes of every width.
TEST(HrvSpectrumPaths, WiderPsdFormsGiveTheBaselineFormsBits) {
  const internal::Kernel* baseline = internal::KernelsBegin();
  for (const NamedSeries& named : AllSeries()) {
    SCOPED_TRACE(named.name);
    FrequencySums sums;
    internal::SumFrequencies(named.series, internal::MeanInterval(named.series.IntervalsMs()), 1,
                             internal::kSelectedLanes, sums);
    const double count = static_cast<double>(named.series.Size());
    const double durationS = 300;
    for (const std::size_t first : {std::size_t{0}, std::size_t{5}}) {
      const PeriodogramSums stretch{sums.yCos.data() + first, sums.ySin.data() + first,
                                    sums.cos2.data() + first, sums.halfSin2.data() + first,
                                    kGridSize - 2 * first - 1};
      std::vector<double> expected(stretch.size);
      baseline->psd(durationS, count, stretch, expected.data());
      for (const internal::Kernel* form = baseline; form != internal::KernelsEnd(); ++form) {
        if (!internal::RunsHere(*form)) {
          std::cout << "[ SKIPPED  ] the " << form->name << " form: not on this processor\n";
          continue;
        }
        std::vector<double> actual(stretch.size);
        form->psd(durationS, count, stretch, actual.data());
        for (std::size_t i = 0; i < stretch.size; ++i) {
          ASSERT_EQ(Bits(actual[i]), Bits(expected[i])) << form->name << ", f_" << first + i + 1;
        }
      }
    }
  }
}

// Callers on several threads at once share the pool: each gets the spectrum of its own series.
TEST(HrvSpectrumPaths, ConcurrentCallersGetTheirOwnSpectra) {
  constexpr int kRounds = 5;
  std::vector<NamedSeries> all = AllSeries();
  std::vector<std::optional<Spectrum>> expected;
  for (const NamedSeries& named : all) {
    expected.push_back(LombScargle(named.series, SpectrumOptions{1}));
  }
  std::vector<int> mismatches(all.size(), 0);
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < all.size(); ++i) {
    callers.emplace_back([&, i] {
      for (int round = 0; round < kRounds; ++round) {
        const auto spectrum = LombScargle(all[i].series, SpectrumOptions{0});
        mismatches[i] += spectrum.has_value() != expected[i].has_value() ||
                         (spectrum && spectrum->psdMs2PerHz != expected[i]->psdMs2PerHz);
      }
    });
  }
  for (std::thread& caller : callers) {
    caller.join();
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(mismatches[i], 0) << all[i].name;
  }
}

// Many series at once, one a thread: each gets what Analyze gives it alone, in its place, those
// too short for any measure included.
TEST(HrvAnalyzeEach, GivesEachSeriesItsOwnAnalysisInOrder) {
  std::vector<NamedSeries> all = AllSeries();
  all.push_back({"two intervals", IntervalSeries::FromIntervals({800, 810})});
  all.push_back({"none", IntervalSeries()});
  std::vector<const IntervalSeries*> series;
  for (const NamedSeries& named : all) {
    series.push_back(&named.series);
  }
  for (const unsigned threads : kThreadCounts) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    const std::vector<Analysis> each = AnalyzeEach(series, SpectrumOptions{threads});
    ASSERT_EQ(each.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      SCOPED_TRACE(all[i].name);
      const Analysis alone = Analyze(all[i].series, SpectrumOptions{1});
      const auto expected = NamedMeasures(alone.measures);
      const auto actual = NamedMeasures(each[i].measures);
      for (std::size_t m = 0; m < kMeasureCount; ++m) {
        ASSERT_EQ(actual[m].value.has_value(), expected[m].value.has_value()) << expected[m].name;
        if (expected[m].value) {
          EXPECT_EQ(Bits(*actual[m].value), Bits(*expected[m].value)) << expected[m].name;
        }
      }
      ASSERT_EQ(each[i].spectrum.has_value(), alone.spectrum.has_value());
      if (alone.spectrum) {
        EXPECT_EQ(each[i].spectrum->psdMs2PerHz, alone.spectrum->psdMs2PerHz);
      }
    }
  }
  EXPECT_TRUE(AnalyzeEach({}).empty());
}

}  // namespace
}  // namespace kep::hrv
