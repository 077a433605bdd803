#pragma once

// Beat classification and correction over a sequence of RR values, after Lipponen and Tarvainen
// (J Med Eng Technol 2019, 43(3):173-181): each value read is classed normal, ectopic, missed,
// extra, long or short from its successive differences and its distance to the local median, and
// the series is mended so that the corrected intervals sum exactly to the values read. Pure
// functions without I/O; no operation throws but for a failed allocation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kep::artefacts {

enum class Kind : std::uint8_t {
  kNormal,
  kEctopic,    // the beat that ends the value is out of place (premature or late)
  kMissed,     // holds m intervals: m - 1 beats were not detected
  kExtra,      // with the value after it, one interval cut in two by a false detection
  kLong,       // longer than its neighbours allow, and none of the above
  kShort,      // shorter than its neighbours allow, and none of the above
  kUnusable,   // 0 or less, or above kLongestValueMs: no interval; takes part in no test
  kIrregular,  // in a stretch of irregular rhythm (atrial fibrillation): no beat out of place,
               // so nothing to mend. Not found with the default figures (see the docs)
};
inline constexpr std::size_t kKindCount = 8;

// The kind's name in reports: "normal", "ectopic", "missed", "extra", "long", "short",
// "unusable", "irregular".
[[nodiscard]] const char* KindName(Kind kind);

// A value longer than a day is no interval between two beats (a gap, a clock jump); it is passed
// on as read. Below this bound every sum and difference is exact in 64-bit integers and doubles.
inline constexpr std::int64_t kLongestValueMs = 86'400'000;

// The intervals the analysis accepts, both bounds included. A correction is made only where every
// interval it gives lies in this range; otherwise the values stay as read (and the analysis
// rejects those outside the range, as without correction).
struct AcceptedRange {
  std::int64_t lowestMs = 0;
  std::int64_t highestMs = 0;
};

// How the thresholds Th1 and Th2 are formed from the spread of |dRR| and |mRR| over 91 values.
enum class Spread : std::uint8_t {
  // 5.2 quartile deviations of all 91 values, as published. Where a quarter or more of the beats
  // are premature, they inflate the spread and hide themselves.
  kPublished,
  // 5.2 quartile deviations of the values of the window that look regular (|dRR| or |mRR| at
  // most a fifth of their median interval), so that frequent premature beats do not widen it;
  // Th1 at least 12 % and Th2 at least 15 % of the median interval medRR(j), so that changes
  // within sinus rhythm are not taken for jumps.
  kRobust,
};

// What one value read was found to be.
struct Finding {
  Kind kind = Kind::kNormal;
  std::uint8_t parts = 1;  // kMissed: m, the intervals the value holds (2, 3 or 4); 1 otherwise
  std::uint8_t round = 0;  // the detection round that classed it, from 1; 0 where normal
  bool corrected = false;  // a correction replaced it (it may be normal: the pause after an
                           // ectopic beat is mended with it)
};

// The values read that one corrected interval came from: first .. first + count - 1. Where a
// later round mended part of an earlier correction with its neighbour, the runs of neighbouring
// intervals overlap; each group of overlapping intervals sums to the values it came from.
struct Origin {
  std::size_t first = 0;
  std::size_t count = 0;
};

struct KindCount {
  std::size_t found = 0;      // values of the kind
  std::size_t corrected = 0;  // ... that a correction replaced
};

using Counts = std::array<KindCount, kKindCount>;  // indexed by Kind

struct Correction {
  std::vector<Finding> findings;          // one per value read, in order
  std::vector<std::int64_t> intervalsMs;  // the corrected series; sums to the values read
  std::vector<Origin> origins;            // one per corrected interval, in order
  Counts counts{};
  int rounds = 0;  // detection rounds whose corrections were made (the most of any stretch)
};

// Classifies the values read (whole ms, in order, before any range test) and corrects them:
//  - extra: the value and the next merged into one interval;
//  - missed: the value split into m intervals as equal as whole ms allow, the larger first;
//  - ectopic, long, short: the beat that ends the value moved to the midpoint between its
//    neighbours: the value and the next replaced by their mean, as equal as whole ms allow.
// Then the corrected series is classified again and mended while the number of flagged values
// falls, for at most kMaxRounds rounds. An unusable value passes unchanged and separates the
// values around it into stretches that are treated on their own.
[[nodiscard]] Correction Correct(const std::vector<std::int64_t>& valuesMs,
                                 const AcceptedRange& range, Spread spread = Spread::kRobust);
inline constexpr int kMaxRounds = 5;

// One round of classification alone, without correction: each value's kind and parts.
[[nodiscard]] std::vector<Finding> Classify(const std::vector<std::int64_t>& valuesMs,
                                            Spread spread = Spread::kRobust);

// The most corrected intervals Correct can give for these values: a value no correction replaced
// (an unusable one among them) stays one interval, and every interval a correction gives lies in
// the range and, with the others of its group, sums to the values read it came from; so there are
// at most floor(sum of max(value, range.lowestMs) / range.lowestMs), an unusable value counted as
// range.lowestMs. Saturates at SIZE_MAX.
[[nodiscard]] std::size_t MostCorrectedIntervals(const std::int64_t* valuesMs, std::size_t n,
                                                 const AcceptedRange& range);
[[nodiscard]] std::size_t MostCorrectedIntervals(const std::uint32_t* valuesMs, std::size_t n,
                                                 const AcceptedRange& range);

// For each value read, the corrected intervals that came from it (count 0 for none: never, since
// every value goes into at least one).
[[nodiscard]] std::vector<Origin> CorrectedOf(const Correction& correction);

}  // namespace kep::artefacts
