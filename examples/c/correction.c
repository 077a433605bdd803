/* The artefact correction of a recording, each corrected interval with the values read it came
 * from:
 *   correction FILE    (FILE: one RR interval in ms a line; '-' for standard input)
 * Prints CSV: value_ms (the corrected interval), artefact (the kind of the first of its values read
 * that is not normal), read_ms (those values read). */
#include <kep/kep_stress.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "read_values.h"

static const char* const kKindNames[] = {"normal", "ectopic", "missed",   "extra",
                                         "long",   "short",   "unusable", "irregular"};

int main(int argc, char** argv) {
  int64_t* values;
  size_t n;
  size_t count;
  size_t k;
  FILE* file = argc > 1 && strcmp(argv[1], "-") != 0 ? fopen(argv[1], "r") : stdin;
  if (file == NULL || read_values(file, &values, &n) != 0) {
    fprintf(stderr, "usage: correction FILE (one RR interval in ms a line)\n");
    return 1;
  }
  {
    /* Room for every corrected interval there can be, so one call does it. */
    const size_t capacity = kep_correct_values_bound(values, n);
    uint8_t* kinds = malloc(n + 1);
    int64_t* corrected = malloc((capacity + 1) * sizeof *corrected);
    size_t* from_value = malloc((capacity + 1) * sizeof *from_value);
    size_t* from_count = malloc((capacity + 1) * sizeof *from_count);
    if (kinds == NULL || corrected == NULL || from_value == NULL || from_count == NULL ||
        kep_correct_values(values, n, kinds, corrected, from_value, from_count, capacity, &count) !=
            0) {
      fprintf(stderr, "out of memory\n");
      return 1;
    }
    printf("value_ms,artefact,read_ms\n");
    for (k = 0; k < count; ++k) {
      size_t v;
      uint8_t kind = KEP_ARTEFACT_NORMAL;
      for (v = from_value[k]; v < from_value[k] + from_count[k] && kind == KEP_ARTEFACT_NORMAL;
           ++v) {
        kind = kinds[v];
      }
      printf("%lld,%s,", (long long)corrected[k], kKindNames[kind]);
      for (v = from_value[k]; v < from_value[k] + from_count[k]; ++v) {
        printf(v == from_value[k] ? "%lld" : " %lld", (long long)values[v]);
      }
      printf("\n");
    }
    free(kinds);
    free(corrected);
    free(from_value);
    free(from_count);
  }
  free(values);
  return 0;
}
