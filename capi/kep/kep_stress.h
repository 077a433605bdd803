#ifndef KEP_KEP_STRESS_H
#define KEP_KEP_STRESS_H

/* C interface to the stress analyzer, in libkep_stress.so: any number of analyzers, each behind an
 * opaque handle. Valid C99 and C++.
 *
 * Every result is bit for bit what the C++ class CKEPStressAnalyzer returns for the same calls.
 * Intervals are RR intervals in ms; values outside 350..1550 are rejected. Once the total of the
 * stored intervals reaches the window, every accepted interval is followed by one pass that
 * removes intervals more than three standard deviations from the mean.
 *
 * No function throws or ends the process on a failed allocation of the series or of a working
 * buffer, whatever the count it is given: the add functions, kep_correct_rris and
 * kep_monitor_create report KEP_OUT_OF_MEMORY and change nothing. (A score computation also
 * creates a small norm table object, as the C++ class does; if even that allocation fails the
 * process ends.)
 *
 * A NULL analyzer is accepted everywhere and gets the sentinel given for each function.
 *
 * Threads: distinct analyzers are independent and may be used on any threads at once. One
 * analyzer must not be used from two threads at once: the caller holds a lock around its calls.
 *
 * The live monitor (kep_monitor_*) follows below the analyzer, then the beat detector
 * (kep_beats_*). */

#include <stddef.h>
#include <stdint.h>

#if defined(KEP_STRESS_C_BUILDING) && !defined(_WIN32)
#define KEP_C_API __attribute__((visibility("default")))
#else
#define KEP_C_API
#endif

#if defined(__cplusplus) && __cplusplus >= 201703L
#define KEP_NODISCARD [[nodiscard]]
#elif defined(__GNUC__)
#define KEP_NODISCARD __attribute__((warn_unused_result))
#else
#define KEP_NODISCARD
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define KEP_DEFAULT_WINDOW_MS 30000 /* window of a new measurement unless another is given */
#define KEP_DB_KEP 0                /* norm selector: the default KEP norms (any value but 1) */
#define KEP_DB_HEARTMATH 1          /* norm selector: the HeartMath norms */
#define KEP_REJECTED (-1)           /* add: interval implausible, or no analyzer; nothing stored */
#define KEP_OUT_OF_MEMORY (-2)      /* add: the series could not grow; nothing stored */
#define KEP_NO_RMSSD (-1.0)         /* rmssd: fewer than three intervals */
#define KEP_NO_SCORE 9999.0         /* score: fewer than three intervals */
#define KEP_NO_VALID_SCORE (-3)     /* index: no valid score */
#define KEP_SCORE_OUT_OF_RANGE 0    /* index: |score| >= 9999 */

typedef struct kep_analyzer kep_analyzer;

/* New analyzer with an empty series and the window in ms (any value; 0 or below filters after
 * every interval). NULL when out of memory. Release it with kep_analyzer_destroy. */
KEP_NODISCARD KEP_C_API kep_analyzer* kep_analyzer_create(int32_t window_ms);

/* Releases the analyzer and its series. NULL: nothing happens. */
KEP_C_API void kep_analyzer_destroy(kep_analyzer* analyzer);

/* Starts a new measurement: empties the series (keeping its storage), sets the window in ms and
 * resets statistics and score. NULL: nothing happens. */
KEP_C_API void kep_analyzer_initialize(kep_analyzer* analyzer, int32_t window_ms);

/* Appends one interval (ms) and runs the outlier pass when due. Returns the total of the stored
 * intervals in ms (saturated at 2147483647), KEP_REJECTED for an implausible interval or a NULL
 * analyzer, or KEP_OUT_OF_MEMORY; the last two change nothing. */
KEP_C_API int32_t kep_analyzer_add_rri(kep_analyzer* analyzer, uint32_t rri_ms);

/* Appends n intervals in order, as n calls of kep_analyzer_add_rri. totals_or_null, if given,
 * receives each call's result (n entries). Returns the result of the last call, the current total
 * for n == 0, KEP_REJECTED for a NULL analyzer or rris NULL with n > 0 (nothing stored, totals
 * filled with KEP_REJECTED when the analyzer is NULL), or KEP_OUT_OF_MEMORY when room for the batch
 * cannot be made (nothing stored, totals not written). */
KEP_C_API int32_t kep_analyzer_add_rris(kep_analyzer* analyzer, const uint32_t* rris, size_t n,
                                        int32_t* totals_or_null);

/* Root mean square of the successive differences in ms of the stored series (after the outlier
 * passes), the one the score is formed from: the reports' stored.rmssd_ms; KEP_NO_RMSSD for
 * fewer than three intervals or a NULL analyzer. */
KEP_NODISCARD KEP_C_API double kep_analyzer_rmssd(const kep_analyzer* analyzer);

/* Score of the series for the age in years (any value) against the norms of the selector db
 * (KEP_DB_HEARTMATH, anything else KEP), clamped to [-3, 3]; KEP_NO_SCORE for fewer than three
 * intervals or a NULL analyzer. The score is kept for kep_analyzer_index. */
KEP_C_API double kep_analyzer_score(kep_analyzer* analyzer, int32_t age, int32_t db);

/* Band of the last score: 1 (score < -2), 2 (< -1), 3 (< 1), 4 (< 2) or 5; KEP_NO_VALID_SCORE if
 * no score was computed since the last accepted interval or initialize, or for a NULL analyzer. */
KEP_NODISCARD KEP_C_API int32_t kep_analyzer_index(const kep_analyzer* analyzer);

/* Feeds demonstration set 0 (35 intervals) as kep_analyzer_add_rri would; any other set feeds
 * nothing. Returns 0, KEP_REJECTED for a NULL analyzer, or KEP_OUT_OF_MEMORY (nothing stored). */
KEP_C_API int32_t kep_analyzer_add_demo_data(kep_analyzer* analyzer, int32_t set);

/* Appends n values in ms of the type the monitor and kep_correct_values take, as n calls of
 * kep_analyzer_add_rri; a value below 0 or above 4294967295 is rejected as implausible, never
 * wrapped into range. Results as kep_analyzer_add_rris. So one buffer of int64_t values feeds the
 * analyzer, the monitor and the correction alike. */
KEP_C_API int32_t kep_analyzer_add_values(kep_analyzer* analyzer, const int64_t* values, size_t n,
                                          int32_t* totals_or_null);

/* Number of stored intervals; 0 for a NULL analyzer. */
KEP_NODISCARD KEP_C_API size_t kep_analyzer_count(const kep_analyzer* analyzer);

/* Exact total of the stored intervals in ms, never saturated; 0 for a NULL analyzer. */
KEP_NODISCARD KEP_C_API uint64_t kep_analyzer_total_ms(const kep_analyzer* analyzer);

/* Copies the first min(count, capacity) stored intervals, in order, into out; with out NULL it
 * copies nothing, whatever the capacity. Returns the number stored, so a result above capacity
 * means the copy was cut short and a call with out NULL asks for the count; 0 for a NULL
 * analyzer. */
KEP_C_API size_t kep_analyzer_copy_series(const kep_analyzer* analyzer, uint32_t* out,
                                          size_t capacity);

/* Kinds of a value read that kep_correct_rris reports. */
#define KEP_ARTEFACT_NORMAL 0
#define KEP_ARTEFACT_ECTOPIC 1  /* the beat that ends it is out of place (premature or late) */
#define KEP_ARTEFACT_MISSED 2   /* holds two to four intervals: beats were not detected */
#define KEP_ARTEFACT_EXTRA 3    /* with the next value, one interval cut by a false detection */
#define KEP_ARTEFACT_LONG 4     /* longer than its neighbours allow, none of the above */
#define KEP_ARTEFACT_SHORT 5    /* shorter than its neighbours allow, none of the above */
#define KEP_ARTEFACT_UNUSABLE 6 /* 0 or above a day: no interval, passed on as read */
#define KEP_ARTEFACT_IRREGULAR 7 /* in irregular rhythm: nothing to mend (not found by default) */

/* Classifies the n values read (ms, in order, before any range test) as ectopic, missed, extra,
 * long, short or normal, and corrects them: missed values split into as many intervals, extra
 * ones merged with the next, the others' beat moved to the midpoint of its neighbours, in rounds
 * while the number flagged falls. The corrected intervals sum to the values read; a correction
 * is made only where every interval it gives is in 350..1550 ms.
 * kinds_or_null, if given, receives one KEP_ARTEFACT_ kind per value read (n entries). The first
 * min(count, capacity) corrected intervals go to corrected_or_null (nothing with NULL, whatever
 * the capacity) and their count to *corrected_count, so that a count above capacity means the
 * copy was cut short. Returns 0; KEP_REJECTED for values NULL with n > 0 or corrected_count NULL
 * (nothing written); KEP_OUT_OF_MEMORY when the working buffers for n values cannot be made, for
 * any n however large (nothing written). */
KEP_C_API int32_t kep_correct_rris(const uint32_t* values, size_t n, uint8_t* kinds_or_null,
                                   uint32_t* corrected_or_null, size_t capacity,
                                   size_t* corrected_count);

/* Room that is always enough for the corrected intervals of these n values (and for the map of
 * kep_correct_values): a value that no correction replaced stays one interval (as every value of 0
 * or less or above a day does), and every interval a correction gives is at least 350 ms and sums
 * with its group to the values it came from.
 * Saturates at SIZE_MAX; 0 for values NULL. Costs one pass over the values, no allocation. */
KEP_NODISCARD KEP_C_API size_t kep_correct_bound(const uint32_t* values, size_t n);

/* kep_correct_rris over int64_t values, as the monitor and kep_analyzer_add_values take them,
 * with the map from each corrected interval k back to the values read: from_value_or_null[k] is
 * the index of the first value read it came from, from_count_or_null[k] how many (where a later
 * round mended part of an earlier correction with its neighbour, the runs of neighbouring
 * intervals overlap; each group of overlapping intervals sums to the values it came from). Each
 * given output receives min(count, capacity) entries; kinds_or_null, results and out of memory as
 * kep_correct_rris. A value below 0 is passed on as read, as one above a day. */
KEP_C_API int32_t kep_correct_values(const int64_t* values, size_t n, uint8_t* kinds_or_null,
                                     int64_t* corrected_or_null, size_t* from_value_or_null,
                                     size_t* from_count_or_null, size_t capacity,
                                     size_t* corrected_count);

/* kep_correct_bound for int64_t values. */
KEP_NODISCARD KEP_C_API size_t kep_correct_values_bound(const int64_t* values, size_t n);

/* ---- Live monitor --------------------------------------------------------------------------
 * HRV measures, stress score and (optionally) spectrum over a sliding time window of the accepted
 * intervals, updated with every value at a cost that does not grow with the window. A value is
 * accepted in 350..1550 ms; every value takes its time, rejected ones too (a negative value takes
 * none), and the window after a value at time t holds the accepted intervals ending in (t - W, t].
 * The time is exact: a rejected value that would carry it past KEP_MONITOR_LAST_GAP_TIME_MS takes
 * no time, which leaves the other half of the 63-bit clock to the accepted intervals, so that the
 * window always goes on sliding.
 * The time-domain measures, score and index are bit for bit those of the batch functions and of a
 * fresh analyzer fed the window's intervals; the spectral measures agree within 1e-9 relative on
 * every band power of at least 1e-6 of the total, however long the stream.
 *
 * Threads: distinct monitors are independent; one monitor must not be used from two threads at
 * once (kep_monitor_read forms the spectrum in the monitor's own buffer). A NULL monitor is
 * accepted everywhere and gets the sentinel given for each function. */

#define KEP_MONITOR_DEFAULT_WINDOW_MS 300000         /* 5 min */
#define KEP_MONITOR_MIN_WINDOW_MS 10000              /* 10 s */
#define KEP_MONITOR_MAX_WINDOW_MS 86400000           /* 24 h */
#define KEP_MONITOR_LAST_GAP_TIME_MS (INT64_MAX / 2) /* the time rejected values move up to */
#define KEP_MONITOR_OK 0
#define KEP_MONITOR_WINDOW_TOO_SHORT (-4) /* create: window below 10 s, zero or negative */
#define KEP_MONITOR_WINDOW_TOO_LONG (-5)  /* create: window above 24 h */
#define KEP_MONITOR_BAD_SIZE (-6)         /* read: size below that of the first layout */
/* create: KEP_OUT_OF_MEMORY; add: KEP_REJECTED, as for an analyzer. */

typedef struct kep_monitor kep_monitor;

/* The figures over the window after the last value. A figure that does not exist is NaN: all HRV
 * measures below 3 intervals, the spectral ones below 120 s of the window's span (vlf_ms2 below
 * 300 s), the coherence below 60 s, and all spectral ones with the spectrum off; score and
 * raw_score below 3 intervals, when index is KEP_NO_VALID_SCORE.
 *
 * Versioned by size: the caller sets size to sizeof(kep_monitor_figures) as its header declares
 * it; kep_monitor_read fills the fields that fit in that size and leaves the rest. Later versions
 * only add fields at the end. */
typedef struct kep_monitor_figures {
  uint32_t size;       /* set by the caller */
  int32_t index;       /* 1..5 as kep_analyzer_index, KEP_NO_VALID_SCORE without a score */
  uint64_t time_ms;    /* t: the time of every value so far */
  uint64_t count;      /* intervals in the window */
  uint64_t covered_ms; /* their sum */
  double coverage;     /* covered_ms / window; a little above 1 when the first began before t - W */
  /* Of the window's intervals, as every figure here (rmssd_ms: the sliding rows' window.rmssd_ms).
   */
  double mean_rr_ms, sdnn_ms, rmssd_ms, sdsd_ms, pnn50_pct, pnn20_pct, mean_hr_bpm, sd1_ms, sd2_ms;
  double score;     /* clamped to [-3, 3] */
  double raw_score; /* before clamping */
  double vlf_ms2, lf_ms2, hf_ms2, lf_nu, hf_nu, lf_hf, lf_peak_hz, hf_peak_hz;
  double coherence; /* (peak / (total - peak))^2 of the spectrum, the published squared ratio */
} kep_monitor_figures;

/* An initialiser with the size of the struct as this header declares it and every other field 0,
 * written out so that -Wmissing-field-initializers has nothing to say, in C and in C++:
 *   kep_monitor_figures figures = KEP_MONITOR_FIGURES_INIT; */
#define KEP_MONITOR_FIGURES_INIT                                                              \
  {                                                                                           \
    sizeof(kep_monitor_figures), 0, 0, 0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, \
        0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0                                 \
  }

/* New monitor with the window in ms (KEP_MONITOR_MIN_WINDOW_MS..KEP_MONITOR_MAX_WINDOW_MS), the
 * age in years (any value), the norm selector db as kep_analyzer_score takes it, and the spectrum
 * on (spectrum != 0) or off. NULL for a window out of range or when out of memory, with the reason
 * in *error_or_null if given (KEP_MONITOR_OK on success). Release it with kep_monitor_destroy. */
KEP_NODISCARD KEP_C_API kep_monitor* kep_monitor_create(int64_t window_ms, int32_t age, int32_t db,
                                                        int32_t spectrum, int32_t* error_or_null);

/* Releases the monitor. NULL: nothing happens. */
KEP_C_API void kep_monitor_destroy(kep_monitor* monitor);

/* Adds one value in ms. Returns the covered time of the window in ms after it, or KEP_REJECTED
 * for a value outside 350..1550 (which still takes its time, within KEP_MONITOR_LAST_GAP_TIME_MS)
 * or a NULL monitor. */
KEP_C_API int32_t kep_monitor_add(kep_monitor* monitor, int64_t value_ms);

/* Adds n values in order, as n calls of kep_monitor_add; results_or_null, if given, receives each
 * call's result. Returns the last result, the current covered time for n == 0, or KEP_REJECTED for
 * a NULL monitor or values NULL with n > 0 (nothing added). */
KEP_C_API int32_t kep_monitor_add_many(kep_monitor* monitor, const int64_t* values, size_t n,
                                       int32_t* results_or_null);

/* Fills *figures (see kep_monitor_figures for its size field). Returns KEP_MONITOR_OK,
 * KEP_MONITOR_BAD_SIZE (nothing written) or KEP_REJECTED for a NULL monitor or figures. */
KEP_C_API int32_t kep_monitor_read(const kep_monitor* monitor, kep_monitor_figures* figures);

/* Empties the window and sets the time back to 0; the settings stay. NULL: nothing happens. */
KEP_C_API void kep_monitor_reset(kep_monitor* monitor);

/* ---- Beat detector -------------------------------------------------------------------------
 * R peaks from the samples of one ECG lead, streamed in buffers of any size: each beat is
 * decided once, at most kep_beats_max_delay_samples after its sample, and the beats of a stream
 * are bit for bit the same whatever its buffers and whatever the platform. Samples are in
 * physical units (any unit; NaN or infinity marks a missing one). A beat is the sample nearest
 * the R peak and the peak's offset from it, in samples; stretches with no usable signal (missing
 * samples, a flat line, a saturated recorder) are reported as such, with no beats in them.
 * Decided beats and stretches wait in the detector until read; a caller that never reads them
 * lets them pile up.
 *
 * Threads: distinct detectors are independent; one detector must not be used from two threads
 * at once. A NULL detector is accepted everywhere and gets the sentinel given for each function.
 * No function throws: a failed allocation is reported as KEP_OUT_OF_MEMORY, after which the
 * detector should be destroyed. */

#define KEP_BEATS_MIN_RATE_HZ 50.0
#define KEP_BEATS_MAX_RATE_HZ 5000.0
#define KEP_BEATS_OK 0
#define KEP_BEATS_BAD_RATE (-7) /* create: rate outside the range above, or NaN */
/* add and finish: KEP_REJECTED, KEP_OUT_OF_MEMORY, as for an analyzer. */

#define KEP_UNUSABLE_MISSING 0   /* samples that are not finite numbers */
#define KEP_UNUSABLE_FLAT 1      /* a flat line: electrode off or signal lost */
#define KEP_UNUSABLE_SATURATED 2 /* the recorder at its limit */

typedef struct kep_beat_detector kep_beat_detector;

typedef struct kep_beat {
  int64_t sample; /* the sample nearest the R peak, from 0 at the stream's first */
  double offset;  /* of the peak from it, in samples, in [-0.5, 0.5] */
} kep_beat;

typedef struct kep_unusable {
  int64_t begin; /* samples [begin, end) */
  int64_t end;
  int32_t kind; /* KEP_UNUSABLE_* */
} kep_unusable;

/* New detector for samples at rate_hz (KEP_BEATS_MIN_RATE_HZ..KEP_BEATS_MAX_RATE_HZ); NULL for a
 * rate out of range or when out of memory, with the reason in *error_or_null if given
 * (KEP_BEATS_OK on success). Release it with kep_beats_destroy. */
KEP_NODISCARD KEP_C_API kep_beat_detector* kep_beats_create(double rate_hz, int32_t* error_or_null);

/* Releases the detector. NULL: nothing happens. */
KEP_C_API void kep_beats_destroy(kep_beat_detector* detector);

/* Takes the next n samples. Returns the number of decided beats waiting to be read, KEP_REJECTED
 * for a NULL detector or samples NULL with n > 0 (nothing taken), or KEP_OUT_OF_MEMORY. */
KEP_C_API int64_t kep_beats_add(kep_beat_detector* detector, const double* samples, size_t n);

/* The end of the stream: decides the beats still pending. Returns as kep_beats_add. Samples added
 * after it are not taken (KEP_REJECTED) until kep_beats_reset. */
KEP_C_API int64_t kep_beats_finish(kep_beat_detector* detector);

/* Moves up to capacity of the waiting beats, oldest first, into beats. Returns the number moved;
 * 0 for a NULL detector or beats NULL. */
KEP_C_API size_t kep_beats_read(kep_beat_detector* detector, kep_beat* beats, size_t capacity);

/* The same for the stretches with no usable signal, each reported once it has ended. */
KEP_C_API size_t kep_beats_read_unusable(kep_beat_detector* detector, kep_unusable* stretches,
                                         size_t capacity);

/* The bound on the delay in samples: a beat at sample s is decided by the call that takes sample
 * s + this at the latest. -1 for a NULL detector. */
KEP_C_API int64_t kep_beats_max_delay_samples(const kep_beat_detector* detector);

/* Samples taken so far; -1 for a NULL detector. */
KEP_C_API int64_t kep_beats_sample_count(const kep_beat_detector* detector);

/* Back to an empty stream at the same rate; waiting beats and stretches are dropped. Returns
 * KEP_BEATS_OK, KEP_OUT_OF_MEMORY (the detector as it was) or KEP_REJECTED for a NULL detector. */
KEP_C_API int32_t kep_beats_reset(kep_beat_detector* detector);

/* Version of the library, "major.minor.patch"; a static string. */
KEP_NODISCARD KEP_C_API const char* kep_version(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KEP_KEP_STRESS_H */
