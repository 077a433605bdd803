/* The live monitor over a recording, value by value, as a strap would deliver it:
 *   live_monitor FILE    (FILE: one RR interval in ms a line; '-' for standard input)
 * Prints the figures of the last 5 minutes after the last value. */
#include <kep/kep_stress.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "read_values.h"

int main(int argc, char** argv) {
  int64_t* values;
  size_t n;
  size_t i;
  int32_t error;
  kep_monitor* monitor;
  kep_monitor_figures figures = KEP_MONITOR_FIGURES_INIT;
  FILE* file = argc > 1 && strcmp(argv[1], "-") != 0 ? fopen(argv[1], "r") : stdin;
  if (file == NULL || read_values(file, &values, &n) != 0) {
    fprintf(stderr, "usage: live_monitor FILE (one RR interval in ms a line)\n");
    return 1;
  }
  monitor = kep_monitor_create(KEP_MONITOR_DEFAULT_WINDOW_MS, 35, KEP_DB_KEP, 1, &error);
  if (monitor == NULL) {
    fprintf(stderr, "no monitor: error %d\n", (int)error);
    return 1;
  }
  /* Value by value, as they arrive; kep_monitor_add_many(monitor, values, n, NULL) does the same.
   */
  for (i = 0; i < n; ++i) {
    if (kep_monitor_add(monitor, values[i]) == KEP_REJECTED) {
      /* implausible: counted as rejected, its time still passes */
    }
  }
  kep_monitor_read(monitor, &figures);
  printf("time_ms %llu\n", (unsigned long long)figures.time_ms);
  printf("count %llu\n", (unsigned long long)figures.count);
  printf("rmssd_ms %.17g\n", figures.rmssd_ms);
  printf("lf_hf %.17g\n", figures.lf_hf);
  printf("coherence %.17g\n", figures.coherence);
  printf("score %.17g\n", figures.score);
  printf("index %d\n", (int)figures.index);
  kep_monitor_destroy(monitor);
  free(values);
  return 0;
}
