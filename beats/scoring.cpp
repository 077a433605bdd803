/*
 * Scores detected beats in two independent ways, keeping no state between calls. Compare drops
 * beats outside the scored times, pairs the rest at two window widths and returns raw counts and
 * signed errors; these add up over records, and Summarise turns them into percentages and error
 * quantiles only at the end. CompareIntervals instead aligns a recorder's intervals with the
 * detected beats, trying several starting pairs and keeping the best alignment. Both ways walk
 * their lists with forward-only indices, so times must be ascending.
 */
#include "beats/scoring.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kep::beats {
namespace {

// Keeps the order, which Match relies on. Each list is filtered by its own times, so of two close
// beats on either side of a boundary only one remains, and it counts as unmatched unless another
// beat pairs with it.
std::vector<double> Scored(const std::vector<double>& timesS, const ScoredTimes& scored) {
  std::vector<double> kept;
  kept.reserve(timesS.size());
  for (double t : timesS) {
    if (scored.Contains(t)) {
      kept.push_back(t);
    }
  }
  return kept;
}

struct Pair {
  double distance;
  std::size_t reference;
  std::size_t detected;
};

// Every pair within `window`, closest first (ties by time), each beat taken at most once.
Tally Match(const std::vector<double>& reference, const std::vector<double>& detected,
            double window, std::vector<double>* errors) {
  std::vector<Pair> pairs;
  // Reference times ascend, so a detected beat too early for one reference beat is too early for
  // the later ones as well, and `first` need not move back.
  std::size_t first = 0;
  for (std::size_t r = 0; r < reference.size(); ++r) {
    while (first < detected.size() && detected[first] < reference[r] - window) {
      ++first;
    }
    for (std::size_t d = first; d < detected.size() && detected[d] <= reference[r] + window; ++d) {
      pairs.push_back({std::fabs(detected[d] - reference[r]), r, d});
    }
  }
  // Closest first matters when beats compete. With references 1.00 and 1.20, detections 1.10 and
  // 1.21 and a window of 0.15, the pair 1.20/1.21 is taken first, which leaves 1.10 to 1.00: two
  // matches. The indices break ties, so the result does not depend on how std::sort orders equal
  // distances.
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    return std::tie(a.distance, a.reference, a.detected) <
           std::tie(b.distance, b.reference, b.detected);
  });
  std::vector<bool> referenceTaken(reference.size(), false);
  std::vector<bool> detectedTaken(detected.size(), false);
  Tally tally;
  for (const Pair& pair : pairs) {
    if (referenceTaken[pair.reference] || detectedTaken[pair.detected]) {
      continue;
    }
    referenceTaken[pair.reference] = detectedTaken[pair.detected] = true;
    ++tally.truePositives;
    if (errors != nullptr) {
      // Signed, positive when the detection is late, and appended in order of distance, not of
      // time.
      errors->push_back(detected[pair.detected] - reference[pair.reference]);
    }
  }
  // Each match uses up one beat of either list, so what remains of each list is its misses.
  tally.falseNegatives = static_cast<std::int64_t>(reference.size()) - tally.truePositives;
  tally.falsePositives = static_cast<std::int64_t>(detected.size()) - tally.truePositives;
  return tally;
}

double Percent(std::int64_t part, std::int64_t whole) {
  return whole == 0 ? 0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

bool ScoredTimes::Contains(double timeS) const {
  // Written as a negated test so that a NaN time is rejected too.
  if (!(timeS >= span.fromS && timeS < span.toS)) {
    return false;
  }
  return std::none_of(excluded.begin(), excluded.end(), [timeS](const TimeRange& range) {
    return timeS >= range.fromS && timeS < range.toS;
  });
}

bool IsVentricularFlutter(std::string_view rhythm) {
  // The prefix covers both "(VFL" and "(VFIB"; substr shortens itself for texts under three
  // characters, so an empty one simply compares unequal.
  return rhythm.substr(0, 3) == "(VF";
}

Tally& Tally::operator+=(const Tally& other) {
  truePositives += other.truePositives;
  falseNegatives += other.falseNegatives;
  falsePositives += other.falsePositives;
  return *this;
}

Comparison& Comparison::operator+=(const Comparison& other) {
  atMatchWindow += other.atMatchWindow;
  atPlacementWindow += other.atPlacementWindow;
  // Single errors are kept because the quantiles of pooled records cannot be derived from each
  // record's own quantiles.
  errorsS.insert(errorsS.end(), other.errorsS.begin(), other.errorsS.end());
  return *this;
}

Comparison Compare(const std::vector<double>& referenceS, const std::vector<double>& detectedS,
                   const ScoredTimes& scored) {
  const std::vector<double> reference = Scored(referenceS, scored);
  const std::vector<double> detected = Scored(detectedS, scored);
  Comparison comparison;
  comparison.atMatchWindow = Match(reference, detected, kMatchWindowS, &comparison.errorsS);
  comparison.atPlacementWindow = Match(reference, detected, kPlacementWindowS, nullptr);
  return comparison;
}

double IntervalAgreement::WithinPercent(double toleranceMs) const {
  const auto within = std::count_if(errorsMs.begin(), errorsMs.end(), [toleranceMs](double e) {
    return std::fabs(e) <= toleranceMs;
  });
  // Divides by all the recorder's intervals, not only those compared, so an interval without both
  // beats counts as a miss: 100 intervals, 90 compared and 81 within tolerance give 81 %, not 90
  // %.
  return Percent(static_cast<std::int64_t>(within), intervals);
}

namespace {

// The walk from the recorder's beat `start` at detected beat `anchor`: the detected beat found
// at each of the recorder's beats, or detectedS.size() where none was.
std::vector<std::size_t> Walk(const std::vector<double>& recorderMs,
                              const std::vector<double>& detectedS, std::size_t start,
                              std::size_t anchor) {
  // n intervals have n + 1 beats at their ends: interval i lies between found[i] and found[i + 1].
  // Entries before `start` keep the "none" value, so the intervals there are not compared.
  std::vector<std::size_t> found(recorderMs.size() + 1, detectedS.size());
  found[start] = anchor;
  double expected = detectedS[anchor];
  std::size_t near = anchor;
  for (std::size_t i = start; i < recorderMs.size(); ++i) {
    // Builds on the last beat found, so small differences do not add up. From 10.000 s, an
    // interval of 800 ms expects 10.800; a detection at 10.790 becomes the new base. With none in
    // the window, the base stays 10.800 and the next interval is added to that.
    expected += recorderMs[i] / 1000;
    while (near + 1 < detectedS.size() && detectedS[near + 1] <= expected) {
      ++near;
    }
    std::size_t best = near;
    // The nearest beat is either the last one at or before the expected time or the one after it;
    // a tie goes to the earlier.
    if (near + 1 < detectedS.size() &&
        std::fabs(detectedS[near + 1] - expected) < std::fabs(detectedS[near] - expected)) {
      best = near + 1;
    }
    if (std::fabs(detectedS[best] - expected) <= kMatchWindowS) {
      found[i + 1] = best;
      expected = detectedS[best];
    }
  }
  return found;
}

// The recorder's intervals against those of the detected beats found at both ends.
IntervalAgreement Agreement(const std::vector<double>& recorderMs,
                            const std::vector<double>& detectedS,
                            const std::vector<std::size_t>& found) {
  IntervalAgreement agreement;
  agreement.intervals = static_cast<std::int64_t>(recorderMs.size());
  for (std::size_t i = 0; i < recorderMs.size(); ++i) {
    if (found[i] < detectedS.size() && found[i + 1] < detectedS.size()) {
      ++agreement.compared;
      // Beats 7 and 9 found at the two ends mean that detected beat 8 lies inside the interval.
      agreement.spanning += found[i + 1] > found[i] + 1 ? 1 : 0;
      agreement.errorsMs.push_back(1000 * (detectedS[found[i + 1]] - detectedS[found[i]]) -
                                   recorderMs[i]);
    }
  }
  return agreement;
}

}  // namespace

IntervalAgreement CompareIntervals(const std::vector<double>& recorderMs,
                                   const std::vector<double>& detectedS) {
  if (detectedS.empty() || recorderMs.empty()) {
    IntervalAgreement none;
    // The count is still filled in, so WithinPercent reports 0 % of the recorder's intervals.
    none.intervals = static_cast<std::int64_t>(recorderMs.size());
    return none;
  }
  // The two sequences start within a few beats of each other (a recorder may report intervals
  // that ended before its signal began); the anchoring kept is the one under which most
  // intervals agree within kPlacementWindowS.
  constexpr std::size_t kAnchorBeats = 10;
  IntervalAgreement best;
  std::size_t bestAgreeing = 0;
  for (std::size_t start = 0; start < std::min(kAnchorBeats, recorderMs.size()); ++start) {
    for (std::size_t anchor = 0; anchor < std::min(kAnchorBeats, detectedS.size()); ++anchor) {
      IntervalAgreement agreement =
          Agreement(recorderMs, detectedS, Walk(recorderMs, detectedS, start, anchor));
      const auto agreeing = static_cast<std::size_t>(
          std::count_if(agreement.errorsMs.begin(), agreement.errorsMs.end(),
                        [](double e) { return std::fabs(e) < 1000 * kPlacementWindowS; }));
      // The first anchoring is taken unconditionally, so `best` carries the interval count even
      // when nothing agrees. Later ones must be strictly better, so the earliest wins a tie.
      if (agreeing > bestAgreeing || (start == 0 && anchor == 0)) {
        bestAgreeing = agreeing;
        best = std::move(agreement);
      }
    }
  }
  return best;
}

double Quantile(std::vector<double>& values, double q) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  // Rank counts from 1: for four values and q = 0.5 it is 2, the lower middle value, with no
  // averaging. The clamp keeps q = 0 from giving rank 0, whose index would wrap around.
  const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

Figures Summarise(const Comparison& comparison) {
  const Tally& wide = comparison.atMatchWindow;
  const Tally& narrow = comparison.atPlacementWindow;
  Figures figures;
  figures.referenceBeats = wide.truePositives + wide.falseNegatives;
  figures.sensitivity = Percent(wide.truePositives, wide.truePositives + wide.falseNegatives);
  figures.positivePredictivity =
      Percent(wide.truePositives, wide.truePositives + wide.falsePositives);
  // With 8 matches, 2 misses and 1 extra detection this is 16 / 19, or 84.2 %.
  figures.f1AtPlacementWindow =
      Percent(2 * narrow.truePositives,
              2 * narrow.truePositives + narrow.falseNegatives + narrow.falsePositives);
  // A separate list, because Quantile sorts its argument and the comparison must stay as it is.
  // Dropping the sign keeps early and late errors from cancelling out.
  std::vector<double> absoluteMs;
  absoluteMs.reserve(comparison.errorsS.size());
  for (double e : comparison.errorsS) {
    absoluteMs.push_back(1000 * std::fabs(e));
  }
  figures.medianErrorMs = Quantile(absoluteMs, 0.5);
  figures.p95ErrorMs = Quantile(absoluteMs, 0.95);
  return figures;
}

}  // namespace kep::beats
