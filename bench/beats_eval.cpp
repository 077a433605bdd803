// Scores the R-peak detector on labelled databases: WFDB records (signal and reference beat
// annotations) and a chest strap's ECG against the strap's own intervals. Prints the pooled
// figures per run (and per record with --records).
//
//   beats_eval [--annotator atr] [--lead MLII] [--skip 300] [--annotated-span] [--records]
//              RECORD.hea|FOLDER...
//   beats_eval --strap polar_h10_ecg.csv

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "beats/scoring.h"
#include "tests/beats/scored_records.h"

namespace {

using kep::beats::Comparison;

// The counts in brackets belong to kMatchWindowS while F1 comes from kPlacementWindowS, so F1
// cannot be recomputed from the printed line. The casts give %lld the exact type it needs wherever
// std::int64_t is not long long.
void PrintFigures(const std::string& name, const Comparison& comparison) {
  const kep::beats::Figures f = kep::beats::Summarise(comparison);
  const kep::beats::Tally& t = comparison.atMatchWindow;
  std::printf(
      "%-12s beats %7lld  Se %7.3f %%  +P %7.3f %%  F1@50ms %7.3f %%  |error| median %5.1f ms  "
      "p95 %5.1f ms  (TP %lld FN %lld FP %lld)\n",
      name.c_str(), static_cast<long long>(f.referenceBeats), f.sensitivity, f.positivePredictivity,
      f.f1AtPlacementWindow, f.medianErrorMs, f.p95ErrorMs, static_cast<long long>(t.truePositives),
      static_cast<long long>(t.falseNegatives), static_cast<long long>(t.falsePositives));
}

// A record that cannot be scored is reported on stderr and skipped. The exit code is 1 only if
// none was scored, so a partial failure shows only in those messages and in the number after
// "pooled".
int ScoreRecords(const std::vector<std::string>& paths,
                 const kep::beats::testing::RecordScoring& scoring, bool perRecord) {
  Comparison pooled;
  std::size_t scored = 0;
  for (const std::string& header : kep::beats::testing::RecordHeaders(paths)) {
    std::string error;
    const std::optional<Comparison> comparison =
        kep::beats::testing::ScoreRecord(header, scoring, error);
    if (!comparison) {
      std::fprintf(stderr, "%s: %s\n", header.c_str(), error.c_str());
      continue;
    }
    if (perRecord) {
      PrintFigures(std::filesystem::path(header).stem().string(), *comparison);
    }
    // Adds counts, not percentages, so long records weigh more: 990 of 1000 beats found in one and
    // 5 of 10 in another pool to 98.5 %, not to the mean of 74.5 %.
    pooled += *comparison;
    ++scored;
  }
  // Printed even when no record was scored; the figures are then all 0.
  PrintFigures("pooled (" + std::to_string(scored) + ")", pooled);
  return scored > 0 ? 0 : 1;
}

int ScoreStrap(const std::string& path) {
  const auto recording = kep::beats::testing::ReadStrapExport(path);
  if (!recording) {
    std::fprintf(stderr, "%s: not a strap export (time,ecg,hr,rr)\n", path.c_str());
    return 1;
  }
  std::size_t beats = 0;
  const kep::beats::IntervalAgreement agreement =
      kep::beats::testing::ScoreStrap(*recording, beats);
  // Quantile needs a list it may sort, and `agreement` is const.
  std::vector<double> absolute;
  for (double e : agreement.errorsMs) {
    absolute.push_back(std::fabs(e));
  }
  // The two shares are of all the strap's intervals, whereas median and p95 cover only those
  // compared, so beats not found lower the shares but leave the errors untouched. Both Quantile
  // calls sort the same list, so their order of evaluation does not matter.
  std::printf(
      "strap        rate %.4f Hz  beats %zu  strap intervals %lld  compared %lld (spanning a "
      "detected beat %lld)  within 8 ms %.2f %%  within 4 ms %.2f %%  |error| median %.2f ms  "
      "p95 %.2f ms\n",
      recording->rateHz, beats, static_cast<long long>(agreement.intervals),
      static_cast<long long>(agreement.compared), static_cast<long long>(agreement.spanning),
      agreement.WithinPercent(8), agreement.WithinPercent(4), kep::beats::Quantile(absolute, 0.5),
      kep::beats::Quantile(absolute, 0.95));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  kep::beats::testing::RecordScoring scoring;
  bool perRecord = false;
  std::vector<std::string> paths;
  std::string strap;
  CLI::App app("Scores the R-peak detector on labelled ECG records", "beats_eval");
  // Options are bound to the fields of `scoring`, so one that is not given leaves the default set
  // in RecordScoring.
  app.add_option("--annotator", scoring.annotator, "Reference annotation file's extension");
  app.add_option("--lead", scoring.lead, "Lead by label or index (default: MLII or first ECG)");
  app.add_option("--skip", scoring.skipS, "Seconds left out at each record's start");
  app.add_flag("--annotated-span", scoring.annotatedSpan,
               "Score only from the first to the last reference beat (instead of --skip)");
  app.add_flag("--records", perRecord, "Print each record's figures too");
  app.add_option("--strap", strap, "A strap's export (time,ecg,hr,rr) to compare");
  app.add_option("paths", paths, "Record headers or folders of them");
  // Returns from main by itself on a parse error or after --help.
  CLI11_PARSE(app, argc, argv);
  // --strap takes precedence: record paths and the scoring options given along with it are
  // ignored.
  if (!strap.empty()) {
    return ScoreStrap(strap);
  }
  return ScoreRecords(paths, scoring, perRecord);
}
