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
 * No function throws or ends the process on a failed allocation of the series: the add functions
 * report KEP_OUT_OF_MEMORY and change nothing. (A score computation also creates a small norm
 * table object, as the C++ class does; if even that allocation fails the process ends.)
 *
 * A NULL analyzer is accepted everywhere and gets the sentinel given for each function.
 *
 * Threads: distinct analyzers are independent and may be used on any threads at once. One
 * analyzer must not be used from two threads at once: the caller holds a lock around its calls. */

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

/* Root mean square of the successive differences in ms; KEP_NO_RMSSD for fewer than three
 * intervals or a NULL analyzer. */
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

/* Version of the library, "major.minor.patch"; a static string. */
KEP_NODISCARD KEP_C_API const char* kep_version(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KEP_KEP_STRESS_H */
