/*
 * Turns labelled records and the findings of a classification into scores that can be summed. A
 * folder is first listed into record names; each record is then loaded once, classified by every
 * method, and its findings are held against the labels by position, finding j belonging to
 * interval j. Scores carry counts and durations instead of rates, so they add up over records and
 * databases, and percentages are formed when a row is printed.
 */
#include "tests/artefacts/database_score.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace kep::artefacts::test {
namespace {

constexpr AcceptedRange kRange{350, 1550};

// An empty whole gives 0 instead of NaN, as for a database with no interval in atrial
// fibrillation.
double Percent(std::size_t part, std::size_t whole) {
  return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// Both ends of the interval must lie in fibrillation, the start being the end of the interval
// before. If interval 5 is the first to end in fibrillation, counting begins at 6. Interval 0 has
// no predecessor and never counts.
bool InAf(const LabelledRecord& record, std::size_t j) {
  const auto af = [&record](std::int64_t ticks) { return RhythmAt(record, ticks) == "(AFIB"; };
  return j > 0 && af(record.intervals[j].endTicks) && af(record.intervals[j - 1].endTicks);
}

}  // namespace

Database FindDatabase(const std::string& name, const std::string& folder) {
  Database database{name, folder, {}};
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty record list instead of an
  // exception; callers have to check for that.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::filesystem::path& path = entry.path();
    if (path.extension() == ".atr" &&
        std::filesystem::exists(std::filesystem::path(path).replace_extension(".hea"))) {
      database.records.push_back(path.stem().string());
    }
  }
  // Directory iteration has no specified order.
  std::sort(database.records.begin(), database.records.end());
  return database;
}

// A field added to the struct must be added here too, or pooled rows will lack it.
DatabaseScore& DatabaseScore::operator+=(const DatabaseScore& other) {
  ventricular += other.ventricular;
  supraventricular += other.supraventricular;
  all += other.all;
  values += other.values;
  missed += other.missed;
  afValues += other.afValues;
  afFlagged += other.afFlagged;
  afMs += other.afMs;
  afIrregularMs += other.afIrregularMs;
  return *this;
}

DatabaseScore ScoreRecord(const LabelledRecord& record, const std::vector<Finding>& findings) {
  DatabaseScore score;
  const std::vector<Truth> truths = Truths(record);
  score.all = ScoreFindings(truths, findings);
  for (std::size_t j = 0; j < truths.size() && j < findings.size(); ++j) {
    const bool flagged = Flagged(findings[j]);
    if (truths[j] == Truth::kEctopic) {
      // Any origin other than ventricular goes to the supraventricular tally, so the two together
      // hold each ectopic beat once.
      Score& of = PrematureOrigin(record.intervals[j].toCode) == BeatOrigin::kVentricular
                      ? score.ventricular
                      : score.supraventricular;
      ++of.ectopic;
      of.ectopicFlagged += flagged ? 1 : 0;
    }
  }
  score.values = findings.size();
  // Runs over the findings alone and indexes the intervals with j, so there must not be more
  // findings than intervals.
  for (std::size_t j = 0; j < findings.size(); ++j) {
    score.missed += findings[j].kind == Kind::kMissed ? 1 : 0;
    if (InAf(record, j)) {
      ++score.afValues;
      score.afFlagged += Flagged(findings[j]) ? 1 : 0;
      score.afMs += record.intervals[j].ms;
      // Weighs by duration, not by count: of two intervals of 600 and 900 ms, with the second
      // irregular, 900 of 1500 ms or 60 % is recognised.
      score.afIrregularMs += findings[j].kind == Kind::kIrregular ? record.intervals[j].ms : 0;
    }
  }
  return score;
}

std::vector<DatabaseScore> ScoreDatabase(const Database& database,
                                         const std::vector<Method>& methods) {
  std::vector<DatabaseScore> scores(methods.size());
  for (const std::string& name : database.records) {
    const LabelledRecord record = LoadRecord(database.folder, name);
    if (!record.error.empty()) {
      std::fprintf(stderr, "%s/%s: %s\n", database.folder.c_str(), name.c_str(),
                   record.error.c_str());
      // The record is left out for all methods alike, which keeps their scores comparable.
      continue;
    }
    const std::vector<std::int64_t> values = Values(record);
    for (std::size_t m = 0; m < methods.size(); ++m) {
      scores[m] += ScoreRecord(record, methods[m].classify(values, database.name));
    }
  }
  return scores;
}

std::vector<Method> ComparedMethods() {
  // The rule is captured by value because the returned functions outlive this call.
  const auto spread = [](Spread s) {
    return [s](const std::vector<std::int64_t>& values, const std::string&) {
      return Correct(values, kRange, s).findings;
    };
  };
  const auto fixed = [](FixedRule rule) {
    return [rule](const std::vector<std::int64_t>& values, const std::string&) {
      return FixedRuleFindings(values, rule);
    };
  };
  return {{"published", spread(Spread::kPublished)},
          {"robust", spread(Spread::kRobust)},
          {"Malik 20 %", fixed(FixedRule::kMalik)},
          {"Karlsson 20 %", fixed(FixedRule::kKarlsson)}};
}

// The order of the arguments must follow the header columns printed by the calling program.
// Sensitivity and specificity are shares and are scaled by 100 here, while Percent already returns
// a percentage.
void PrintRow(const std::string& method, const std::string& database, const DatabaseScore& s) {
  std::printf(
      "| %s | %s | %zu / %zu | %.2f %% | %zu / %zu | %.2f %% | %.2f %% | %zu / %zu | %.3f %% | "
      "%.3f %% | %.2f %% | %.2f %% |\n",
      method.c_str(), database.c_str(), s.ventricular.ectopicFlagged, s.ventricular.ectopic,
      100 * s.ventricular.Sensitivity(), s.supraventricular.ectopicFlagged,
      s.supraventricular.ectopic, 100 * s.supraventricular.Sensitivity(), 100 * s.all.Sensitivity(),
      s.all.normalFlagged, s.all.normal, 100 * s.all.Specificity(), Percent(s.missed, s.values),
      Percent(s.afFlagged, s.afValues),
      s.afMs == 0 ? 0.0
                  : 100.0 * static_cast<double>(s.afIrregularMs) / static_cast<double>(s.afMs));
}

}  // namespace kep::artefacts::test
