// The classification measured on every labelled database at hand, per database and pooled, with
// ventricular and supraventricular premature beats apart, beside the 20 % rules; the values called
// missed where every beat is annotated; and in atrial fibrillation the share of beats flagged and
// of the time recognised as irregular rhythm. Long (some 9 million beats): not in the suite.
//
//   artefacts_databases SHARED_DATA [TEST_DATA]
//
// SHARED_DATA holds svdb/, incartdb/, ltdb/ and ltafdb/; TEST_DATA (default: the project's
// tests/data) holds mitdb/ with the six records of the repository.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "artefacts/artefacts.h"
#include "artefacts/artefacts_internal.h"
#include "tests/artefacts/database_score.h"
#include "tests/artefacts/labelled_beats.h"

namespace {

using namespace kep::artefacts::test;

constexpr kep::artefacts::AcceptedRange kRange{350, 1550};
using kep::artefacts::Spread;

void PrintHeader() {
  std::printf(
      "| method | database | V found | V sensitivity | S found | S sensitivity | sensitivity | "
      "normal flagged | specificity | called missed | AF beats flagged | AF time irregular |\n"
      "| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
}

void PrintTable(const std::vector<Database>& databases, const std::vector<Method>& methods) {
  std::vector<std::vector<DatabaseScore>> scores;  // [database][method]
  for (const Database& database : databases) {
    scores.push_back(ScoreDatabase(database, methods));
  }
  PrintHeader();
  for (std::size_t m = 0; m < methods.size(); ++m) {
    DatabaseScore pooled;
    for (std::size_t d = 0; d < databases.size(); ++d) {
      pooled += scores[d][m];
      PrintRow(methods[m].name, databases[d].name, scores[d][m]);
    }
    PrintRow(methods[m].name, "pooled", pooled);
  }
}

// The figures the rules take, each combination measured on every database.
std::vector<kep::artefacts::internal::Tuning> Grid() {
  std::vector<kep::artefacts::internal::Tuning> grid;
  grid.push_back(kep::artefacts::internal::Tuning{});  // irregular rhythm not recognised
  for (const double difference : {0.04, 0.06}) {
    for (const double share : {0.2, 0.25, 0.3}) {
      kep::artefacts::internal::Tuning tuning;
      tuning.irregularDifferenceShare = difference;
      tuning.irregularShare = share;
      grid.push_back(tuning);
    }
  }
  return grid;
}

std::string TuningName(const kep::artefacts::internal::Tuning& tuning) {
  if (tuning.irregularShare > 1) {
    return "irregular off";
  }
  char name[96];
  std::snprintf(name, sizeof name, "irregular %.2f, %.2f", tuning.irregularDifferenceShare,
                tuning.irregularShare);
  return name;
}

// What the tuning maximises on the databases it sees: the premature beats' sensitivity plus the
// share of atrial fibrillation's time recognised, less 20 times the share of normal beats
// flagged (a point of specificity weighs as 20 of sensitivity, as the aim of 90 % at 99.5 %).
double Objective(const DatabaseScore& s) {
  const double af =
      s.afMs == 0 ? 0.0 : static_cast<double>(s.afIrregularMs) / static_cast<double>(s.afMs);
  return s.all.Sensitivity() + af - 20 * (1 - s.all.Specificity());
}

// Each database scored with the figures of the grid that do best on the others.
void PrintLeaveOneOut(const std::vector<Database>& databases) {
  const std::vector<kep::artefacts::internal::Tuning> grid = Grid();
  std::vector<Method> methods;
  for (const auto& tuning : grid) {
    methods.push_back({"", [tuning](const std::vector<std::int64_t>& values, const std::string&) {
                         return kep::artefacts::internal::CorrectTuned(values, kRange,
                                                                       Spread::kRobust, tuning)
                             .findings;
                       }});
  }
  std::vector<std::vector<DatabaseScore>> scores;  // [database][grid]
  for (const Database& database : databases) {
    scores.push_back(ScoreDatabase(database, methods));
  }
  std::printf("\nThe grid, pooled over every database\n\n");
  PrintHeader();
  for (std::size_t g = 0; g < grid.size(); ++g) {
    DatabaseScore all;
    for (std::size_t d = 0; d < databases.size(); ++d) {
      all += scores[d][g];
    }
    PrintRow(TuningName(grid[g]), "pooled", all);
  }
  std::printf("\nLeave one database out: each row tuned on the other databases only\n\n");
  PrintHeader();
  DatabaseScore pooled;
  for (std::size_t d = 0; d < databases.size(); ++d) {
    std::size_t best = 0;
    double bestObjective = -2;
    for (std::size_t g = 0; g < grid.size(); ++g) {
      DatabaseScore others;
      for (std::size_t o = 0; o < databases.size(); ++o) {
        others += o == d ? DatabaseScore{} : scores[o][g];
      }
      if (const double objective = Objective(others); objective > bestObjective) {
        bestObjective = objective;
        best = g;
      }
    }
    PrintRow("tuned without: " + TuningName(grid[best]), databases[d].name, scores[d][best]);
    pooled += scores[d][best];
  }
  PrintRow("tuned without each", "pooled", pooled);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: artefacts_databases SHARED_DATA [TEST_DATA]\n");
    return 2;
  }
  const std::string shared = argv[1];
  const std::string testData = argc > 2 ? argv[2] : KEP_TEST_DATA_DIR;
  std::vector<Database> databases;
  for (const auto& [name, folder] :
       std::vector<std::pair<std::string, std::string>>{{"mitdb (6)", testData + "/mitdb"},
                                                        {"svdb", shared + "/svdb"},
                                                        {"incartdb", shared + "/incartdb"},
                                                        {"ltdb", shared + "/ltdb"},
                                                        {"ltafdb", shared + "/ltafdb"}}) {
    Database database = FindDatabase(name, folder);
    if (database.records.empty()) {
      std::fprintf(stderr, "no records in %s\n", folder.c_str());
      return 1;
    }
    databases.push_back(std::move(database));
  }
  PrintTable(databases, ComparedMethods());
  PrintLeaveOneOut(databases);
  return 0;
}
