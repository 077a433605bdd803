/*
 * Leads from a sum of squared differences to an RMSSD, from there to a normed score and on to a
 * band. Too few intervals pass along as markers: RmssdOf gives -1.0, ScoreOfRmssd turns that into
 * an invalid 9999.0, and IndexOfScore answers -3.
 */
#include "engine/stress_score.h"

#include <cmath>
#include <cstddef>
#include <new>

#include "engine/natural_log.h"
#include "engine/stress_analyzer.h"
#include "engine/stress_index.h"

namespace kep::engine {

double RmssdOf(std::uint64_t sumOfSquaredDiffs, std::size_t count) noexcept {
  if (count < 3) {
    return CKEPStressAnalyzer::kNoRMSSD;
  }
  // There is one difference fewer than intervals: 3 intervals with a sum of 200 give sqrt(200 / 2)
  // = 10 ms.
  return std::sqrt(static_cast<double>(sumOfSquaredDiffs) / static_cast<double>(count - 1));
}

CStressDB* NewStressDB(int selector) noexcept {
  if (SelectsHeartMath(selector)) {
    return new (std::nothrow) CHeartMathStressDB();
  }
  return new (std::nothrow) CKEPStressDB();
}

Score ScoreOfRmssd(double rmssd, double mu, double sd) noexcept {
  Score score;
  score.raw = CKEPStressAnalyzer::kNoScore;
  if (rmssd >= 0.0) {
    if (rmssd < 1.0) {
      rmssd = 1.0;  // a flat series counts as 1 ms
    }
    const double lnInverse = NaturalLog(1000.0 / rmssd);  // the same bits on every processor
    score.valid = true;
    score.raw = (lnInverse - mu) / sd;
  }
  score.clamped = score.raw;
  // The marker 9999.0 fails this test, so it is not clamped to 3.
  if (std::fabs(score.raw) < CKEPStressAnalyzer::kNoScore) {
    if (score.raw > kScoreLimit) {
      score.clamped = kScoreLimit;
    } else if (score.raw < -kScoreLimit) {
      score.clamped = -kScoreLimit;
    }
  }
  return score;
}

int IndexOfScore(bool valid, double score) noexcept {
  if (!valid) {
    return CKEPStressAnalyzer::kNoValidScore;
  }
  if (std::fabs(score) >= CKEPStressAnalyzer::kNoScore) {
    return CKEPStressAnalyzer::kScoreOutOfRange;
  }
  // The edges ascend, so the first one above the score decides: -1.0 is not below -1.0 but is
  // below 1.0, giving 3.
  for (std::size_t band = 0; band < kIndexBandEdges.size(); ++band) {
    if (score < kIndexBandEdges[band]) {
      return static_cast<int>(band) + 1;
    }
  }
  return static_cast<int>(kIndexBandEdges.size()) + 1;  // also a NaN, which fails every test
}

}  // namespace kep::engine
