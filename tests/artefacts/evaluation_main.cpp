// Prints the figures of the README: sensitivity and specificity of the classification on the
// labelled MIT-BIH records, per record and pooled, with either spread; and on artefacts simulated
// in clean stretches of the day-long recording, with the error of RMSSD and SDNN.
//
//   artefacts_evaluation [DATA_FOLDER]   (default: the project's tests/data)

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "artefacts/artefacts.h"
#include "tests/artefacts/labelled_beats.h"
#include "tests/artefacts/simulation.h"

namespace {

using kep::artefacts::Spread;
using namespace kep::artefacts::test;

// Used both to classify and to pick the clean stretches, so a change here moves the labelled and
// the simulated figures together.
constexpr kep::artefacts::AcceptedRange kRange{350, 1550};
constexpr const char* kRecords[] = {"100", "105", "106", "119", "201", "222"};

const char* SpreadName(Spread spread) {
  return spread == Spread::kPublished ? "published" : "robust";
}

// Classifies the six records under each of the four rules, printing a row per record and then the
// pooled row. The result is 0, or 1 when a record cannot be read, and main passes it on as the
// exit status.
int Labelled(const std::string& folder) {
  std::printf(
      "| rule | record | ectopic found | sensitivity | normal flagged | specificity |\n"
      "| --- | --- | ---: | ---: | ---: | ---: |\n");
  enum class Rule { kPublished, kRobust, kMalik, kKarlsson };
  const std::pair<Rule, const char*> rules[] = {{Rule::kPublished, "published"},
                                                {Rule::kRobust, "robust"},
                                                {Rule::kMalik, "Malik 20 %"},
                                                {Rule::kKarlsson, "Karlsson 20 %"}};
  for (const auto& [rule, ruleName] : rules) {
    // Starts afresh for each rule and sums counts, so long records weigh more: 9 of 10 and 10 of
    // 90 found pool to 19 %, not to the mean of the two rates.
    Score pooled;
    for (const char* name : kRecords) {
      const LabelledRecord record = LoadRecord(folder + "/mitdb", name);
      if (!record.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", name, record.error.c_str());
        // Ends the whole run instead of skipping the record, so a pooled row always covers all
        // six. Rows already printed stay on the output.
        return 1;
      }
      const std::vector<std::int64_t> values = Values(record);
      // The last branch serves both fixed rules and takes anything but Karlsson as Malik; a rule
      // added to the enum needs its own case here, or it would be scored as Malik.
      const std::vector<kep::artefacts::Finding> findings =
          rule == Rule::kPublished
              ? kep::artefacts::Correct(values, kRange, Spread::kPublished).findings
          : rule == Rule::kRobust
              ? kep::artefacts::Correct(values, kRange, Spread::kRobust).findings
              : FixedRuleFindings(
                    values, rule == Rule::kKarlsson ? FixedRule::kKarlsson : FixedRule::kMalik);
      const Score score = ScoreFindings(Truths(record), findings);
      pooled += score;
      std::printf("| %s | %s | %zu / %zu | %.2f %% | %zu / %zu | %.2f %% |\n", ruleName, name,
                  score.ectopicFlagged, score.ectopic, 100 * score.Sensitivity(),
                  score.normalFlagged, score.normal, 100 * score.Specificity());
    }
    std::printf("| %s | pooled | %zu / %zu | %.2f %% | %zu / %zu | %.2f %% |\n", ruleName,
                pooled.ectopicFlagged, pooled.ectopic, 100 * pooled.Sensitivity(),
                pooled.normalFlagged, pooled.normal, 100 * pooled.Specificity());
  }
  return 0;
}

int Simulation(const std::string& folder) {
  // Plants artefacts in stretches cut from a single recording. Every combination below gets the
  // same stretches, so rows differ only by spread and artefact.
  const auto stretches = CleanStretches(LoadValues(folder + "/rr/nsr2db_nsr001.txt"), kRange);
  if (stretches.empty()) {
    std::fprintf(stderr, "no clean stretch in %s/rr/nsr2db_nsr001.txt\n", folder.c_str());
    return 1;
  }
  std::printf("\n%zu clean stretches of %zu values, one artefact every %zu values\n\n",
              stretches.size(), kStretchLength, kSpacing);
  std::printf(
      "| spread | artefact | sensitivity | right kind | specificity | RMSSD error "
      "without / with correction | SDNN error without / with |\n"
      "| --- | --- | ---: | ---: | ---: | ---: | ---: |\n");
  // Only misplaced beats vary in the second figure, which is tried with both signs at three sizes;
  // missed and extra beats carry 0. Eight kinds under two spreads give sixteen rows.
  const Simulated kinds[] = {{Artefact::kMissed, 0},       {Artefact::kExtra, 0},
                             {Artefact::kMisplaced, -0.3}, {Artefact::kMisplaced, -0.2},
                             {Artefact::kMisplaced, -0.1}, {Artefact::kMisplaced, 0.1},
                             {Artefact::kMisplaced, 0.2},  {Artefact::kMisplaced, 0.3}};
  for (const Spread spread : {Spread::kPublished, Spread::kRobust}) {
    for (const Simulated& simulated : kinds) {
      const SimulationScore s = Simulate(stretches, simulated, kRange, spread);
      // The right-kind share is taken over all artefacts, not just the detected ones: 180 rightly
      // named of 200 prints 90.00 %. Fields ending in Pct are printed as they are, whereas the
      // sensitivity and specificity are scaled by 100.
      std::printf(
          "| %s | %s | %.2f %% | %.2f %% | %.3f %% | %.1f %% / %.2f %% | %.1f %% / %.2f %% |\n",
          SpreadName(spread), Describe(simulated).c_str(), 100 * s.Sensitivity(),
          100.0 * static_cast<double>(s.rightKind) / static_cast<double>(s.artefacts),
          100 * s.Specificity(), s.rmssdErrorUncorrectedPct, s.rmssdErrorCorrectedPct,
          s.sdnnErrorUncorrectedPct, s.sdnnErrorCorrectedPct);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A folder given on the command line replaces the default entirely, so it must hold both mitdb/
  // and rr/.
  const std::string folder = argc > 1 ? argv[1] : KEP_TEST_DATA_DIR;
  // The labelled table comes first, and if it fails the simulation is not run.
  if (const int failed = Labelled(folder); failed != 0) {
    return failed;
  }
  return Simulation(folder);
}
