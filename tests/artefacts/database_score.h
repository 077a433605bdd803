#pragma once

// Scoring a classification over the records of a labelled database (see labelled_beats.h for the
// rule), shared by the programs that measure and tune it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "artefacts/artefacts.h"
#include "tests/artefacts/labelled_beats.h"

namespace kep::artefacts::test {

struct Database {
  std::string name;
  std::string folder;
  std::vector<std::string> records;  // NAME of each NAME.atr, sorted
};

// The records of a folder: every NAME.atr with its NAME.hea.
[[nodiscard]] Database FindDatabase(const std::string& name, const std::string& folder);

// A classification of the values read; told the database scored, so that a method tuned without
// it (leave one database out) can take the figures fitted without it.
struct Method {
  std::string name;
  std::function<std::vector<Finding>(const std::vector<std::int64_t>&, const std::string&)>
      classify;
};

struct DatabaseScore {
  Score ventricular;       // normal counts unused
  Score supraventricular;  // normal counts unused
  Score all;               // every premature beat, and the normal beats
  std::size_t values = 0;
  std::size_t missed = 0;  // values classed missed
  std::size_t afValues = 0;
  std::size_t afFlagged = 0;  // ... classed ectopic, missed, extra, long or short
  std::int64_t afMs = 0;
  std::int64_t afIrregularMs = 0;  // ... classed irregular rhythm

  DatabaseScore& operator+=(const DatabaseScore& other);
};

// The score of one record's findings.
[[nodiscard]] DatabaseScore ScoreRecord(const LabelledRecord& record,
                                        const std::vector<Finding>& findings);

// Every method's score over a database, records read one at a time. Records that cannot be read
// are named on stderr and left out.
[[nodiscard]] std::vector<DatabaseScore> ScoreDatabase(const Database& database,
                                                       const std::vector<Method>& methods);

// Published and robust spreads of the rules, and the 20 % rules of Malik and Karlsson.
[[nodiscard]] std::vector<Method> ComparedMethods();

// One row of the markdown table the programs print.
void PrintRow(const std::string& method, const std::string& database, const DatabaseScore& score);

}  // namespace kep::artefacts::test
