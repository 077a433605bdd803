#include "artefacts/artefacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "artefacts/artefacts_internal.h"
#include "tests/artefacts/labelled_beats.h"
#include "tests/artefacts/reference_method.h"
#include "tests/artefacts/simulation.h"

namespace {

using kep::artefacts::AcceptedRange;
using kep::artefacts::Correct;
using kep::artefacts::Correction;
using kep::artefacts::Kind;
using kep::artefacts::Spread;
using Values = std::vector<std::int64_t>;

constexpr AcceptedRange kRange{350, 1550};
constexpr Spread kSpreads[] = {Spread::kPublished, Spread::kRobust};

// Resting sinus rhythm around `level` ms: a breathing wave of +-12 ms and a little beat-to-beat
// jitter, so that every spread is some ms wide.
Values Rhythm(std::size_t count, std::int64_t level = 800) {
  constexpr std::int64_t kJitter[] = {3, -2, 0, 4, -3, 1, -1, 2, -4, 0, 2};
  Values values;
  for (std::size_t i = 0; i < count; ++i) {
    const double wave = 12 * std::sin(2 * 3.141592653589793 * static_cast<double>(i) / 5.0);
    values.push_back(level + std::llround(wave) + kJitter[i % std::size(kJitter)]);
  }
  return values;
}

// `values` with the values from `at` replaced by `inserted` (as many as `replaced` removed).
Values With(Values values, std::size_t at, std::size_t replaced, const Values& inserted) {
  values.erase(values.begin() + static_cast<long>(at),
               values.begin() + static_cast<long>(at + replaced));
  values.insert(values.begin() + static_cast<long>(at), inserted.begin(), inserted.end());
  return values;
}

std::int64_t Sum(const Values& values) {
  return std::accumulate(values.begin(), values.end(), std::int64_t{0});
}

// The corrected intervals come from the values read in order: each from a run of them, runs of
// neighbouring intervals overlapping where a later round mended a part of an earlier correction.
// Each group of overlapping intervals sums to the values it came from, and the groups cover every
// value once: the recording's time is kept exactly, value by value.
void ExpectTimeKept(const Values& read, const Correction& correction) {
  ASSERT_EQ(correction.findings.size(), read.size());
  ASSERT_EQ(correction.origins.size(), correction.intervalsMs.size());
  EXPECT_EQ(Sum(correction.intervalsMs), Sum(read));
  std::size_t next = 0;
  for (std::size_t k = 0; k < correction.origins.size();) {
    ASSERT_EQ(correction.origins[k].first, next) << "interval " << k;
    std::size_t end = next;
    std::int64_t corrected = 0;
    for (; k < correction.origins.size() && correction.origins[k].first < std::max(end, next + 1);
         ++k) {
      ASSERT_GE(correction.origins[k].count, 1u);
      end = std::max(end, correction.origins[k].first + correction.origins[k].count);
      corrected += correction.intervalsMs[k];
    }
    ASSERT_LE(end, read.size());
    std::int64_t readSum = 0;
    for (std::size_t i = next; i < end; ++i) {
      readSum += read[i];
    }
    ASSERT_EQ(corrected, readSum) << "values from " << next;
    next = end;
  }
  EXPECT_EQ(next, read.size());
}

struct KindCase {
  std::string name;
  Values read;
  std::size_t at;  // the value that should be classed
  Kind kind;
  int parts;               // kMissed: m
  Values correctedAround;  // the corrected intervals that replace it (and its partner)
};

// One artefact of each kind in resting rhythm, at a place away from the ends, and at either end.
std::vector<KindCase> KindCases() {
  const Values base = Rhythm(200);
  return {
      {"premature beat", With(base, 100, 2, {550, 1050}), 100, Kind::kEctopic, 1, {800, 800}},
      {"late beat", With(base, 100, 2, {1000, 600}), 100, Kind::kEctopic, 1, {800, 800}},
      {"one missed", With(base, 100, 1, {1601}), 100, Kind::kMissed, 2, {801, 800}},
      {"two missed", With(base, 100, 1, {2402}), 100, Kind::kMissed, 3, {801, 801, 800}},
      {"three missed", With(base, 100, 1, {3202}), 100, Kind::kMissed, 4, {801, 801, 800, 800}},
      {"extra", With(base, 100, 1, {300, 500}), 100, Kind::kExtra, 1, {800}},
      {"extra, the short part second", With(base, 100, 1, {560, 240}), 100, Kind::kExtra, 1, {800}},
      {"missed at the start", With(base, 0, 1, {1600}), 0, Kind::kMissed, 2, {800, 800}},
      {"missed at the end", With(base, 199, 1, {1600}), 199, Kind::kMissed, 2, {800, 800}},
      {"extra at the start", With(base, 0, 1, {400, 400}), 0, Kind::kExtra, 1, {800}},
      {"extra at the end", With(base, 199, 1, {400, 400}), 199, Kind::kExtra, 1, {800}},
      {"missed in a constant stretch",
       With(Values(200, 800), 100, 1, {1600}),
       100,
       Kind::kMissed,
       2,
       {800, 800}},
  };
}

TEST(ArtefactsCorrect, ClassesAndMendsEachKindOnItsOwn) {
  for (const Spread spread : kSpreads) {
    for (const KindCase& c : KindCases()) {
      SCOPED_TRACE(c.name + (spread == Spread::kRobust ? ", robust" : ", published"));
      const Correction correction = Correct(c.read, kRange, spread);
      ExpectTimeKept(c.read, correction);
      EXPECT_EQ(correction.findings[c.at].kind, c.kind);
      EXPECT_EQ(correction.findings[c.at].parts, c.parts);
      EXPECT_TRUE(correction.findings[c.at].corrected);
      const std::vector<kep::artefacts::Origin> of = CorrectedOf(correction);
      const Values around(
          correction.intervalsMs.begin() + static_cast<long>(of[c.at].first),
          correction.intervalsMs.begin() + static_cast<long>(of[c.at].first + of[c.at].count));
      EXPECT_EQ(around, c.correctedAround);
      // Nothing else was mended, and nothing but the artefact and its partner was flagged.
      const kep::artefacts::Origin span = correction.origins[of[c.at].first];
      std::size_t flagged = 0;
      for (std::size_t i = 0; i < c.read.size(); ++i) {
        flagged += correction.findings[i].kind != Kind::kNormal ? 1 : 0;
        if (i < span.first || i >= span.first + span.count) {
          EXPECT_FALSE(correction.findings[i].corrected) << "value " << i;
        }
      }
      EXPECT_LE(flagged, 2u);
    }
  }
}

}  // namespace

namespace {

TEST(ArtefactsCorrect, LeavesRhythmWithoutArtefactsAsRead) {
  const Values read = Rhythm(500);
  const Values constant(300, 800);
  for (const Spread spread : kSpreads) {
    for (const Values& values : {read, constant}) {
      const Correction correction = Correct(values, kRange, spread);
      EXPECT_EQ(correction.intervalsMs, values);
      EXPECT_EQ(correction.rounds, 0);
      EXPECT_EQ(correction.counts[static_cast<std::size_t>(Kind::kNormal)].found, values.size());
    }
  }
}

TEST(ArtefactsCorrect, PassesUnusableValuesOnAndMendsTheStretchesAroundThem) {
  // 0, a negative value and one over a day are no intervals: they split the series, and each
  // stretch is classified on its own.
  Values read = Rhythm(120);
  read[30] = 0;
  read[60] = -5;
  read[90] = kep::artefacts::kLongestValueMs + 1;
  read[45] = 1600;
  const Correction correction = Correct(read, kRange, Spread::kRobust);
  ExpectTimeKept(read, correction);
  for (const std::size_t at : {30u, 60u, 90u}) {
    EXPECT_EQ(correction.findings[at].kind, Kind::kUnusable);
    EXPECT_FALSE(correction.findings[at].corrected);
  }
  EXPECT_EQ(correction.findings[45].kind, Kind::kMissed);
  EXPECT_EQ(correction.counts[static_cast<std::size_t>(Kind::kUnusable)].found, 3u);
  EXPECT_EQ(correction.counts[static_cast<std::size_t>(Kind::kMissed)].corrected, 1u);
}

TEST(ArtefactsCorrect, KeepsAValueWhoseCorrectionWouldLeaveTheAcceptedRange) {
  // Around 1,500 ms an extra detection merged back gives 1,600 ms, which the analysis rejects:
  // the value stays as read, classed extra, not corrected (its short partner, moved to the
  // midpoint with the value after it, is mended as a short value).
  const Values read = With(Rhythm(200, 1500), 100, 1, {900, 700});
  const Correction correction = Correct(read, kRange, Spread::kRobust);
  ExpectTimeKept(read, correction);
  EXPECT_EQ(correction.findings[100].kind, Kind::kExtra);
  EXPECT_FALSE(correction.findings[100].corrected);
  EXPECT_EQ(correction.intervalsMs[100], 900);
  EXPECT_EQ(correction.findings[101].kind, Kind::kShort);
  for (const std::int64_t interval : correction.intervalsMs) {
    EXPECT_LE(interval, kRange.highestMs);
  }
}

// A pause that follows a premature beat is part of its pattern, however near two normal
// intervals it is: splitting it would insert a beat that never happened and shift every later
// successive difference. The robust spread calls a value missed only where both neighbours agree
// with its parts; the published rules, kept as published, split it.
TEST(ArtefactsCorrect, APauseAfterAPrematureBeatIsNoMissedBeat) {
  const Values base = Rhythm(200);
  struct Case {
    std::string name;
    Values read;
    std::size_t pause;
  };
  const Case cases[] = {
      {"a pause of two intervals after a premature beat", With(base, 100, 2, {500, 1600}), 101},
      {"a pause of three intervals after a premature beat", With(base, 100, 2, {450, 2400}), 101},
      {"a premature beat after the pause", With(base, 100, 2, {1600, 500}), 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Correction correction = Correct(c.read, kRange, Spread::kRobust);
    ExpectTimeKept(c.read, correction);
    EXPECT_NE(correction.findings[c.pause].kind, Kind::kMissed);
    EXPECT_EQ(correction.counts[static_cast<std::size_t>(Kind::kMissed)].found, 0u);
    EXPECT_LE(correction.intervalsMs.size(), c.read.size()) << "no beat was inserted";
    EXPECT_EQ(Correct(c.read, kRange, Spread::kPublished).findings[c.pause].kind, Kind::kMissed);
  }
}

TEST(ArtefactsCorrect, MendsAPairOfShortValuesAndAPairOfLongValues) {
  const Values base = Rhythm(200);
  struct Case {
    std::string name;
    Values read;
    Kind kind;         // of the first of each pair
    Values corrected;  // what replaces the values from 100
  };
  const Case cases[] = {
      {"two extra detections in a row",
       With(base, 100, 2, {400, 400, 400, 400}),
       Kind::kExtra,
       {800, 800}},
      {"two intervals each with a missed beat",
       With(base, 100, 2, {1600, 1600}),
       Kind::kMissed,
       {800, 800, 800, 800}},
  };
  for (const Spread spread : kSpreads) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const Correction correction = Correct(c.read, kRange, spread);
      ExpectTimeKept(c.read, correction);
      const std::size_t pairs = c.read.size() - 98;
      for (std::size_t i = 100; i < pairs; ++i) {
        EXPECT_TRUE(correction.findings[i].corrected) << "value " << i;
      }
      EXPECT_EQ(correction.findings[100].kind, c.kind);
      EXPECT_EQ(correction.findings[102 - (c.kind == Kind::kMissed ? 1 : 0)].kind, c.kind);
      const Values mended(
          correction.intervalsMs.begin() + 100,
          correction.intervalsMs.begin() + 100 + static_cast<long>(c.corrected.size()));
      EXPECT_EQ(mended, c.corrected);
      EXPECT_EQ(correction.intervalsMs.size(), 198 + c.corrected.size());
    }
  }
}

TEST(ArtefactsCorrect, MendsInLaterRoundsWhatTheFirstLeft) {
  // Three missed beats in a row next to a premature beat: the first round mends what it can, the
  // next rounds see the series mended, and the rounds stop when the flags no longer fall.
  const Values read = With(Rhythm(300), 150, 3, {3200, 550, 1050});
  const Correction correction = Correct(read, kRange, Spread::kRobust);
  ExpectTimeKept(read, correction);
  EXPECT_GE(correction.rounds, 1);
  EXPECT_LE(correction.rounds, kep::artefacts::kMaxRounds);
  for (const std::int64_t interval : correction.intervalsMs) {
    EXPECT_GE(interval, 700);
    EXPECT_LE(interval, 900);
  }
}

// Irregular rhythm (off by default, measured by artefacts_databases): with the test on, a
// stretch of random intervals is classed irregular (most of it: a premature beat's pattern that
// chance forms is left to the rules) and passed on unmended, while bigeminy, whose
// values repeat every second beat, and resting rhythm are not.
TEST(ArtefactsIrregularRhythm, IsRecognisedWhereAskedForAndNeverMended) {
  Values fibrillation;
  std::uint32_t state = 7;
  for (int i = 0; i < 400; ++i) {
    state = state * 1664525u + 1013904223u;
    fibrillation.push_back(550 + static_cast<std::int64_t>((state >> 16) % 500));
  }
  Values bigeminy;
  for (int i = 0; i < 400; ++i) {
    bigeminy.push_back(i % 2 == 0 ? 520 + i % 7 : 1130 - i % 5);
  }
  kep::artefacts::internal::Tuning on;
  on.irregularDifferenceShare = 0.06;
  on.irregularShare = 0.2;
  struct Case {
    std::string name;
    Values read;
    kep::artefacts::internal::Tuning tuning;
    double leastIrregularShare;
    double mostIrregularShare;
  };
  const Case cases[] = {
      {"random intervals, the test on", fibrillation, on, 0.6, 1.0},
      {"random intervals, by default", fibrillation, {}, 0.0, 0.0},
      {"bigeminy, the test on", bigeminy, on, 0.0, 0.0},
      {"resting rhythm, the test on", Rhythm(400), on, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Correction correction =
        kep::artefacts::internal::CorrectTuned(c.read, kRange, Spread::kRobust, c.tuning);
    ExpectTimeKept(c.read, correction);
    std::size_t irregular = 0;
    const std::vector<kep::artefacts::Origin> of = CorrectedOf(correction);
    for (std::size_t i = 0; i < c.read.size(); ++i) {
      if (correction.findings[i].kind != Kind::kIrregular) {
        continue;
      }
      ++irregular;
      EXPECT_FALSE(correction.findings[i].corrected) << "value " << i;
      EXPECT_EQ(correction.intervalsMs[of[i].first], c.read[i]) << "value " << i;
    }
    const double share = static_cast<double>(irregular) / static_cast<double>(c.read.size());
    EXPECT_GE(share, c.leastIrregularShare);
    EXPECT_LE(share, c.mostIrregularShare);
  }
}

TEST(ArtefactsKindName, NamesEveryKind) {
  const std::pair<Kind, std::string> names[] = {
      {Kind::kNormal, "normal"},     {Kind::kEctopic, "ectopic"},    {Kind::kMissed, "missed"},
      {Kind::kExtra, "extra"},       {Kind::kLong, "long"},          {Kind::kShort, "short"},
      {Kind::kUnusable, "unusable"}, {Kind::kIrregular, "irregular"}};
  for (const auto& [kind, name] : names) {
    EXPECT_EQ(kep::artefacts::KindName(kind), name);
  }
}

// The shared recordings as read: the day-long one, the MIT-BIH records, the Polar recordings.
std::vector<std::pair<std::string, Values>> SharedRecordings() {
  std::vector<std::pair<std::string, Values>> recordings;
  for (const char* name :
       {"nsr2db_nsr001.txt", "mitdb_100.txt", "supine_rest_15min.txt",
        "polar_s810_exercise_ectopic_40min.txt", "polar_s810_seated_rest_6min.txt"}) {
    recordings.emplace_back(
        name, kep::artefacts::test::LoadValues(std::string(KEP_TEST_DATA_DIR) + "/rr/" + name));
  }
  for (const char* name : {"100", "105", "106", "119", "201", "222"}) {
    const auto record =
        kep::artefacts::test::LoadRecord(std::string(KEP_TEST_DATA_DIR) + "/mitdb", name);
    EXPECT_EQ(record.error, "") << name;
    recordings.emplace_back(std::string("mitdb ") + name, kep::artefacts::test::Values(record));
  }
  return recordings;
}

TEST(ArtefactsCorrect, KeepsTheTimeOfEverySharedRecording) {
  for (const auto& [name, values] : SharedRecordings()) {
    ASSERT_GT(values.size(), 100u) << name;
    for (const Spread spread : kSpreads) {
      SCOPED_TRACE(name);
      ExpectTimeKept(values, Correct(values, kRange, spread));
    }
  }
}

// The library's sliding windows, bounds and verdicts kept between rounds give what the rules
// give when every median and quartile is formed afresh from a sorted copy of its window.
TEST(ArtefactsCorrect, AgreesWithThePlainFormOfTheRules) {
  for (const auto& [name, values] : SharedRecordings()) {
    if (values.size() > 20000) {
      continue;  // the plain form sorts two windows per value and round
    }
    for (const Spread spread : kSpreads) {
      SCOPED_TRACE(name + (spread == Spread::kRobust ? ", robust" : ", published"));
      const Correction fast = Correct(values, kRange, spread);
      const Correction plain = kep::artefacts::test::reference::Corrected(values, kRange, spread);
      EXPECT_EQ(fast.intervalsMs, plain.intervalsMs);
      EXPECT_EQ(fast.rounds, plain.rounds);
      std::size_t differing = 0;
      for (std::size_t i = 0; i < values.size(); ++i) {
        const bool same = fast.findings[i].kind == plain.findings[i].kind &&
                          fast.findings[i].parts == plain.findings[i].parts &&
                          fast.findings[i].round == plain.findings[i].round &&
                          fast.findings[i].corrected == plain.findings[i].corrected;
        differing += same ? 0 : 1;
      }
      EXPECT_EQ(differing, 0u);
    }
  }
}

}  // namespace
