// The detector's figures on cuts of the labelled databases in tests/data/ecg (see its README):
// each at least the figure measured there less a named margin, so that a change that loses beats,
// adds false ones or moves them shows here. The evaluation program (beats_eval) gives the figures
// on the whole databases.
#include <gtest/gtest.h>

#include <string>

#include "beats/scoring.h"
#include "tests/beats/scored_records.h"

namespace kep::beats::testing {
namespace {

const std::string kEcg = std::string(KEP_TEST_DATA_DIR) + "/ecg/";

// How far below the figures measured on the cuts the tests let them fall, in percentage points
// (a beat in a hundred), and how far the placement errors may grow, in ms.
constexpr double kCountMarginPct = 1.0;
constexpr double kErrorMarginMs = 1.0;

struct Expected {
  const char* record;
  RecordScoring scoring;
  double sensitivity;           // %, at least
  double positivePredictivity;  // %, at least
  double f1AtPlacementWindow;   // %, at least
  double p95ErrorMs;            // at most
};

RecordScoring Whole(const char* annotator = "atr", const char* lead = "") {
  RecordScoring scoring;
  scoring.annotator = annotator;
  scoring.lead = lead;
  scoring.skipS = 0;
  return scoring;
}

RecordScoring AnnotatedSpan() {
  RecordScoring scoring = Whole("ii", "ii");
  scoring.annotatedSpan = true;
  return scoring;
}

TEST(DetectorFigures, ReachTheirMeasuredLevelsOnTheDatabaseCuts) {
  // Measured with beats_eval on each cut (see tests/data/ecg/README.md), rounded down.
  const Expected cases[] = {
      // Noise and artefact: the hardest record of the six.
      {"mitdb_105", Whole(), 100.0, 100.0, 100.0, 3.0},
      // Atrial fibrillation with aberrated beats of half the height, three of them missed.
      {"mitdb_201", Whole(), 97.6, 100.0, 98.0, 4.6},
      // Tall T waves at 128 Hz, 72 of them taken for beats; the reference marks the upstroke,
      // two samples before the peak.
      {"svdb_801", Whole(), 100.0, 84.9, 91.8, 43.4},
      // LUDB record 1 whole, as the signal readers' tests read it.
      {"../wfdb_signal/1", AnnotatedSpan(), 100.0, 100.0, 100.0, 2.7},
      // A small R wave before a wide, deep S wave: LUDB marks the R, the detector the S, 120 ms
      // on (beyond the placement window).
      {"ludb_104", AnnotatedSpan(), 100.0, 100.0, 11.1, 119.1},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.record);
    std::string error;
    const auto comparison = ScoreRecord(kEcg + c.record + ".hea", c.scoring, error);
    ASSERT_TRUE(comparison.has_value()) << error;
    const Figures f = Summarise(*comparison);
    EXPECT_GT(f.referenceBeats, 5);
    EXPECT_GE(f.sensitivity, c.sensitivity - kCountMarginPct);
    EXPECT_GE(f.positivePredictivity, c.positivePredictivity - kCountMarginPct);
    EXPECT_GE(f.f1AtPlacementWindow, c.f1AtPlacementWindow - kCountMarginPct);
    EXPECT_LE(f.p95ErrorMs, c.p95ErrorMs + kErrorMarginMs);
  }
}

// The strap's own intervals, from its internal detection at a finer rate, reproduced from its
// 130 Hz ECG with the rate taken from the time stamps.
TEST(DetectorFigures, ReproduceTheStrapsIntervals) {
  const auto recording = ReadStrapExport(kEcg + "polar_h10_cut.csv");
  ASSERT_TRUE(recording.has_value());
  // 7,810 samples over about 60 s: the real rate, not the nominal 130 Hz.
  EXPECT_NEAR(recording->rateHz, 130.16, 0.01);
  std::size_t beats = 0;
  const IntervalAgreement agreement = ScoreStrap(*recording, beats);
  EXPECT_GT(agreement.intervals, 70);
  // Of 85 intervals, 82 within 4 ms (two of them spanning a beat the strap left out): the
  // three the strap reported before its ECG began are the ones missed.
  constexpr double kWithin4MsPct = 96.4;
  EXPECT_GE(agreement.WithinPercent(4), kWithin4MsPct);
  EXPECT_GE(agreement.WithinPercent(8), kWithin4MsPct);
}

}  // namespace
}  // namespace kep::beats::testing
