// The classification measured on labelled beats and on simulated artefacts: the floors below are
// what the README reports, rounded down, so that a change that loses detections fails here.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "artefacts/artefacts.h"
#include "tests/artefacts/database_score.h"
#include "tests/artefacts/labelled_beats.h"
#include "tests/artefacts/simulation.h"

namespace {

using kep::artefacts::Correction;
using kep::artefacts::Kind;
using kep::artefacts::Spread;
using namespace kep::artefacts::test;

constexpr kep::artefacts::AcceptedRange kRange{350, 1550};

Score Scored(const std::string& name, Spread spread) {
  const LabelledRecord record = LoadRecord(std::string(KEP_TEST_DATA_DIR) + "/mitdb", name);
  EXPECT_EQ(record.error, "") << name;
  return ScoreFindings(Truths(record),
                       kep::artefacts::Correct(Values(record), kRange, spread).findings);
}

// The scoring rule finds the premature beats the database lists: every V of 119 and 106 that
// ends an interval in a scored rhythm (the README of the data lists 444 and 520 V beats).
TEST(ArtefactsLabelledBeats, CountsThePrematureBeatsOfTheAnnotations) {
  const Score r119 = Scored("119", Spread::kRobust);
  EXPECT_EQ(r119.ectopic, 444u);
  const Score r106 = Scored("106", Spread::kRobust);
  EXPECT_LE(r106.ectopic, 520u);
  EXPECT_GT(r106.ectopic, 500u);
}

struct RecordFloor {
  const char* name;
  Spread spread;
  double sensitivity;
  double specificity;
};

TEST(ArtefactsLabelledBeats, FindsPrematureBeatsWhereTheyAreRareAndWhereTheyAreFrequent) {
  const RecordFloor floors[] = {
      // Rare premature beats: the published spread finds them all; the robust one too, with
      // fewer false flags.
      {"100", Spread::kPublished, 1.0, 0.995},
      {"105", Spread::kPublished, 1.0, 0.99},
      {"100", Spread::kRobust, 1.0, 0.999},
      {"105", Spread::kRobust, 1.0, 0.997},
      // Frequent ones (bigeminy, trigeminy): they widen the published spread and hide; the
      // robust spread finds them.
      {"106", Spread::kRobust, 1.0, 0.994},
      {"119", Spread::kRobust, 1.0, 1.0},
      {"201", Spread::kRobust, 0.82, 0.94},
      {"222", Spread::kRobust, 0.95, 0.98},
  };
  for (const RecordFloor& floor : floors) {
    SCOPED_TRACE(std::string(floor.name) +
                 (floor.spread == Spread::kRobust ? ", robust" : ", published"));
    const Score score = Scored(floor.name, floor.spread);
    EXPECT_GE(score.Sensitivity(), floor.sensitivity);
    EXPECT_GE(score.Specificity(), floor.specificity);
  }
  EXPECT_LT(Scored("119", Spread::kPublished).Sensitivity(), 0.1);
}

// The databases' scoring finds the records of a folder and counts each premature beat as
// ventricular or supraventricular by its label: 119 has only V beats, 222 only atrial ones, 201
// both; the intervals in atrial fibrillation (201 and 222 have some) are counted on their own.
TEST(ArtefactsDatabases, ScoresVentricularAndSupraventricularBeatsApart) {
  const std::string folder = std::string(KEP_TEST_DATA_DIR) + "/mitdb";
  const Database database = FindDatabase("mitdb", folder);
  EXPECT_EQ(database.records, (std::vector<std::string>{"100", "105", "106", "119", "201", "222"}));
  struct Case {
    const char* name;
    bool ventricular;
    bool supraventricular;
    bool fibrillation;
  };
  const Case cases[] = {
      {"119", true, false, false}, {"222", false, true, true}, {"201", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LabelledRecord record = LoadRecord(folder, c.name);
    const Correction correction = kep::artefacts::Correct(Values(record), kRange);
    const DatabaseScore score = ScoreRecord(record, correction.findings);
    EXPECT_EQ(score.ventricular.ectopic + score.supraventricular.ectopic, score.all.ectopic);
    EXPECT_EQ(score.ventricular.ectopicFlagged + score.supraventricular.ectopicFlagged,
              score.all.ectopicFlagged);
    EXPECT_EQ(score.ventricular.ectopic > 0, c.ventricular);
    EXPECT_EQ(score.supraventricular.ectopic > 0, c.supraventricular);
    EXPECT_EQ(score.afValues > 0, c.fibrillation);
    EXPECT_EQ(score.values, record.intervals.size());
    EXPECT_EQ(score.missed, correction.counts[static_cast<std::size_t>(Kind::kMissed)].found);
    EXPECT_EQ(score.afIrregularMs, 0) << "irregular rhythm is not recognised by default";
  }
}

TEST(ArtefactsSimulated, FindsAndMendsMissedExtraAndMisplacedBeats) {
  const auto stretches =
      CleanStretches(LoadValues(std::string(KEP_TEST_DATA_DIR) + "/rr/nsr2db_nsr001.txt"), kRange);
  ASSERT_GT(stretches.size(), 100u);
  struct Floor {
    Simulated simulated;
    double sensitivity;
    double rmssdErrorPct;  // after correction, at most
  };
  const Floor floors[] = {
      {{Artefact::kMissed, 0}, 1.0, 2.5},        {{Artefact::kExtra, 0}, 1.0, 4.5},
      {{Artefact::kMisplaced, -0.2}, 1.0, 4.5},  {{Artefact::kMisplaced, 0.2}, 1.0, 4.5},
      {{Artefact::kMisplaced, -0.1}, 0.95, 5.0}, {{Artefact::kMisplaced, 0.1}, 0.94, 5.0},
  };
  constexpr double kSpecificity = 0.996;
  for (const Floor& floor : floors) {
    SCOPED_TRACE(Describe(floor.simulated));
    const SimulationScore score = Simulate(stretches, floor.simulated, kRange, Spread::kRobust);
    EXPECT_GE(score.Sensitivity(), floor.sensitivity);
    EXPECT_GE(score.Specificity(), kSpecificity);
    EXPECT_LE(score.rmssdErrorCorrectedPct, floor.rmssdErrorPct);
    EXPECT_LT(score.sdnnErrorCorrectedPct, score.sdnnErrorUncorrectedPct);
  }
}

}  // namespace
