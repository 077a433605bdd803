/* The C interface used from C: a measurement on the demonstration set, a batch with its totals,
 * the copy of the series, the sentinels for a NULL analyzer, and a live monitor. */
#include <kep/kep_stress.h>
#include <kep/version.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Shared by all the tests; main turns it into the exit status. */
static int failures = 0;

/* Evaluates the condition once, so calls that change state can stand inside it. A failure is
   counted and the test goes on; the do/while (0) makes the macro a single statement, usable after
   an if without braces. */
#define CHECK(condition)                                                      \
  do {                                                                        \
    if (!(condition)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                             \
    }                                                                         \
  } while (0)

static void demonstration_set(void) {
  kep_analyzer* a = kep_analyzer_create(KEP_DEFAULT_WINDOW_MS);
  double score;
  CHECK(a != NULL);
  CHECK(kep_analyzer_index(a) == KEP_NO_VALID_SCORE);
  CHECK(kep_analyzer_add_demo_data(a, 0) == 0);
  CHECK(kep_analyzer_count(a) == 35);
  /* The 35 intervals sum to 29911 ms. */
  CHECK(kep_analyzer_total_ms(a) == 30000 - 89);
  score = kep_analyzer_score(a, 35, KEP_DB_KEP);
  CHECK(score > -2.1 && score < -2.0);
  /* The index follows the latest score: the same series gives 1 with one database and 2 with the
     other. */
  CHECK(kep_analyzer_index(a) == 1);
  score = kep_analyzer_score(a, 35, KEP_DB_HEARTMATH);
  CHECK(score > -1.2 && score < -1.1);
  CHECK(kep_analyzer_index(a) == 2);
  /* Initializing again drops both the series and the index left by the last score. */
  kep_analyzer_initialize(a, 0);
  CHECK(kep_analyzer_count(a) == 0);
  CHECK(kep_analyzer_index(a) == KEP_NO_VALID_SCORE);
  kep_analyzer_destroy(a);
}

static void batch_and_copy(void) {
  /* 349 and 1551 lie just outside the accepted range of 350 to 1550. A rejected value leaves the
     running total alone: 800, then 800 + 810 = 1610, then 1610 + 790 = 2400. */
  const uint32_t rris[] = {800, 349, 810, 1551, 0xFFFFFFFFu, 790};
  const int32_t expected[] = {800, KEP_REJECTED, 1610, KEP_REJECTED, KEP_REJECTED, 2400};
  int32_t totals[6];
  uint32_t series[3] = {0, 0, 0};
  uint32_t one = 0;
  kep_analyzer* a = kep_analyzer_create(KEP_DEFAULT_WINDOW_MS);
  CHECK(a != NULL);
  CHECK(kep_analyzer_add_rris(a, rris, 6, totals) == 2400);
  CHECK(memcmp(totals, expected, sizeof totals) == 0);
  /* An empty batch may come with a NULL pointer; it adds nothing and returns the current total. */
  CHECK(kep_analyzer_add_rris(a, NULL, 0, NULL) == 2400);
  CHECK(kep_analyzer_copy_series(a, series, 3) == 3);
  CHECK(series[0] == 800 && series[1] == 810 && series[2] == 790);
  CHECK(kep_analyzer_copy_series(a, &one, 1) == 3); /* cut short: the full count */
  CHECK(one == 800);
  /* Without a buffer only the count comes back, whatever the capacity. */
  CHECK(kep_analyzer_copy_series(a, NULL, 3) == 3);
  CHECK(kep_analyzer_copy_series(a, NULL, SIZE_MAX) == 3);
  /* The successive differences are 10 and -20, so their root mean square is above zero. */
  CHECK(kep_analyzer_rmssd(a) > 0.0);
  kep_analyzer_destroy(a);
}

static void null_analyzer(void) {
  const uint32_t rris[] = {800, 810};
  /* Starts at 0 so that the check below shows the totals are filled in even without an analyzer. */
  int32_t totals[2] = {0, 0};
  CHECK(kep_analyzer_add_rri(NULL, 800) == KEP_REJECTED);
  CHECK(kep_analyzer_add_rris(NULL, rris, 2, totals) == KEP_REJECTED);
  CHECK(totals[0] == KEP_REJECTED && totals[1] == KEP_REJECTED);
  CHECK(kep_analyzer_rmssd(NULL) == KEP_NO_RMSSD);
  CHECK(kep_analyzer_score(NULL, 35, KEP_DB_KEP) == KEP_NO_SCORE);
  CHECK(kep_analyzer_index(NULL) == KEP_NO_VALID_SCORE);
  CHECK(kep_analyzer_add_demo_data(NULL, 0) == KEP_REJECTED);
  CHECK(kep_analyzer_count(NULL) == 0);
  CHECK(kep_analyzer_total_ms(NULL) == 0);
  CHECK(kep_analyzer_copy_series(NULL, NULL, 0) == 0);
  /* These two return nothing to check; the test is that they come back. */
  kep_analyzer_initialize(NULL, 1000);
  kep_analyzer_destroy(NULL);
}

static void live_monitor(void) {
  const int64_t values[] = {800, 810, -20, 790, 2000, 805};
  int32_t results[6];
  int32_t error = KEP_MONITOR_OK;
  kep_monitor_figures figures = KEP_MONITOR_FIGURES_INIT;
  kep_monitor* m = kep_monitor_create(0, 35, KEP_DB_KEP, 1, &error);
  CHECK(m == NULL);
  CHECK(error == KEP_MONITOR_WINDOW_TOO_SHORT);
  /* The error still holds the failure from the window of 0, so this also shows that success
     overwrites it. */
  m = kep_monitor_create(KEP_MONITOR_DEFAULT_WINDOW_MS, 35, KEP_DB_KEP, 1, &error);
  CHECK(m != NULL && error == KEP_MONITOR_OK);
  CHECK(kep_monitor_add(m, 800) == 800);
  CHECK(figures.size == sizeof figures);
  CHECK(kep_monitor_read(m, &figures) == KEP_MONITOR_OK);
  /* A NaN is the only value that differs from itself, which tests for it without math.h. */
  CHECK(figures.count == 1 && figures.rmssd_ms != figures.rmssd_ms); /* NaN: no RMSSD yet */
  CHECK(figures.index == KEP_NO_VALID_SCORE);
  /* Without the reset the 800 added above would stay in the window and the total below would be
     4005. */
  kep_monitor_reset(m);
  CHECK(kep_monitor_add_many(m, values, 6, results) == 3205);
  CHECK(results[2] == KEP_REJECTED && results[4] == KEP_REJECTED);
  CHECK(kep_monitor_read(m, &figures) == KEP_MONITOR_OK);
  /* The two times differ by the rejected 2000: covered time is 800 + 810 + 790 + 805 = 3205, while
     the clock also takes the 2000 and reaches 5205. The negative value moves neither. */
  CHECK(figures.count == 4 && figures.time_ms == 5205 && figures.covered_ms == 3205);
  CHECK(figures.rmssd_ms > 0.0 && figures.index >= 1 && figures.index <= 5);
  CHECK(figures.lf_ms2 != figures.lf_ms2); /* NaN: 5 s is too short for a spectrum */
  kep_monitor_destroy(m);
}

/* Counts no buffer can hold and the largest values: answers, never the end of the process (the
 * correction of SIZE_MAX values once ended it) nor a stuck clock. */
static void huge_counts_and_values(void) {
  const uint32_t rris[] = {800, 810, 790};
  uint8_t kinds[3] = {9, 9, 9};
  uint32_t corrected[3] = {7, 7, 7};
  size_t count = 5;
  int32_t error = KEP_MONITOR_OK;
  kep_monitor_figures figures;
  kep_monitor* m = kep_monitor_create(10000, 35, KEP_DB_KEP, 0, &error);
  /* The buffers hold three elements, so the count must be refused before they are read; the preset
     5, 9 and 7 show that nothing was written either. */
  CHECK(kep_correct_rris(rris, SIZE_MAX, kinds, corrected, 3, &count) == KEP_OUT_OF_MEMORY);
  CHECK(count == 5 && kinds[0] == 9 && corrected[0] == 7);
  CHECK(m != NULL);
  CHECK(kep_monitor_add(m, 800) == 800);
  /* Rejected without moving the clock, as the final time shows; added to a signed 64-bit clock,
     two of these would overflow. */
  CHECK(kep_monitor_add(m, INT64_MAX) == KEP_REJECTED);
  CHECK(kep_monitor_add(m, INT64_MAX) == KEP_REJECTED);
  /* Rejected as an interval but counted as time: 800 + (KEP_MONITOR_LAST_GAP_TIME_MS - 800) brings
     the clock exactly to that limit. */
  CHECK(kep_monitor_add(m, KEP_MONITOR_LAST_GAP_TIME_MS - 800) == KEP_REJECTED);
  /* The total restarts at 800, since the gap has pushed the first interval out of the 10 s window.
     The && also fixes the order of the two adds. */
  CHECK(kep_monitor_add(m, 800) == 800 && kep_monitor_add(m, 810) == 1610);
  CHECK(kep_monitor_add(m, 790) == 2400);
  memset(&figures, 0, sizeof figures);
  /* The caller states the structure's size before reading, here by hand instead of through
     KEP_MONITOR_FIGURES_INIT. */
  figures.size = sizeof figures;
  CHECK(kep_monitor_read(m, &figures) == KEP_MONITOR_OK);
  CHECK(figures.time_ms == (uint64_t)KEP_MONITOR_LAST_GAP_TIME_MS + 2400);
  CHECK(figures.count == 3 && figures.rmssd_ms > 0.0 && figures.index >= 1);
  kep_monitor_destroy(m);
}

/* A strap's rate, a pulse train of one sharp spike a second: beats read through a buffer of 2,
 * the rules for NULL and for samples after the end. */
static void beat_detector(void) {
  static double samples[130 * 20];
  kep_beat beats[2];
  int32_t error = KEP_BEATS_OK;
  int64_t found = 0;
  size_t i;
  size_t got;
  kep_beat_detector* d = kep_beats_create(130.0, &error);
  CHECK(d != NULL && error == KEP_BEATS_OK);
  for (i = 0; i < sizeof samples / sizeof samples[0]; ++i) {
    /* The 0.4 just after each spike pulls the peak towards the later sample, by less than half a
       sample, hence the offsets between 0 and 0.5 checked below. */
    samples[i] = i % 130 == 65 ? 1.0 : (i % 130 == 66 ? 0.4 : 0.0);
  }
  CHECK(kep_beats_add(d, samples, sizeof samples / sizeof samples[0]) >= 0);
  CHECK(kep_beats_finish(d) >= 0);
  /* Twenty beats need at least ten reads through this buffer; a read of 0 ends the loop. */
  while ((got = kep_beats_read(d, beats, 2)) > 0) {
    for (i = 0; i < got; ++i) {
      CHECK(beats[i].sample % 130 == 65 && beats[i].offset > 0.0 && beats[i].offset < 0.5);
    }
    found += (int64_t)got;
  }
  CHECK(found == 20);
  /* After finish, samples are refused until a reset, and the refused one is missing from the count
     of 2600 below. */
  CHECK(kep_beats_add(d, samples, 1) == KEP_REJECTED);
  CHECK(kep_beats_sample_count(d) == 130 * 20 && kep_beats_max_delay_samples(d) > 0);
  CHECK(kep_beats_reset(d) == KEP_BEATS_OK && kep_beats_sample_count(d) == 0);
  /* NULL is refused only with a count above zero; the accepted empty add also shows that the reset
     reopened the detector. */
  CHECK(kep_beats_add(d, NULL, 1) == KEP_REJECTED && kep_beats_add(d, NULL, 0) == 0);
  kep_beats_destroy(d);
  CHECK(kep_beats_create(10.0, &error) == NULL && error == KEP_BEATS_BAD_RATE);
  CHECK(kep_beats_add(NULL, samples, 1) == KEP_REJECTED && kep_beats_read(NULL, beats, 2) == 0);
  CHECK(kep_beats_finish(NULL) == KEP_REJECTED && kep_beats_reset(NULL) == KEP_REJECTED);
  kep_beats_destroy(NULL);
}

/* Each test makes and destroys its own handles, so their order is free. */
int main(void) {
  demonstration_set();
  beat_detector();
  live_monitor();
  batch_and_copy();
  null_analyzer();
  huge_counts_and_values();
  /* Catches a header and a linked library of different versions. */
  CHECK(strcmp(kep_version(), KEP_STRESS_VERSION_STRING) == 0);
  printf("%s\n", failures == 0 ? "OK" : "FAILED");
  return failures == 0 ? 0 : 1;
}
