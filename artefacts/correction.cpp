// Correction in rounds over each stretch of usable values, and the map back to the values read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "artefacts/artefacts.h"
#include "artefacts/artefacts_internal.h"

namespace kep::artefacts {
namespace {

// Each value's share of the bound, in whole multiples of the shortest interval and a remainder,
// so that no sum overflows however many values there are.
template <typename Value>
std::size_t MostCorrected(const Value* valuesMs, std::size_t n, std::int64_t lowestMs) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::size_t>::max();
  const auto unit = static_cast<std::uint64_t>(std::max<std::int64_t>(lowestMs, 1));
  std::uint64_t whole = 0;
  std::uint64_t remainder = 0;  // below unit
  for (std::size_t i = 0; i < n; ++i) {
    const auto value = static_cast<std::int64_t>(valuesMs[i]);
    // An unusable value passes as read: one interval, however long.
    const bool corrigible = value > lowestMs && value <= kLongestValueMs;
    const std::uint64_t share = corrigible ? static_cast<std::uint64_t>(value) : unit;
    remainder += share % unit;
    const std::uint64_t more = share / unit + remainder / unit;
    remainder %= unit;
    if (more > kMost - whole) {
      return static_cast<std::size_t>(kMost);
    }
    whole += more;
  }
  return static_cast<std::size_t>(whole);
}

}  // namespace

std::size_t MostCorrectedIntervals(const std::int64_t* valuesMs, std::size_t n,
                                   const AcceptedRange& range) {
  return MostCorrected(valuesMs, n, range.lowestMs);
}

std::size_t MostCorrectedIntervals(const std::uint32_t* valuesMs, std::size_t n,
                                   const AcceptedRange& range) {
  return MostCorrected(valuesMs, n, range.lowestMs);
}
namespace {

using internal::Usable;
using internal::Verdict;

// The values read that an interval under correction came from, in 8 bytes where an Origin takes
// 16: two copies of a series of millions are held at once. A round joins at most two intervals,
// so an interval spans at most 2^kMaxRounds values read, and no series has 2^48 values.
struct Span {
  std::uint64_t first : 48;
  std::uint64_t count : 16;
};
static_assert((1 << kMaxRounds) < (1 << 16), "a span's count holds any interval's");

// A series under correction: its intervals, the values read each came from, and for each the
// index in the series it was mended from (internal::kChanged where a correction formed it).
struct Series {
  std::vector<std::int64_t> intervalsMs;
  std::vector<Span> origins;
  std::vector<std::size_t> previous;
};

// total split into `parts` whole intervals that differ by at most 1 ms, the larger first, if all
// of them lie in the range.
bool SplitInRange(std::int64_t total, int parts, const AcceptedRange& range,
                  std::vector<std::int64_t>& into) {
  const std::int64_t smaller = total / parts;
  const std::int64_t larger_count = total % parts;
  const std::int64_t largest = smaller + (larger_count > 0 ? 1 : 0);
  if (smaller < range.lowestMs || largest > range.highestMs) {
    return false;
  }
  for (int i = 0; i < parts; ++i) {
    into.push_back(i < larger_count ? smaller + 1 : smaller);
  }
  return true;
}

// Moving the beat between a long value and a longer one (or a short value and a shorter one,
// the first of two premature beats) to their midpoint would mend neither: the value waits for
// the next round, and its partner is mended with the value after it first.
bool MovesTowardEachOther(Kind kind, std::int64_t valueMs, std::int64_t nextMs) {
  switch (kind) {
    case Kind::kLong:
      return nextMs < valueMs;
    case Kind::kShort:
      return nextMs > valueMs;
    default:
      return true;
  }
}

// A correction of value j may take the value after it too: there is one, and it does not lie in
// irregular rhythm, which is passed on as read.
bool MayTakeNext(const std::vector<Verdict>& verdicts, std::size_t j) {
  return j + 1 < verdicts.size() && verdicts[j + 1].kind != Kind::kIrregular;
}

// The origin of intervals first .. first + count - 1 of a series, in values read.
Span Spanning(const Series& series, std::size_t first, std::size_t count) {
  const Span& from = series.origins[first];
  const Span& to = series.origins[first + count - 1];
  return {from.first, to.first + to.count - from.first};
}

// One round of corrections, from the first value to the last, into `mended`; a value mended
// together with the one before it is not corrected again in the same round.
void Mend(const Series& series, const std::vector<Verdict>& verdicts, const AcceptedRange& range,
          Series& mended) {
  const std::vector<std::int64_t>& rr = series.intervalsMs;
  const std::size_t n = rr.size();
  mended.intervalsMs.clear();
  mended.origins.clear();
  mended.previous.clear();
  // Room at once for the most intervals the round can give (every missed value split), not
  // twice as much by growing.
  std::size_t most = n;
  for (const Verdict& verdict : verdicts) {
    most += verdict.kind == Kind::kMissed ? verdict.parts - 1u : 0u;
  }
  mended.intervalsMs.reserve(most);
  mended.origins.reserve(most);
  mended.previous.reserve(most);
  for (std::size_t j = 0; j < n;) {
    const Verdict& verdict = verdicts[j];
    std::size_t used = 1;
    bool done = false;
    switch (verdict.kind) {
      case Kind::kMissed:
        done = SplitInRange(rr[j], verdict.parts, range, mended.intervalsMs);
        break;
      case Kind::kExtra:
        done = MayTakeNext(verdicts, j) &&
               SplitInRange(rr[j] + rr[j + 1], 1, range, mended.intervalsMs);
        used = 2;
        break;
      case Kind::kEctopic:
      case Kind::kLong:
      case Kind::kShort:
        done = MayTakeNext(verdicts, j) && MovesTowardEachOther(verdict.kind, rr[j], rr[j + 1]) &&
               SplitInRange(rr[j] + rr[j + 1], 2, range, mended.intervalsMs);
        used = 2;
        break;
      case Kind::kNormal:
      case Kind::kUnusable:
      case Kind::kIrregular:
        break;
    }
    if (!done) {
      mended.intervalsMs.push_back(rr[j]);
      used = 1;
    }
    const Span origin = Spanning(series, j, used);
    while (mended.origins.size() < mended.intervalsMs.size()) {
      mended.origins.push_back(origin);
      mended.previous.push_back(done ? internal::kChanged : j);
    }
    j += used;
  }
}

std::size_t Flagged(const std::vector<Verdict>& verdicts) {
  std::size_t flagged = 0;
  for (const Verdict& verdict : verdicts) {
    flagged += verdict.kind == Kind::kNormal || verdict.kind == Kind::kIrregular ? 0 : 1;
  }
  return flagged;
}

// Records a round's verdicts on the values read. A later round's verdict on an interval that
// came from values already classed says no more than their class: it is not passed on to the
// values mended with them.
void Record(const Series& series, const std::vector<Verdict>& verdicts, int round,
            std::vector<Finding>& findings) {
  for (std::size_t k = 0; k < verdicts.size(); ++k) {
    if (verdicts[k].kind == Kind::kNormal) {
      continue;
    }
    const Span& origin = series.origins[k];
    const auto first = findings.begin() + static_cast<std::ptrdiff_t>(origin.first);
    const auto end = first + static_cast<std::ptrdiff_t>(origin.count);
    if (std::any_of(first, end, [](const Finding& f) { return f.kind != Kind::kNormal; })) {
      continue;
    }
    std::for_each(first, end, [&](Finding& f) {
      f = {verdicts[k].kind, verdicts[k].parts, static_cast<std::uint8_t>(round), false};
    });
  }
}

// Detects and mends one stretch, values read first .. first + n - 1, in rounds while the number
// of flagged values falls. Returns the rounds whose corrections were made.
int CorrectStretch(const std::vector<std::int64_t>& valuesMs, std::size_t first, std::size_t n,
                   const AcceptedRange& range, Spread spread, const internal::Tuning& tuning,
                   Correction& correction) {
  Series series;
  series.intervalsMs.assign(valuesMs.begin() + static_cast<std::ptrdiff_t>(first),
                            valuesMs.begin() + static_cast<std::ptrdiff_t>(first + n));
  series.origins.reserve(n);
  for (std::size_t i = first; i < first + n; ++i) {
    series.origins.push_back({i, 1});
  }
  Series mended;
  int rounds = 0;
  std::size_t lastFlagged = n + 1;
  std::vector<Verdict> verdicts = internal::ClassifyStretch(
      series.intervalsMs.data(), series.intervalsMs.size(), spread, tuning);
  while (true) {
    const std::size_t flagged = Flagged(verdicts);
    if (flagged == 0 || flagged >= lastFlagged) {
      break;
    }
    ++rounds;
    Record(series, verdicts, rounds, correction.findings);
    Mend(series, verdicts, range, mended);
    lastFlagged = flagged;
    std::swap(series, mended);  // `mended` now holds the series before, its storage reused next
    if (rounds == kMaxRounds) {
      break;
    }
    const bool firstDifferenceChanged =
        internal::MeanDifference(series.intervalsMs.data(), series.intervalsMs.size()) !=
        internal::MeanDifference(mended.intervalsMs.data(), mended.intervalsMs.size());
    verdicts = internal::Reclassify(series.intervalsMs.data(), series.intervalsMs.size(), spread,
                                    series.previous, verdicts, firstDifferenceChanged, tuning);
  }
  mended = Series();  // the series before: its storage goes before the origins are formed
  series.previous = {};
  if (correction.intervalsMs.empty()) {  // the first stretch, often the whole series: no copy
    correction.intervalsMs = std::move(series.intervalsMs);
  } else {
    correction.intervalsMs.insert(correction.intervalsMs.end(), series.intervalsMs.begin(),
                                  series.intervalsMs.end());
  }
  correction.origins.reserve(correction.origins.size() + series.origins.size());
  for (const Span& span : series.origins) {
    correction.origins.push_back(
        {static_cast<std::size_t>(span.first), static_cast<std::size_t>(span.count)});
  }
  return rounds;
}

// A value is corrected unless exactly one corrected interval came from it alone, with its value.
void MarkCorrected(const std::vector<std::int64_t>& valuesMs, Correction& correction) {
  const std::vector<Origin>& origins = correction.origins;
  for (std::size_t k = 0; k < origins.size(); ++k) {
    const Origin& origin = origins[k];
    const bool shared = (k > 0 && origins[k - 1].first == origin.first) ||
                        (k + 1 < origins.size() && origins[k + 1].first == origin.first);
    if (origin.count == 1 && !shared && correction.intervalsMs[k] == valuesMs[origin.first]) {
      continue;
    }
    for (std::size_t i = origin.first; i < origin.first + origin.count; ++i) {
      correction.findings[i].corrected = true;
    }
  }
}

void Count(Correction& correction) {
  for (const Finding& finding : correction.findings) {
    KindCount& count = correction.counts[static_cast<std::size_t>(finding.kind)];
    ++count.found;
    count.corrected += finding.corrected ? 1 : 0;
  }
}

// Calls stretch(first, end) for every run of usable values first .. end - 1 and unusable(i) for
// every other value, in order.
template <typename Stretch, typename Unusable>
void ForEachStretch(const std::vector<std::int64_t>& valuesMs, Stretch stretch, Unusable unusable) {
  for (std::size_t i = 0; i < valuesMs.size();) {
    if (!Usable(valuesMs[i])) {
      unusable(i++);
      continue;
    }
    std::size_t end = i;
    while (end < valuesMs.size() && Usable(valuesMs[end])) {
      ++end;
    }
    stretch(i, end);
    i = end;
  }
}

}  // namespace

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kNormal:
      return "normal";
    case Kind::kEctopic:
      return "ectopic";
    case Kind::kMissed:
      return "missed";
    case Kind::kExtra:
      return "extra";
    case Kind::kLong:
      return "long";
    case Kind::kShort:
      return "short";
    case Kind::kIrregular:
      return "irregular";
    case Kind::kUnusable:
      break;
  }
  return "unusable";
}

Correction Correct(const std::vector<std::int64_t>& valuesMs, const AcceptedRange& range,
                   Spread spread) {
  return internal::CorrectTuned(valuesMs, range, spread, internal::Tuning{});
}

std::vector<Finding> Classify(const std::vector<std::int64_t>& valuesMs, Spread spread) {
  return internal::ClassifyTuned(valuesMs, spread, internal::Tuning{});
}

Correction internal::CorrectTuned(const std::vector<std::int64_t>& valuesMs,
                                  const AcceptedRange& range, Spread spread, const Tuning& tuning) {
  Correction correction;
  correction.findings.resize(valuesMs.size());
  ForEachStretch(
      valuesMs,
      [&](std::size_t first, std::size_t end) {
        const int rounds =
            CorrectStretch(valuesMs, first, end - first, range, spread, tuning, correction);
        correction.rounds = rounds > correction.rounds ? rounds : correction.rounds;
      },
      [&](std::size_t i) {
        correction.findings[i].kind = Kind::kUnusable;
        correction.intervalsMs.push_back(valuesMs[i]);
        correction.origins.push_back({i, 1});
      });
  MarkCorrected(valuesMs, correction);
  Count(correction);
  return correction;
}

std::vector<Finding> internal::ClassifyTuned(const std::vector<std::int64_t>& valuesMs,
                                             Spread spread, const Tuning& tuning) {
  std::vector<Finding> findings(valuesMs.size());
  ForEachStretch(
      valuesMs,
      [&](std::size_t first, std::size_t end) {
        const std::vector<Verdict> verdicts =
            internal::ClassifyStretch(&valuesMs[first], end - first, spread, tuning);
        for (std::size_t k = 0; k < verdicts.size(); ++k) {
          if (verdicts[k].kind != Kind::kNormal) {
            findings[first + k] = {verdicts[k].kind, verdicts[k].parts, 1, false};
          }
        }
      },
      [&](std::size_t i) { findings[i].kind = Kind::kUnusable; });
  return findings;
}

std::vector<Origin> CorrectedOf(const Correction& correction) {
  std::vector<Origin> of(correction.findings.size());
  for (std::size_t k = 0; k < correction.origins.size(); ++k) {
    const Origin& origin = correction.origins[k];
    for (std::size_t i = origin.first; i < origin.first + origin.count; ++i) {
      if (of[i].count == 0) {
        of[i].first = k;
      }
      ++of[i].count;
    }
  }
  return of;
}

}  // namespace kep::artefacts
