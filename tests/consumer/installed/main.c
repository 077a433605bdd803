/* Scores the demonstration set through the installed C interface. */
#include <kep/kep_stress.h>
#include <kep/version.h>

#include <stdio.h>
#include <string.h>

int main(void) {
  kep_analyzer* analyzer = kep_analyzer_create(KEP_DEFAULT_WINDOW_MS);
  double score;
  int32_t index;
  if (analyzer == NULL || strcmp(kep_version(), KEP_STRESS_VERSION_STRING) != 0) {
    return 1;
  }
  (void)kep_analyzer_add_demo_data(analyzer, 0);
  score = kep_analyzer_score(analyzer, 35, KEP_DB_KEP);
  index = kep_analyzer_index(analyzer);
  kep_analyzer_destroy(analyzer);
  printf("C interface %s: score %.4f, index %d\n", kep_version(), score, (int)index);
  /* The demonstration set scores about -2.04 at age 35 against the KEP norms: band 1. */
  return score > -2.1 && score < -2.0 && index == 1 ? 0 : 1;
}
