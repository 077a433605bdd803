#pragma once

// The classification and correction written as plainly as the rules read, for comparison with
// the library: every median and quartile from a freshly sorted copy of its window, every feature
// of every value formed in every round, no bound that spares a threshold and no verdict kept from
// the round before. Slow (each value sorts two windows of 91 per round) and obviously right.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "artefacts/artefacts.h"

namespace kep::artefacts::test::reference {

using kep::artefacts::AcceptedRange;
using kep::artefacts::Correction;
using kep::artefacts::Finding;
using kep::artefacts::Kind;
using kep::artefacts::Origin;
using kep::artefacts::Spread;

struct Verdict {
  Kind kind = Kind::kNormal;
  int parts = 1;
};

// Linear interpolation at position (n - 1) q of the sorted values, the position's whole and
// fractional parts taken exactly for q = num / den.
inline double Quantile(std::vector<double> values, std::size_t num, std::size_t den) {
  // Sorts its own copy, so the caller's window keeps its order. The window must not be empty:
  // size() - 1 would wrap.
  std::sort(values.begin(), values.end());
  // For 91 values and q = 3/4, scaled is 270: index 67, remainder 2, so the result lies halfway
  // between sorted values 67 and 68.
  const std::size_t scaled = (values.size() - 1) * num;
  const double low = values[scaled / den];
  // A whole position needs no neighbour. The early return also keeps the read of the next value
  // inside the window when the position is the last one, as with a single value.
  if (scaled % den == 0) {
    return low;
  }
  const double fraction = static_cast<double>(scaled % den) / static_cast<double>(den);
  return low + fraction * (values[scaled / den + 1] - low);
}

// The values of x at k in [j - half, j + half] within the series for which keep(k) holds.
template <typename Keep>
std::vector<double> Window(const std::vector<double>& x, std::size_t j, std::size_t half,
                           Keep keep) {
  std::vector<double> window;
  // The test j > half keeps the unsigned subtraction from wrapping. Near the ends the window is
  // cut, not shifted: with half = 5, j = 2 reads 0 to 7, eight values instead of eleven.
  for (std::size_t k = j > half ? j - half : 0; k < x.size() && k <= j + half; ++k) {
    if (keep(k)) {
      window.push_back(x[k]);
    }
  }
  return window;
}

// Measure divides by the thresholds, so a flat stretch with a quartile deviation of 0 still gets
// finite features.
inline double Floored(double threshold) {
  return threshold > 1 ? threshold : 1;
}

// Th(j) of x: 5.2 quartile deviations of |x| over 91 values; robust: of the values with |x| at
// most a fifth of their median interval, and at least floorShare of medRR(j).
inline std::vector<double> Thresholds(const std::vector<double>& x,
                                      const std::vector<double>& medRr, Spread spread,
                                      double floorShare) {
  std::vector<double> magnitudes(x.size());
  for (std::size_t k = 0; k < x.size(); ++k) {
    magnitudes[k] = std::fabs(x[k]);
  }
  std::vector<double> thresholds(x.size());
  for (std::size_t j = 0; j < x.size(); ++j) {
    const bool robust = spread == Spread::kRobust;
    // Each value is held against the median interval at its own place k, not at j. With a median
    // of 800, magnitudes up to 160 stay in the window.
    const std::vector<double> window = Window(magnitudes, j, 45, [&](std::size_t k) {
      return !robust || magnitudes[k] <= 0.2 * medRr[k];
    });
    // The robust filter can leave nothing, which Quantile cannot take, hence the 0. Quartiles of
    // 10 and 30 give 5.2 * 10 = 52.
    const double spreadMs =
        window.empty() ? 0.0 : 5.2 * ((Quantile(window, 3, 4) - Quantile(window, 1, 4)) / 2);
    // With floorShare 0.12 and a median of 800 the robust threshold is at least 96, however calm
    // the window.
    thresholds[j] =
        robust ? Floored(std::fmax(spreadMs, floorShare * medRr[j])) : Floored(spreadMs);
  }
  return thresholds;
}

// The vectors run parallel to the values. drrs and mrrs are drr and mrr in units of their
// thresholds, so 1 means exactly at the threshold.
struct Features {
  std::vector<double> rr, drr, medRr, mrr, th1, th2, drrs, mrrs;

  // Takes a signed index and reads 0 outside the series, so the rules may look at j - 1 or j + 2
  // at the ends without checks of their own; a 0 never counts as a jump.
  double Drrs(std::ptrdiff_t k) const {
    return k < 0 || k >= static_cast<std::ptrdiff_t>(drrs.size())
               ? 0.0
               : drrs[static_cast<std::size_t>(k)];
  }
};

inline Features Measure(const std::vector<std::int64_t>& values, Spread spread) {
  Features f;
  const std::size_t n = values.size();
  for (const std::int64_t value : values) {
    f.rr.push_back(static_cast<double>(value));
  }
  // The first value has no predecessor, so it gets the mean of the other differences: 800, 810,
  // 830 give (10 + 20) / 2 = 15. A single value keeps 0.
  f.drr.assign(n, 0.0);
  double sum = 0;
  for (std::size_t j = 1; j < n; ++j) {
    f.drr[j] = f.rr[j] - f.rr[j - 1];
    sum += f.drr[j];
  }
  if (n > 1) {
    f.drr[0] = sum / static_cast<double>(n - 1);  // exact: the sum telescopes, all integers
  }
  for (std::size_t j = 0; j < n; ++j) {
    f.medRr.push_back(Quantile(Window(f.rr, j, 5, [](std::size_t) { return true; }), 1, 2));
    const double distance = f.rr[j] - f.medRr[j];
    // Deviations below the median count double: 700 against a median of 800 gives -200, while 900
    // gives 100.
    f.mrr.push_back(distance < 0 ? 2 * distance : distance);
  }
  // Thresholds reads medRr up to 45 places ahead, so the loop above must have finished for the
  // whole series.
  f.th1 = Thresholds(f.drr, f.medRr, spread, 0.12);
  f.th2 = Thresholds(f.mrr, f.medRr, spread, 0.15);
  for (std::size_t j = 0; j < n; ++j) {
    f.drrs.push_back(f.drr[j] / f.th1[j]);
    f.mrrs.push_back(f.mrr[j] / f.th2[j]);
  }
  return f;
}

// A jump beyond its threshold is ectopic only if the jumps on both sides go the other way far
// enough. For s11 = 2 the larger neighbour must lie below -0.26 - 0.17 = -0.43; negative jumps
// mirror this.
inline bool Ectopic(const Features& f, std::ptrdiff_t j) {
  const double s11 = f.Drrs(j);
  double s12 = 0;
  if (s11 > 0) {
    s12 = std::max(f.Drrs(j - 1), f.Drrs(j + 1));
  } else if (s11 < 0) {
    s12 = std::min(f.Drrs(j - 1), f.Drrs(j + 1));
  }
  return (s11 > 1 && s12 < -0.13 * s11 - 0.17) || (s11 < -1 && s12 > -0.13 * s11 + 0.17);
}

// Long is a jump up followed by a jump down within the next two places, short the reverse. The
// jumps 2, 0.1, -2.1 make the first value long, since the smaller of the next two is below -1.
inline Kind ByJumps(const Features& f, std::ptrdiff_t j) {
  const double s11 = f.Drrs(j);
  const double s22 =
      s11 >= 0 ? std::min(f.Drrs(j + 1), f.Drrs(j + 2)) : std::max(f.Drrs(j + 1), f.Drrs(j + 2));
  if (s11 > 1 && s22 < -1) {
    return Kind::kLong;
  }
  if (s11 < -1 && s22 > 1) {
    return Kind::kShort;
  }
  return Kind::kNormal;
}

// A neighbour of a value split into parts of `part` ms lies within 15 % of the median of a whole
// multiple of it.
inline bool Agrees(const Features& f, std::ptrdiff_t neighbour, double part, std::size_t j) {
  if (neighbour < 0 || neighbour >= static_cast<std::ptrdiff_t>(f.rr.size())) {
    return true;
  }
  for (int k = 1; k <= 4; ++k) {
    if (std::fabs(f.rr[static_cast<std::size_t>(neighbour)] - k * part) <= 0.15 * f.medRr[j]) {
      return true;
    }
  }
  return false;
}

inline std::vector<Verdict> Verdicts(const std::vector<std::int64_t>& values, Spread spread) {
  const Features f = Measure(values, spread);
  const auto n = static_cast<std::ptrdiff_t>(values.size());
  const bool robust = spread == Spread::kRobust;
  std::vector<Verdict> verdicts(values.size());
  for (std::ptrdiff_t j = 0; j < n; ++j) {
    const auto u = static_cast<std::size_t>(j);
    Kind kind = ByJumps(f, j);
    const double nextDrr = j + 1 < n ? f.drr[u + 1] : 0.0;
    if (kind == Kind::kNormal && j > 0 && std::fabs(f.drr[u]) < std::fabs(nextDrr)) {
      kind = ByJumps(f, j - 1);  // the second of a pair
    }
    if (kind == Kind::kNormal && std::fabs(f.mrrs[u]) > 3) {
      kind = f.rr[u] > f.medRr[u] ? Kind::kLong : Kind::kShort;
    }
    Verdict verdict{kind, 1};
    if (kind == Kind::kLong) {
      for (int m = 2; m <= 4; ++m) {
        const double part = f.rr[u] / m;
        if (std::fabs(part - f.medRr[u]) < f.th2[u]) {
          // The first m near the median decides; with the robust spread both neighbours agree.
          if (!robust || (Agrees(f, j - 1, part, u) && Agrees(f, j + 1, part, u))) {
            verdict = {Kind::kMissed, m};
          }
          break;
        }
      }
    }
    if (kind == Kind::kShort && j + 1 < n &&
        std::fabs(f.rr[u] + f.rr[u + 1] - f.medRr[u]) < f.th2[u]) {
      verdict = {Kind::kExtra, 1};
    }
    const bool ectopic = j + 1 < n && Ectopic(f, j + 1);
    if (ectopic && verdict.kind != Kind::kMissed && verdict.kind != Kind::kExtra) {
      verdict = {Kind::kEctopic, 1};
    }
    verdicts[u] = verdict;
  }
  return verdicts;
}

// The intervals of a split of total into parts, as equal as whole ms allow, the larger first;
// empty if one would lie outside the range.
inline std::vector<std::int64_t> Split(std::int64_t total, int parts, const AcceptedRange& range) {
  std::vector<std::int64_t> split;
  for (int i = 0; i < parts; ++i) {
    // The first total % parts pieces take one ms more, so the sum is kept: 1601 in two gives 801
    // and 800.
    split.push_back(total / parts + (i < total % parts ? 1 : 0));
  }
  for (const std::int64_t part : split) {
    if (part < range.lowestMs || part > range.highestMs) {
      return {};
    }
  }
  return split;
}

struct Series {
  std::vector<std::int64_t> values;
  std::vector<Origin> origins;
};

inline Series Mend(const Series& series, const std::vector<Verdict>& verdicts,
                   const AcceptedRange& range) {
  Series mended;
  const std::vector<std::int64_t>& rr = series.values;
  // j moves on by the number of values used, so the second value of a joined pair is consumed and
  // its own verdict is not applied.
  for (std::size_t j = 0; j < rr.size();) {
    const Kind kind = verdicts[j].kind;
    const bool hasNext = j + 1 < rr.size();
    std::vector<std::int64_t> parts;
    std::size_t used = 1;
    if (kind == Kind::kMissed) {
      parts = Split(rr[j], verdicts[j].parts, range);
    } else if (kind == Kind::kExtra && hasNext) {
      // One part means no division, only the range check on the sum.
      parts = Split(rr[j] + rr[j + 1], 1, range);
      // A long value is averaged only with a shorter follower and a short one only with a longer
      // follower; otherwise it stays as it is.
      used = 2;
    } else if (hasNext && (kind == Kind::kEctopic || (kind == Kind::kLong && rr[j + 1] < rr[j]) ||
                           (kind == Kind::kShort && rr[j + 1] > rr[j]))) {
      parts = Split(rr[j] + rr[j + 1], 2, range);
      used = 2;
    }
    // Reached for values left alone and for splits out of range. used must go back to 1, or the
    // second value of a refused pair would be lost.
    if (parts.empty()) {
      parts = {rr[j]};
      used = 1;
    }
    const Origin& first = series.origins[j];
    const Origin& last = series.origins[j + used - 1];
    for (const std::int64_t part : parts) {
      mended.values.push_back(part);
      // The origin spans from the first used value to the last, and all parts of a split share it.
      // Joining origins {5, 1} and {6, 2} gives {5, 3}.
      mended.origins.push_back({first.first, last.first + last.count - first.first});
    }
    j += used;
  }
  return mended;
}

inline std::size_t FlaggedCount(const std::vector<Verdict>& verdicts) {
  return static_cast<std::size_t>(std::count_if(
      verdicts.begin(), verdicts.end(),
      [](const auto& v) { return v.kind != Kind::kNormal && v.kind != Kind::kIrregular; }));
}

inline void CorrectStretch(const std::vector<std::int64_t>& values, std::size_t first,
                           std::size_t end, const AcceptedRange& range, Spread spread,
                           Correction& correction) {
  Series series;
  for (std::size_t i = first; i < end; ++i) {
    series.values.push_back(values[i]);
    series.origins.push_back({i, 1});
  }
  // One more than can be flagged, so the first round is never stopped for lack of progress.
  std::size_t lastFlagged = series.values.size() + 1;
  int rounds = 0;
  for (; rounds < kep::artefacts::kMaxRounds; ++rounds) {
    const std::vector<Verdict> verdicts = Verdicts(series.values, spread);
    const std::size_t flagged = FlaggedCount(verdicts);
    // Stops before findings or series are touched, so rounds counts only rounds that were applied.
    // The flagged count must fall strictly from round to round.
    if (flagged == 0 || flagged >= lastFlagged) {
      break;
    }
    lastFlagged = flagged;
    for (std::size_t k = 0; k < verdicts.size(); ++k) {
      const Origin& origin = series.origins[k];
      bool anyClassed = false;
      for (std::size_t i = origin.first; i < origin.first + origin.count; ++i) {
        anyClassed = anyClassed || correction.findings[i].kind != Kind::kNormal;
      }
      // The first class an input value gets stays. If any value under this origin already has one,
      // the whole origin is skipped. This has to precede Mend, which changes the indices that
      // verdicts refers to.
      if (verdicts[k].kind == Kind::kNormal || anyClassed) {
        continue;
      }
      for (std::size_t i = origin.first; i < origin.first + origin.count; ++i) {
        correction.findings[i] = {verdicts[k].kind, static_cast<std::uint8_t>(verdicts[k].parts),
                                  static_cast<std::uint8_t>(rounds + 1), false};
      }
    }
    series = Mend(series, verdicts, range);
  }
  correction.rounds = std::max(correction.rounds, rounds);
  correction.intervalsMs.insert(correction.intervalsMs.end(), series.values.begin(),
                                series.values.end());
  correction.origins.insert(correction.origins.end(), series.origins.begin(), series.origins.end());
}

inline Correction Corrected(const std::vector<std::int64_t>& values, const AcceptedRange& range,
                            Spread spread) {
  Correction correction;
  correction.findings.resize(values.size());
  const auto usable = [](std::int64_t v) { return v > 0 && v <= kep::artefacts::kLongestValueMs; };
  for (std::size_t i = 0; i < values.size();) {
    std::size_t end = i;
    while (end < values.size() && usable(values[end])) {
      ++end;
    }
    if (end > i) {
      CorrectStretch(values, i, end, range, spread, correction);
      i = end;
      continue;
    }
    // An unusable value goes to the output unchanged and ends the run, so no window or merge
    // reaches across it.
    correction.findings[i].kind = Kind::kUnusable;
    correction.intervalsMs.push_back(values[i]);
    correction.origins.push_back({i, 1});
    ++i;
  }
  // A value is corrected unless one corrected interval alone came from it, with its value.
  for (std::size_t k = 0; k < correction.origins.size(); ++k) {
    const Origin& origin = correction.origins[k];
    const auto sameOrigin = [&](std::size_t other) {
      return correction.origins[other].first == origin.first;
    };
    // Parts of one split stand next to each other in the output, so looking at the two neighbours
    // is enough.
    const bool alone = origin.count == 1 && (k == 0 || !sameOrigin(k - 1)) &&
                       (k + 1 == correction.origins.size() || !sameOrigin(k + 1));
    if (!alone || correction.intervalsMs[k] != values[origin.first]) {
      for (std::size_t i = origin.first; i < origin.first + origin.count; ++i) {
        correction.findings[i].corrected = true;
      }
    }
  }
  for (const Finding& finding : correction.findings) {
    // The kind's number is the index, so normal values are counted too.
    auto& count = correction.counts[static_cast<std::size_t>(finding.kind)];
    ++count.found;
    count.corrected += finding.corrected ? 1 : 0;
  }
  return correction;
}

}  // namespace kep::artefacts::test::reference
