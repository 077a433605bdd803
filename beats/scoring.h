#pragma once

// Detected beats scored against reference beats as the field scores them: a detected beat
// matches a reference beat within kMatchWindowS (each at most once, closest pairs first), counts
// pooled over records; sensitivity, positive predictivity, F1 with the narrower
// kPlacementWindowS, and the median and 95th percentile of |detected - reference|. No I/O.

#include <cstdint>
#include <string_view>
#include <vector>

namespace kep::beats {

inline constexpr double kMatchWindowS = 0.150;
inline constexpr double kPlacementWindowS = 0.050;
// The start of each long record left out of scoring (the detector's learning time).
inline constexpr double kLeftOutStartS = 300;

// Times [fromS, toS).
struct TimeRange {
  double fromS = 0;
  double toS = 0;
};

// The times scored: within `span`, outside every range of `excluded`. A beat on either side is
// scored only there.
struct ScoredTimes {
  TimeRange span;
  std::vector<TimeRange> excluded;
  [[nodiscard]] bool Contains(double timeS) const;
};

// Whether a rhythm change's text (WFDB's "(VFL") begins ventricular flutter or fibrillation,
// whose episodes are left out of scoring.
[[nodiscard]] bool IsVentricularFlutter(std::string_view rhythm);

struct Tally {
  std::int64_t truePositives = 0;
  std::int64_t falseNegatives = 0;  // reference beats without a detected one
  std::int64_t falsePositives = 0;  // detected beats without a reference one
  Tally& operator+=(const Tally& other);
};

// One record compared, or several pooled.
struct Comparison {
  Tally atMatchWindow;          // within kMatchWindowS
  Tally atPlacementWindow;      // within kPlacementWindowS
  std::vector<double> errorsS;  // detected - reference of the pairs within kMatchWindowS
  Comparison& operator+=(const Comparison& other);
};

// Both lists in seconds, ascending.
[[nodiscard]] Comparison Compare(const std::vector<double>& referenceS,
                                 const std::vector<double>& detectedS, const ScoredTimes& scored);

struct Figures {
  std::int64_t referenceBeats = 0;
  double sensitivity = 0;           // TP / (TP + FN), in %
  double positivePredictivity = 0;  // TP / (TP + FP), in %
  double f1AtPlacementWindow = 0;   // 2 TP / (2 TP + FN + FP) within kPlacementWindowS, in %
  double medianErrorMs = 0;         // of |detected - reference|
  double p95ErrorMs = 0;
};

[[nodiscard]] Figures Summarise(const Comparison& comparison);

// A recorder's own intervals against the detected beats. The two sequences are walked from the
// pair of beats among their first few that anchors most of them: each next recorder's beat is
// expected one interval after the last one found, and found if a detected beat lies within
// kMatchWindowS of there (the nearest). An interval is compared when the detected beats at both
// of its ends were found: the same two beats' interval.
struct IntervalAgreement {
  std::int64_t intervals = 0;    // the recorder's
  std::int64_t compared = 0;     // with both ends found
  std::int64_t spanning = 0;     // of those, with detected beats between them the recorder left out
  std::vector<double> errorsMs;  // detected - recorder's, of those compared
  // The share of all the recorder's intervals within `toleranceMs`, in %.
  [[nodiscard]] double WithinPercent(double toleranceMs) const;
};

[[nodiscard]] IntervalAgreement CompareIntervals(const std::vector<double>& recorderMs,
                                                 const std::vector<double>& detectedS);

// The q-quantile (0..1) of `values` by nearest rank; 0 for none. Sorts `values`.
[[nodiscard]] double Quantile(std::vector<double>& values, double q);

}  // namespace kep::beats
