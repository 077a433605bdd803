// One round of classification over a stretch of usable values, RR(j) for j = 0 .. n - 1.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "artefacts/artefacts_internal.h"
#include "artefacts/sorted_window.h"

namespace kep::artefacts::internal {
namespace {

// The ectopic region of the (S11, S12) plane: beyond the line S12 = -0.13 S11 -+ 0.17.
constexpr double kEctopicSlope = 0.13;
constexpr double kEctopicOffset = 0.17;
constexpr double kJumpLimit = 1;            // |dRR| / Th1 above this: a jump
constexpr double kMedianDistanceLimit = 3;  // |mRR| / Th2 above this: long or short
constexpr int kMostMissedParts = 4;         // a value may hold up to 4 intervals
// A premature beat's short value and the pause after it, for the irregular-rhythm test: shorter
// and longer than the median by these shares.
constexpr double kPrematureShortShare = 0.92;
constexpr double kPausePastShare = 1.04;
constexpr double kNeighbourShortShare = 0.85;
constexpr std::size_t kShortestIrregularRun = 20;
// A long value is missed beats only where each neighbour lies within this share of medRR(j) of
// a whole multiple of an m-th of it: the rhythm on both sides says a beat is lacking.
constexpr double kMissedNeighbourShare = 0.15;

std::vector<double> Differences(const std::int64_t* rr, std::size_t n, double firstDifference) {
  std::vector<double> drr(n, 0.0);
  for (std::size_t j = 1; j < n; ++j) {
    drr[j] = static_cast<double>(rr[j] - rr[j - 1]);
  }
  if (n > 0) {
    drr[0] = firstDifference;
  }
  return drr;
}

std::vector<double> Medians(const std::int64_t* rr, std::size_t n) {
  std::vector<double> medians(n);
  SlideCentred(
      n, kMedianHalfWidth, [rr](std::size_t k) { return static_cast<double>(rr[k]); },
      [](std::size_t) { return true; },
      [&medians](std::size_t j, const SortedWindow& window) {
        medians[j] = window.Quantile(1, 2);
      });
  return medians;
}

std::vector<double> MedianDistances(const std::int64_t* rr, const std::vector<double>& medRr) {
  std::vector<double> mrr(medRr.size());
  for (std::size_t j = 0; j < mrr.size(); ++j) {
    const double distance = static_cast<double>(rr[j]) - medRr[j];
    mrr[j] = distance < 0 ? 2 * distance : distance;
  }
  return mrr;
}

}  // namespace

namespace {

// The series' features in ms and the thresholds, each indexed by j.
class Features {
 public:
  // firstDifference: dRR(0), which the values alone do not give for a part of a stretch.
  Features(const std::int64_t* rr, std::size_t n, Spread spread, double firstDifference,
           const Tuning& tuning)
      : m_rr(rr),
        m_n(n),
        m_drr(Differences(rr, n, firstDifference)),
        m_medRr(Medians(rr, n)),
        m_mrr(MedianDistances(rr, m_medRr)),
        m_th1(m_drr, m_medRr, spread, tuning.jumpFloorShare),
        m_th2(m_mrr, m_medRr, spread, tuning.distanceFloorShare),
        m_mayJump(Beyond(m_th1, n, kJumpLimit)),
        m_mayBeFar(Beyond(m_th2, n, kMedianDistanceLimit)),
        m_irregular(spread == Spread::kRobust && tuning.irregularShare <= 1
                        ? IrregularStretches(tuning)
                        : std::vector<bool>(n)) {}

  [[nodiscard]] std::size_t Size() const { return m_n; }
  [[nodiscard]] double Rr(std::size_t j) const { return static_cast<double>(m_rr[j]); }
  [[nodiscard]] double Drr(std::size_t j) const { return j < m_n ? m_drr[j] : 0.0; }
  [[nodiscard]] double MedRr(std::size_t j) const { return m_medRr[j]; }
  [[nodiscard]] double Th2(std::size_t j) { return m_th2.At(j); }

  // dRR(j + offset) / Th1; 0 outside the series.
  [[nodiscard]] double Drrs(std::size_t j, int offset = 0) {
    const auto k = static_cast<std::ptrdiff_t>(j) + offset;
    if (k < 0 || k >= static_cast<std::ptrdiff_t>(m_n)) {
      return 0;
    }
    return m_drr[static_cast<std::size_t>(k)] / m_th1.At(static_cast<std::size_t>(k));
  }
  // |dRR(j)| / Th1 is not above 1, known from the floor of Th1 alone.
  [[nodiscard]] bool SurelyNoJump(std::size_t j) const { return !m_mayJump[j]; }
  // |mRR(j)| / Th2 is above 3.
  [[nodiscard]] bool FarFromMedian(std::size_t j) {
    return m_mayBeFar[j] && std::fabs(m_mrr[j] / m_th2.At(j)) > kMedianDistanceLimit;
  }
  // No rule can class RR(j) anything but normal: no jump at j - 1, j or j + 1 (the ectopic rule
  // at j + 1, the long and short rules at j and at its partner j - 1) and no distance beyond Th2's
  // floor.
  // RR(j) lies in a stretch of irregular rhythm.
  [[nodiscard]] bool Irregular(std::size_t j) const { return m_irregular[j]; }
  [[nodiscard]] bool SurelyNormal(std::size_t j) const {
    return !m_mayBeFar[j] && !m_mayJump[j] && (j == 0 || !m_mayJump[j - 1]) &&
           (j + 1 == m_n || !m_mayJump[j + 1]);
  }

 private:
  static std::vector<bool> Beyond(const Threshold& threshold, std::size_t n, double limit) {
    std::vector<bool> beyond(n);
    for (std::size_t j = 0; j < n; ++j) {
      beyond[j] = !threshold.SurelyWithin(j, limit);
    }
    return beyond;
  }

  // The beat that ends RR(k) is irregular: its value differs from each of the three before by
  // more than the share of the median, and it is not explained as a premature beat (a short value
  // before a long one) or the pause after one; in regular rhythm with frequent premature beats the
  // normal values match each other at a lag of 1, 2 (bigeminy) or 3 (trigeminy), in atrial
  // fibrillation few match any.
  [[nodiscard]] bool IrregularBeat(std::size_t k, double share) const {
    if (k < 3) {
      return false;
    }
    const double rr = Rr(k);
    const double bound = share * m_medRr[k];
    for (std::size_t lag = 1; lag <= 3; ++lag) {
      if (std::fabs(rr - Rr(k - lag)) <= bound) {
        return false;
      }
    }
    const bool premature = k + 1 < m_n && rr < kPrematureShortShare * m_medRr[k] &&
                           Rr(k + 1) > kPausePastShare * m_medRr[k];
    const bool pause =
        Rr(k - 1) < kPrematureShortShare * m_medRr[k - 1] && rr > kPausePastShare * m_medRr[k];
    // The same against the neighbours, where premature beats are so frequent that the median is
    // one of theirs (bigeminy).
    const bool shortBeforeLong = k + 1 < m_n && rr < kNeighbourShortShare * Rr(k - 1) &&
                                 Rr(k + 1) > rr / kNeighbourShortShare;
    const bool longAfterShort =
        Rr(k - 1) < kNeighbourShortShare * Rr(k - 2) && rr > Rr(k - 1) / kNeighbourShortShare;
    return !premature && !pause && !shortBeforeLong && !longAfterShort;
  }

  // Each value's window of 2 kIrregularHalfWidth + 1 holds at least the share of irregular beats;
  // a running count keeps it linear.
  [[nodiscard]] std::vector<bool> IrregularStretches(const Tuning& tuning) const {
    std::vector<std::size_t> before(m_n + 1, 0);  // irregular beats among the first k values
    for (std::size_t k = 0; k < m_n; ++k) {
      before[k + 1] = before[k] + (IrregularBeat(k, tuning.irregularDifferenceShare) ? 1 : 0);
    }
    std::vector<bool> dense(m_n);
    for (std::size_t j = 0; j < m_n; ++j) {
      const std::size_t from = j > kIrregularHalfWidth ? j - kIrregularHalfWidth : 0;
      const std::size_t end = std::min(m_n, j + kIrregularHalfWidth + 1);
      dense[j] = static_cast<double>(before[end] - before[from]) >=
                 tuning.irregularShare * static_cast<double>(end - from);
    }
    // Only runs of kShortestIrregularRun dense values or more: a cluster of premature beats makes
    // a short run, atrial fibrillation lasts. Each run is measured only up to that length, so
    // that a verdict depends on the values within kReach alone.
    std::vector<std::size_t> runEnding(m_n, 0);  // dense values ending at j, at most the length
    for (std::size_t j = 0; j < m_n; ++j) {
      runEnding[j] =
          dense[j] ? std::min(kShortestIrregularRun, (j > 0 ? runEnding[j - 1] : 0) + 1) : 0;
    }
    std::vector<bool> irregular(m_n);
    std::size_t runStarting = 0;  // dense values from j on, at most the length
    for (std::size_t j = m_n; j-- > 0;) {
      runStarting = dense[j] ? std::min(kShortestIrregularRun, runStarting + 1) : 0;
      irregular[j] = dense[j] && runEnding[j] + runStarting - 1 >= kShortestIrregularRun;
    }
    return irregular;
  }

  const std::int64_t* m_rr;
  std::size_t m_n;
  std::vector<double> m_drr;      // dRR(j) = RR(j) - RR(j-1); dRR(0) the mean of the others
  std::vector<double> m_medRr;    // median of RR over 11 values centred on j
  std::vector<double> m_mrr;      // RR(j) - medRR(j), doubled where negative
  Threshold m_th1;                // of dRR
  Threshold m_th2;                // of mRR
  std::vector<bool> m_mayJump;    // |dRR(j)| / Th1 may be above 1
  std::vector<bool> m_mayBeFar;   // |mRR(j)| / Th2 may be above 3
  std::vector<bool> m_irregular;  // in a stretch of irregular rhythm (robust spread only)
};

double S12(Features& f, std::size_t j, double s11) {
  if (s11 > 0) {
    return std::fmax(f.Drrs(j, -1), f.Drrs(j, 1));
  }
  if (s11 < 0) {
    return std::fmin(f.Drrs(j, -1), f.Drrs(j, 1));
  }
  return 0;
}

double S22(Features& f, std::size_t j, double s11) {
  return s11 >= 0 ? std::fmin(f.Drrs(j, 1), f.Drrs(j, 2)) : std::fmax(f.Drrs(j, 1), f.Drrs(j, 2));
}

// The ectopic rule at j: a jump at j against jumps of the other sign on both sides. It is the
// pattern of the beat between RR(j-1) and RR(j) out of place: premature (RR(j-1) short, RR(j)
// the long pause after it) or late (RR(j-1) long, RR(j) short).
bool EctopicPatternAt(Features& f, std::size_t j) {
  if (f.SurelyNoJump(j)) {
    return false;
  }
  const double s11 = f.Drrs(j);
  if (std::fabs(s11) <= kJumpLimit) {
    return false;
  }
  const double s12 = S12(f, j, s11);
  return (s11 > kJumpLimit && s12 < -kEctopicSlope * s11 - kEctopicOffset) ||
         (s11 < -kJumpLimit && s12 > -kEctopicSlope * s11 + kEctopicOffset);
}

// Long or short by its jumps: a jump at j that the next two undo.
Kind ByJumps(Features& f, std::size_t j) {
  if (f.SurelyNoJump(j)) {
    return Kind::kNormal;
  }
  const double s11 = f.Drrs(j);
  if (std::fabs(s11) <= kJumpLimit) {
    return Kind::kNormal;
  }
  const double s22 = S22(f, j, s11);
  if (s11 > kJumpLimit && s22 < -kJumpLimit) {
    return Kind::kLong;
  }
  if (s11 < -kJumpLimit && s22 > kJumpLimit) {
    return Kind::kShort;
  }
  return Kind::kNormal;
}

// The second value of a pair (rule 8): where RR(j-1) is long or short by its jumps and
// |dRR(j)| < |dRR(j+1)|, RR(j) lies between the same two jumps as RR(j-1) (two premature beats in
// a row, a beat cut in two) and is tested as its partner is.
Kind ByPartnersJumps(Features& f, std::size_t j) {
  if (j == 0 || std::fabs(f.Drr(j)) >= std::fabs(f.Drr(j + 1))) {
    return Kind::kNormal;
  }
  return ByJumps(f, j - 1);
}

// Long or short by its own jumps, as the second of a pair, or by its distance to the local
// median; kNormal for none of these.
Kind LongOrShort(Features& f, std::size_t j) {
  if (const Kind kind = ByJumps(f, j); kind != Kind::kNormal) {
    return kind;
  }
  if (const Kind kind = ByPartnersJumps(f, j); kind != Kind::kNormal) {
    return kind;
  }
  if (f.FarFromMedian(j)) {
    return f.Rr(j) > f.MedRr(j) ? Kind::kLong : Kind::kShort;
  }
  return Kind::kNormal;
}

// Whether a neighbour of a value that may hold m intervals of `part` ms agrees: it lies within
// the bound of a whole multiple of the part (1 .. kMostMissedParts: it may hold missed beats too).
bool NeighbourAgrees(double neighbour, double part, double bound) {
  for (int k = 1; k <= kMostMissedParts; ++k) {
    if (std::fabs(neighbour - k * part) <= bound) {
      return true;
    }
  }
  return false;
}

// The smallest m for which RR(j) / m lies within Th2 of the median; 0 for none. With the robust
// spread the rhythm on both sides must say so too: each neighbour there is lies near a whole
// multiple of RR(j) / m. The short value of a premature beat does not, so its pause is never
// taken for missed beats.
int MissedParts(Features& f, std::size_t j, Spread spread) {
  for (int m = 2; m <= kMostMissedParts; ++m) {
    const double part = f.Rr(j) / m;
    if (std::fabs(part - f.MedRr(j)) >= f.Th2(j)) {
      continue;
    }
    if (spread == Spread::kPublished) {
      return m;
    }
    const double bound = kMissedNeighbourShare * f.MedRr(j);
    const bool before = j == 0 || NeighbourAgrees(f.Rr(j - 1), part, bound);
    const bool after = j + 1 == f.Size() || NeighbourAgrees(f.Rr(j + 1), part, bound);
    return before && after ? m : 0;
  }
  return 0;
}

// RR(j) and RR(j+1) together within Th2 of the median.
bool ExtraWithNext(Features& f, std::size_t j) {
  return j + 1 < f.Size() && std::fabs(f.Rr(j) + f.Rr(j + 1) - f.MedRr(j)) < f.Th2(j);
}

// Missed and extra name a wrong number of beats, proven by the value's sum test, and so come
// first; an ectopic beat is more than a long or short value.
Verdict Judge(Features& f, std::size_t j, Spread spread) {
  if (f.Irregular(j)) {
    return {Kind::kIrregular, 1};
  }
  const bool ectopic = j + 1 < f.Size() && EctopicPatternAt(f, j + 1);
  const Kind kind = LongOrShort(f, j);
  if (kind == Kind::kLong) {
    if (const int parts = MissedParts(f, j, spread); parts > 0) {
      return {Kind::kMissed, static_cast<std::uint8_t>(parts)};
    }
  } else if (kind == Kind::kShort && ExtraWithNext(f, j)) {
    return {Kind::kExtra, 1};
  }
  return {ectopic ? Kind::kEctopic : kind, 1};
}

}  // namespace

namespace {

// A verdict depends on the values within this distance: the thresholds of j - 1 .. j + 2, each
// over 91 values whose regularity needs the median of 11 around each.
constexpr std::size_t kReach = kSpreadHalfWidth + kMedianHalfWidth + 4;
// Verdicts are formed at most this many at a time, so that the features (some 50 bytes a value)
// take memory for a part and not for a stretch of millions of values: a verdict depends only on
// the values within kReach, so the verdicts are the same however the stretch is cut.
constexpr std::size_t kLongestPart = 65536;

// Verdicts of values first .. end - 1 of a stretch, formed on the part of the stretch that they
// depend on.
void ClassifyPart(const std::int64_t* rr, std::size_t n, Spread spread, const Tuning& tuning,
                  std::size_t first, std::size_t end, std::vector<Verdict>& verdicts) {
  const std::size_t partFirst = first > kReach ? first - kReach : 0;
  const std::size_t partEnd = std::min(n, end + kReach);
  const double firstDifference = partFirst == 0
                                     ? MeanDifference(rr, n)
                                     : static_cast<double>(rr[partFirst] - rr[partFirst - 1]);
  Features features(rr + partFirst, partEnd - partFirst, spread, firstDifference, tuning);
  for (std::size_t j = first; j < end; ++j) {
    const std::size_t at = j - partFirst;
    verdicts[j] = features.SurelyNormal(at) && !features.Irregular(at)
                      ? Verdict{}
                      : Judge(features, at, spread);
  }
}

}  // namespace

double MeanDifference(const std::int64_t* valuesMs, std::size_t n) {
  // The differences telescope: their mean is (RR(n-1) - RR(0)) / (n - 1).
  return n > 1 ? static_cast<double>(valuesMs[n - 1] - valuesMs[0]) / static_cast<double>(n - 1)
               : 0.0;
}

std::vector<Verdict> ClassifyStretch(const std::int64_t* valuesMs, std::size_t n, Spread spread,
                                     const Tuning& tuning) {
  std::vector<Verdict> verdicts(n);
  for (std::size_t first = 0; first < n; first += kLongestPart) {
    ClassifyPart(valuesMs, n, spread, tuning, first, std::min(n, first + kLongestPart), verdicts);
  }
  return verdicts;
}

std::vector<Verdict> Reclassify(const std::int64_t* valuesMs, std::size_t n, Spread spread,
                                const std::vector<std::size_t>& previous,
                                const std::vector<Verdict>& before, bool firstDifferenceChanged,
                                const Tuning& tuning) {
  // Values within kReach of a changed one, or of the start where dRR(0) changed, are dirty.
  std::vector<bool> dirty(n, false);
  const auto markAround = [&dirty, n](std::size_t j) {
    const std::size_t from = j > kReach ? j - kReach : 0;
    std::fill(dirty.begin() + static_cast<std::ptrdiff_t>(from),
              dirty.begin() + static_cast<std::ptrdiff_t>(std::min(n, j + kReach + 1)), true);
  };
  if (firstDifferenceChanged && n > 0) {
    markAround(kSpreadHalfWidth);
  }
  for (std::size_t j = 0; j < n; ++j) {
    if (previous[j] == kChanged) {
      markAround(j);
    }
  }
  std::vector<Verdict> verdicts(n);
  for (std::size_t j = 0; j < n;) {
    if (!dirty[j]) {
      verdicts[j] = before[previous[j]];
      ++j;
      continue;
    }
    // A run of dirty values, joined with the next run where the clean values between them are
    // fewer than the context each part needs on either side: forming their verdicts afresh (the
    // same as before: nothing they depend on changed) costs less than forming that context twice.
    std::size_t end = j;
    for (std::size_t clean = 0; end < n && clean <= 2 * kReach && end - j < kLongestPart; ++end) {
      clean = dirty[end] ? 0 : clean + 1;
    }
    while (end > j && !dirty[end - 1]) {
      --end;
    }
    ClassifyPart(valuesMs, n, spread, tuning, j, end, verdicts);
    j = end;
  }
  return verdicts;
}

}  // namespace kep::artefacts::internal
