#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stress_db.h"
#include "stress_export.h"

// Momentary stress from RR intervals (ms between heart beats).
//
// Intervals enter one at a time through AddRRI; implausible values are rejected. Once the total of
// the stored intervals reaches the window, every accepted interval is followed by one pass that
// removes intervals more than three standard deviations from the mean. CalcStressScore turns the
// RMSSD of the series into an age-normed score in [-3, 3]; GetStressIndex reports its band 1..5.
//
// No operation throws. A failed allocation (growing the series, creating a norm database) ends the
// process through std::terminate instead of unwinding into the caller. One analyzer must not be
// used from two threads at once.
class KEP_STRESS_API CKEPStressAnalyzer {
 public:
  static constexpr int kDefaultWindowMs = 30000;
  static constexpr unsigned kMinRRI = 350;    // ms, inclusive
  static constexpr unsigned kMaxRRI = 1550;   // ms, inclusive
  static constexpr int kRejected = -1;        // AddRRI: interval not plausible
  static constexpr double kNoRMSSD = -1.0;    // CalcRMSSD: fewer than three intervals
  static constexpr double kNoScore = 9999.0;  // CalcStressScore: fewer than three intervals
  static constexpr int kNoValidScore = -3;    // stress index: no valid score
  static constexpr int kScoreOutOfRange = 0;  // stress index: |score| >= 9999

  // Empty series without storage, window 30000 ms.
  CKEPStressAnalyzer() noexcept;
  // Empty series without storage, then Initialize(windowMs).
  explicit CKEPStressAnalyzer(int windowMs) noexcept;
  ~CKEPStressAnalyzer();

  // Starts a new measurement: empties the series (keeping its storage), sets the window (ms, any
  // value; 0 or below filters after every interval) and resets statistics and score.
  void Initialize(int windowMs) noexcept;
  // True if 350 <= rri <= 1550 ms. A negative value from a signed caller is a huge one: rejected.
  [[nodiscard]] bool IsValideRRI(unsigned rri) noexcept;
  // Appends a plausible interval (ms), clears the score's validity and, if the total is at or above
  // the window, runs one outlier pass. Returns the total in ms after the pass (saturated at
  // 2147483647), or -1 for a rejected interval, which changes nothing.
  int AddRRI(unsigned rri) noexcept;
  // Total of the stored intervals in ms, saturated at 2147483647; 0 for an empty series.
  [[nodiscard]] int GetSumOfRRIs() noexcept;
  // Forms m_mean and the sample standard deviation m_std of the series. False, leaving both
  // unchanged, for fewer than three intervals.
  bool CalcMeanAndStd() noexcept;
  // Removes every interval whose distance from the mean exceeds three standard deviations; the
  // survivors keep their order. Returns the number removed (0 for fewer than three intervals).
  int RemoveOutlier() noexcept;

  // New norm database for the selector: 1 gives CHeartMathStressDB, any other value CKEPStressDB.
  // The caller deletes it; null only where no memory for it could be had.
  [[nodiscard]] CStressDB* GetStressDB(int type) noexcept;

  // Root mean square of the successive differences in ms, or -1.0 for fewer than three intervals.
  [[nodiscard]] double CalcRMSSD() noexcept;
  // Score of the series for the age (years, any int) against the selected database, clamped to
  // [-3, 3]; 9999.0 for fewer than three intervals. Allocates nothing.
  double CalcStressScore(int age, int type) noexcept;
  // Band of the score: -3 if no valid score, 0 if |score| >= 9999, else 1 (< -2), 2 (< -1),
  // 3 (< 1), 4 (< 2), 5.
  [[nodiscard]] int GetStressScoreIndex(double score) noexcept;
  // GetStressScoreIndex of the last computed score.
  [[nodiscard]] int GetStressIndex() noexcept;

  // Feeds demonstration set 0 (35 intervals) through AddRRI without resetting; any other set
  // number feeds nothing. Always returns 0.
  int AddDummyData(int set) noexcept;

  // Documented state, for reading: change it only through the operations above.
  std::vector<unsigned> m_rris;  // accepted intervals in arrival order, less removed outliers
  int m_dbType;                  // type id of the database of the last score computation
  int m_windowMs;                // outlier passes run while the total is at or above this
  bool m_scoreValid;             // m_stressScore describes the current series
  double m_mean;                 // mean formed by the last outlier pass, -1.0 if none
  double m_std;                  // standard deviation formed by the last pass, -1.0 if none
  double m_stressScore;          // clamped score of the last computation, 9999.0 if none
  double m_rawScore;             // the same before clamping

 private:
  // Lets the tests read the kept totals, counts and extremes below; defined only by the tests.
  friend struct CKEPStressAnalyzerKeptState;

  static constexpr std::size_t kValueCount = kMaxRRI - kMinRRI + 1;

  void Append(unsigned rri) noexcept;
  void DropNewest() noexcept;
  int RemoveAllBeyond(double limit) noexcept;
  void Uncount(unsigned rri) noexcept;
  [[nodiscard]] bool IsBeyond(unsigned rri, double limit) const noexcept;

  // Exact running totals and value counts of m_rris, kept so that every operation but a pass that
  // removes older intervals costs constant time. They change only together with m_rris.
  uint64_t m_sum;                               // sum of the intervals
  uint64_t m_sumOfSquares;                      // sum of their squares
  uint64_t m_sumOfSquaredDiffs;                 // sum of the squares of successive differences
  unsigned m_minRRI;                            // smallest stored interval; meaningless when empty
  unsigned m_maxRRI;                            // largest stored interval; meaningless when empty
  std::array<uint32_t, kValueCount> m_countOf;  // stored intervals per value, index rri - 350
};
