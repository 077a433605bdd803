// Scores the demonstration set through the installed headers and library.
#include <kep/stress_analyzer.h>
#include <kep/version.h>

#include <cstdio>
#include <cstring>

int main() {
  if (std::strcmp(KEP_STRESS_VERSION_STRING, KEP_EXPECTED_VERSION) != 0) {
    std::fprintf(stderr, "kep/version.h says %s, the package %s\n", KEP_STRESS_VERSION_STRING,
                 KEP_EXPECTED_VERSION);
    return 1;
  }
  CKEPStressAnalyzer analyzer;
  (void)analyzer.AddDummyData(0);
  const double score = analyzer.CalcStressScore(35, 0);
  const int index = analyzer.GetStressIndex();
  std::printf("score %.4f, index %d\n", score, index);
  // The demonstration set scores about -2.04 at age 35 against the KEP norms: band 1.
  return score > -2.1 && score < -2.0 && index == 1 ? 0 : 1;
}
