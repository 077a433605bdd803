#include "beats/scoring.h"

#include <gtest/gtest.h>

#include <vector>

namespace kep::beats {
namespace {

constexpr double kExact = 1e-12;  // seconds or ms formed by a few roundings

ScoredTimes Everything() {
  return ScoredTimes{{-1e9, 1e9}, {}};
}

TEST(ScoringTest, MatchesEachBeatOnceClosestPairsFirst) {
  struct Case {
    const char* name;
    std::vector<double> reference;
    std::vector<double> detected;
    Tally wide;    // within kMatchWindowS
    Tally narrow;  // within kPlacementWindowS
  };
  const Case cases[] = {
      {"exact", {1, 2, 3}, {1, 2, 3}, {3, 0, 0}, {3, 0, 0}},
      {"placed 0.1 s late", {1, 2}, {1.1, 2.1}, {2, 0, 0}, {0, 2, 2}},
      {"beyond the window", {1}, {1.2}, {0, 1, 1}, {0, 1, 1}},
      {"two detections of one beat", {1}, {0.95, 1.02}, {1, 0, 1}, {1, 0, 1}},
      // The closer pair wins even though the earlier reference beat comes first.
      {"a detection between two beats", {1.0, 1.2}, {1.14}, {1, 1, 0}, {0, 2, 1}},
      {"missed and extra", {1, 2, 3}, {1, 2.5, 3}, {2, 1, 1}, {2, 1, 1}},
      {"none detected", {1, 2}, {}, {0, 2, 0}, {0, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Comparison comparison = Compare(c.reference, c.detected, Everything());
    EXPECT_EQ(comparison.atMatchWindow.truePositives, c.wide.truePositives);
    EXPECT_EQ(comparison.atMatchWindow.falseNegatives, c.wide.falseNegatives);
    EXPECT_EQ(comparison.atMatchWindow.falsePositives, c.wide.falsePositives);
    EXPECT_EQ(comparison.atPlacementWindow.truePositives, c.narrow.truePositives);
    EXPECT_EQ(comparison.atPlacementWindow.falseNegatives, c.narrow.falseNegatives);
    EXPECT_EQ(comparison.atPlacementWindow.falsePositives, c.narrow.falsePositives);
    EXPECT_EQ(comparison.errorsS.size(), static_cast<std::size_t>(c.wide.truePositives));
  }
}

TEST(ScoringTest, LeavesOutTheStartAndFlutterOnBothSides) {
  ScoredTimes scored{{kLeftOutStartS, 1000}, {{500, 520}}};
  // A missed beat and a false one in each left-out part count for nothing.
  const std::vector<double> reference{100, 400, 505, 600, 999};
  const std::vector<double> detected{150, 400, 510, 515, 600, 1001};
  const Comparison comparison = Compare(reference, detected, scored);
  EXPECT_EQ(comparison.atMatchWindow.truePositives, 2);
  EXPECT_EQ(comparison.atMatchWindow.falseNegatives, 1);  // 999, its detection after the end
  EXPECT_EQ(comparison.atMatchWindow.falsePositives, 0);
  EXPECT_TRUE(IsVentricularFlutter("(VFL"));
  EXPECT_FALSE(IsVentricularFlutter("(VT"));
  EXPECT_FALSE(IsVentricularFlutter("(N"));
}

TEST(ScoringTest, SummarisesPooledCounts) {
  Comparison a = Compare({1, 2, 3, 4}, {1.01, 2.02, 3.1, 5}, Everything());
  const Comparison b = Compare({10, 11}, {10.004, 11}, Everything());
  a += b;
  const Figures f = Summarise(a);
  EXPECT_EQ(f.referenceBeats, 6);
  EXPECT_NEAR(f.sensitivity, 100.0 * 5 / 6, kExact);
  EXPECT_NEAR(f.positivePredictivity, 100.0 * 5 / 6, kExact);
  // Within 50 ms: 4 of the 5 pairs (3.1 is 100 ms off): 2*4 / (2*4 + 2 + 2).
  EXPECT_NEAR(f.f1AtPlacementWindow, 100.0 * 8 / 12, kExact);
  // |errors| 0, 4, 10, 20, 100 ms: median 10, 95th percentile by nearest rank 100.
  EXPECT_NEAR(f.medianErrorMs, 10, 1e-9);
  EXPECT_NEAR(f.p95ErrorMs, 100, 1e-9);
}

TEST(ScoringTest, ComparesARecordersIntervalsWithTheSameBeats) {
  // Detected beats at intervals of 0.7, 0.8 and 0.9 s in turn, one 3 ms early; the recorder
  // reports two intervals that ended before the detection began, then each interval but one,
  // which it reports joined with the next (it left a beat out).
  const double pattern[] = {0.7, 0.8, 0.9};
  std::vector<double> detected{1};
  std::vector<double> intervalsMs;
  for (int i = 0; i < 19; ++i) {
    detected.push_back(detected.back() + pattern[i % 3]);
    intervalsMs.push_back(1000 * pattern[i % 3]);
  }
  detected[6] -= 0.003;
  std::vector<double> recorderMs{900, 700};
  for (std::size_t i = 0; i < intervalsMs.size(); ++i) {
    if (i == 10) {
      recorderMs.push_back(intervalsMs[i] + intervalsMs[i + 1]);
      ++i;
    } else {
      recorderMs.push_back(intervalsMs[i]);
    }
  }
  const IntervalAgreement agreement = CompareIntervals(recorderMs, detected);
  EXPECT_EQ(agreement.intervals, 20);
  EXPECT_EQ(agreement.compared, 18);
  EXPECT_EQ(agreement.spanning, 1);
  EXPECT_NEAR(agreement.WithinPercent(4), 100.0 * 18 / 20, kExact);
  EXPECT_NEAR(agreement.WithinPercent(2), 100.0 * 16 / 20, kExact);  // the 3 ms on each side
}

}  // namespace
}  // namespace kep::beats
