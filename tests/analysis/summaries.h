#pragma once

// Test-only: a summary as the analysis leaves it for a scored recording, for the reports' tests.

#include "analysis/analysis.h"

namespace kep::analysis::test {

// 40 values read, 38 accepted, 2 rejected, 1 removed, and a score whose digits need the shortest
// round-trip form (0.1 + 0.2, 3.0000000000000004).
inline Summary ScoredSummary() {
  Summary summary;
  summary.read = 40;
  summary.accepted = 38;
  summary.rejected = 2;
  summary.removed = 1;
  summary.stress = StressResult{37, 30123, true, 0.1 + 0.2, 3.0, 3.0000000000000004, 5};
  summary.dbName = "KEP DB";
  return summary;
}

}  // namespace kep::analysis::test
