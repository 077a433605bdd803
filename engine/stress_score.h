#pragma once

// How CKEPStressAnalyzer turns an RMSSD into a score and a score into an index, for the analyzer
// and for callers that keep an RMSSD of their own (the live monitor), so that both give the same
// bits. Not installed with the engine.

#include <cstddef>
#include <cstdint>

#include "engine/stress_db.h"

namespace kep::engine {

struct Score {
  bool valid = false;  // an RMSSD was given
  double clamped = 0;  // the score within ±kScoreLimit; the no-score marker 9999.0 when not valid
  double raw = 0;      // the same before clamping
};

// Root mean square of the successive differences of count intervals from the exact sum of their
// squares; -1.0 (no RMSSD) for fewer than three intervals.
[[nodiscard]] double RmssdOf(std::uint64_t sumOfSquaredDiffs, std::size_t count) noexcept;

// Whether the database selector names CHeartMathStressDB (1); any other value names CKEPStressDB.
[[nodiscard]] constexpr bool SelectsHeartMath(int selector) noexcept {
  return selector == 1;
}

// use(db) with the norm database the selector names, made on the stack: reading the norms
// allocates nothing, so no lack of memory can stop a score.
template <typename Use>
decltype(auto) WithStressDB(int selector, Use use) {
  if (SelectsHeartMath(selector)) {
    CHeartMathStressDB db;
    return use(static_cast<CStressDB&>(db));
  }
  CKEPStressDB db;
  return use(static_cast<CStressDB&>(db));
}

// New norm database for the selector; the caller deletes it. Null only where no memory for it
// could be had (the score itself needs none: see WithStressDB).
[[nodiscard]] CStressDB* NewStressDB(int selector) noexcept;

// Score of an RMSSD in ms against the norms (mean and standard deviation of ln(1000 / RMSSD)) of
// an age band; a negative RMSSD (fewer than three intervals) has none. An RMSSD below 1 ms counts
// as 1 ms.
[[nodiscard]] Score ScoreOfRmssd(double rmssd, double mu, double sd) noexcept;

// Band of a score: -3 if it is not valid, 0 if |score| >= 9999, else 1..5 by kIndexBandEdges.
[[nodiscard]] int IndexOfScore(bool valid, double score) noexcept;

}  // namespace kep::engine
