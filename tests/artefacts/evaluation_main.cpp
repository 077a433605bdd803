#include <cstdio>
#include <string>
#include "tests/artefacts/labelled_beats.h"
using namespace kep_artefacts_test;
int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "tests/data/mitdb";
  for (auto spread : {kep::artefacts::Spread::kPublished, kep::artefacts::Spread::kRobust}) {
    Score pooled;
    for (const char* name : {"100", "105", "106", "119", "201", "222"}) {
      LabelledRecord r = LoadRecord(folder, name);
      if (!r.error.empty()) {
        std::printf("%s: %s\n", name, r.error.c_str());
        return 1;
      }
      auto c = kep::artefacts::Correct(Values(r), {350, 1550}, spread);
      Score s = ScoreFindings(Truths(r), c.findings);
      pooled += s;
      std::printf("%s ectopic %zu/%zu sens %.2f%%  normal %zu fp %zu spec %.3f%%\n", name,
                  s.ectopicFlagged, s.ectopic, 100 * s.Sensitivity(), s.normal, s.normalFlagged,
                  100 * s.Specificity());
    }
    std::printf("pooled sens %.2f%% spec %.3f%%\n\n", 100 * pooled.Sensitivity(),
                100 * pooled.Specificity());
  }
}
