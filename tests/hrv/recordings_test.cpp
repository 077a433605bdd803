// The measures of real recordings: the figures their provenance notes publish, the relations
// between the measures, and the spectrum against the direct sum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "hrv/hrv.h"
#include "tests/hrv/direct_lomb_scargle.h"
#include "tests/hrv/rr_recordings.h"

namespace kep::hrv {
namespace {

using kep_hrv_test::Recording;
using kep_hrv_test::Recordings;

// Relative bound for identities between measures of one analysis, where only rounding separates
// the two sides.
constexpr double kRelativeTolerance = 1e-12;
constexpr double kAgreement = 1e-9;
constexpr std::size_t kDirectSumLimit = 5000;  // longer recordings: see the randomised test

// Returns a reference into the list that Recordings() keeps for the whole run. An unknown name
// records a failure and yields an empty recording, so the caller carries on and its own checks
// fail too.
const Recording& Find(const std::string& name) {
  for (const Recording& recording : Recordings()) {
    if (recording.name == name) {
      return recording;
    }
  }
  ADD_FAILURE() << name << " is not in " << KEP_TEST_DATA_DIR "/rr";
  static const Recording kNone;
  return kNone;
}

// Mean and RMSSD of the recordings without rejected values, as their provenance table gives
// them to one decimal.
TEST(HrvRecordings, MatchPublishedFigures) {
  const struct {
    const char* name;
    double meanMs, rmssdMs;
  } cases[] = {{"mitdb_100.txt", 794.6, 63.2}, {"supine_rest_15min.txt", 1058.7, 55.1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Measures m = Analyze(Find(c.name).series).measures;
    ASSERT_TRUE(m.meanRrMs && m.rmssdMs);
    // Half a unit of the published decimal: 794.6 admits 794.55 to 794.65.
    EXPECT_NEAR(*m.meanRrMs, c.meanMs, 0.05);
    EXPECT_NEAR(*m.rmssdMs, c.rmssdMs, 0.05);
  }
}

TEST(HrvRecordings, EveryMeasureExistsAndTheyAgree) {
  // Pins the number of lists loaded, since an empty folder would let the loop below pass without
  // checking anything.
  ASSERT_EQ(Recordings().size(), 5u);
  for (const Recording& recording : Recordings()) {
    SCOPED_TRACE(recording.name);
    const Measures m = Analyze(recording.series).measures;
    for (const NamedMeasure& measure : NamedMeasures(m)) {
      // Stops the test at a missing value, because the checks below dereference the optionals.
      ASSERT_TRUE(measure.value) << measure.name;
    }
    // SD1² + SD2² = 2 SDNN² and SD1 = SDSD / √2 by definition.
    const double sdnnSquared = *m.sdnnMs * *m.sdnnMs;
    EXPECT_NEAR(*m.sd1Ms * *m.sd1Ms + *m.sd2Ms * *m.sd2Ms, 2 * sdnnSquared,
                2 * sdnnSquared * kRelativeTolerance);
    EXPECT_NEAR(*m.sd1Ms * std::sqrt(2.0), *m.sdsdMs, *m.sdsdMs * kRelativeTolerance);
    EXPECT_NEAR(*m.lfNu + *m.hfNu, 100, 100 * kRelativeTolerance);
    // A difference above 50 ms is also above 20 ms, and both shares have the same divisor.
    EXPECT_GE(*m.pnn20Pct, *m.pnn50Pct);
    // The mean of the rates is not the rate of the mean interval, so the bound is a loose 10%:
    // 800, 810 and 790 ms give 75.0078 bpm against 75.
    EXPECT_NEAR(*m.meanHrBpm, 60000 / *m.meanRrMs, 0.1 * *m.meanHrBpm);
    // The bands are half-open, so a peak at exactly 0.15 Hz counts as HF.
    EXPECT_TRUE(*m.lfPeakHz >= 0.04 && *m.lfPeakHz < 0.15) << *m.lfPeakHz;
    EXPECT_TRUE(*m.hfPeakHz >= 0.15 && *m.hfPeakHz < 0.4) << *m.hfPeakHz;
  }
}

TEST(HrvRecordings, LongRecordingKeepsItsAcceptedIntervalsAndTime) {
  const Recording& recording = Find("nsr2db_nsr001.txt");
  EXPECT_EQ(recording.read, 106459u);
  // Five values fall outside 350..1550; Load still adds them to the end times, so they count
  // towards the duration below.
  EXPECT_EQ(recording.series.Size(), 106454u);
  const auto spectrum = LombScargle(recording.series);
  ASSERT_TRUE(spectrum);
  EXPECT_NEAR(spectrum->durationS / 3600, 22.5, 0.05);
}

TEST(HrvRecordings, SpectrumAgreesWithDirectSum) {
  for (const Recording& recording : Recordings()) {
    if (recording.series.Size() > kDirectSumLimit ||
        !kep_hrv_test::DirectSumAffordable(recording.series.Size())) {
      continue;
    }
    SCOPED_TRACE(recording.name);
    const auto spectrum = LombScargle(recording.series);
    ASSERT_TRUE(spectrum);
    const auto direct = kep_hrv_test::DirectLombScargle(recording.series.IntervalsMs(),
                                                        recording.series.EndTimesMs());
    for (std::size_t k = 0; k < kGridSize; ++k) {
      // The error is relative to the direct sum, so weak frequencies are held as tightly as strong
      // ones.
      EXPECT_LE(fabsl(spectrum->psdMs2PerHz[k] - direct.psd[k]) / direct.psd[k], kAgreement)
          << "f = " << spectrum->frequencyHz[k];
    }
  }
}

}  // namespace
}  // namespace kep::hrv
