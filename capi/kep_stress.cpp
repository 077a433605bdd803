// The C interface: each analyzer handle owns one CKEPStressAnalyzer, each monitor handle one
// kep::monitor::Monitor, each beat detector handle one kep::beats::Detector and what it decided
// until read, and every function forwards to it.
// The analyzer's series grows inside AddRRI, where a failed allocation would end the process; the
// add functions therefore make room beforehand, where a failure can still be reported.

#include "kep/kep_stress.h"

#include <kep/version.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "artefacts/artefacts.h"
#include "beats/detector.h"
#include "engine/front_end.h"
#include "engine/stress_analyzer.h"
#include "monitor/monitor.h"

// These checks run at compile time and tie the C header's numbers to the C++ ones. The functions
// below pass engine and monitor results on without translating them, so a constant changed on one
// side alone would make callers misread a result.
static_assert(sizeof(int) == sizeof(int32_t), "the analyzer's int results pass as int32_t");
static_assert(kep::beats::kMinRateHz == KEP_BEATS_MIN_RATE_HZ, "same lowest rate");
static_assert(kep::beats::kMaxRateHz == KEP_BEATS_MAX_RATE_HZ, "same highest rate");
// kep_beats_read_unusable hands the kind out by a plain cast to int32_t, so the numbers themselves
// must agree, not just the names.
static_assert(static_cast<int>(kep::beats::StretchKind::kMissing) == KEP_UNUSABLE_MISSING &&
                  static_cast<int>(kep::beats::StretchKind::kFlat) == KEP_UNUSABLE_FLAT &&
                  static_cast<int>(kep::beats::StretchKind::kSaturated) == KEP_UNUSABLE_SATURATED,
              "the same stretch kinds");
// kep_analyzer_copy_series copies the stored series with one memcpy, which needs elements of equal
// size on both sides.
static_assert(sizeof(unsigned) == sizeof(uint32_t), "the series is copied as uint32_t");
static_assert(CKEPStressAnalyzer::kRejected == KEP_REJECTED, "same rejection result");
static_assert(CKEPStressAnalyzer::kNoValidScore == KEP_NO_VALID_SCORE, "same index sentinel");
static_assert(CKEPStressAnalyzer::kScoreOutOfRange == KEP_SCORE_OUT_OF_RANGE, "same index");
static_assert(CKEPStressAnalyzer::kDefaultWindowMs == KEP_DEFAULT_WINDOW_MS, "same window");
static_assert(CKEPStressAnalyzer::kNoRMSSD == KEP_NO_RMSSD, "same RMSSD sentinel");
static_assert(CKEPStressAnalyzer::kNoScore == KEP_NO_SCORE, "same score sentinel");
// CorrectInto writes each finding's kind as its number in one byte, so a caller compares that byte
// directly with these constants.
static_assert(static_cast<int>(kep::artefacts::Kind::kEctopic) == KEP_ARTEFACT_ECTOPIC &&
                  static_cast<int>(kep::artefacts::Kind::kMissed) == KEP_ARTEFACT_MISSED &&
                  static_cast<int>(kep::artefacts::Kind::kExtra) == KEP_ARTEFACT_EXTRA &&
                  static_cast<int>(kep::artefacts::Kind::kLong) == KEP_ARTEFACT_LONG &&
                  static_cast<int>(kep::artefacts::Kind::kShort) == KEP_ARTEFACT_SHORT &&
                  static_cast<int>(kep::artefacts::Kind::kUnusable) == KEP_ARTEFACT_UNUSABLE &&
                  static_cast<int>(kep::artefacts::Kind::kIrregular) == KEP_ARTEFACT_IRREGULAR &&
                  static_cast<int>(kep::artefacts::Kind::kNormal) == KEP_ARTEFACT_NORMAL,
              "the same kinds");

static_assert(kep::monitor::kDefaultWindowMs == KEP_MONITOR_DEFAULT_WINDOW_MS, "same window");
static_assert(kep::monitor::kMinWindowMs == KEP_MONITOR_MIN_WINDOW_MS, "same shortest window");
static_assert(kep::monitor::kMaxWindowMs == KEP_MONITOR_MAX_WINDOW_MS, "same longest window");
static_assert(kep::monitor::kRejected == KEP_REJECTED, "same rejection result");
// The braces make the compiler refuse a header constant that does not fit uint64_t, where a cast
// would wrap it and could still compare equal.
static_assert(kep::monitor::kLastGapTimeMs == uint64_t{KEP_MONITOR_LAST_GAP_TIME_MS}, "same clock");
// kep_monitor_read copies what lies behind the size by its byte offset. With the size anywhere
// else, that copy would overwrite it and miss another field.
static_assert(offsetof(kep_monitor_figures, size) == 0, "the size comes first");

// The handle holds the analyzer by value, so one allocation makes both and one delete frees both.
struct kep_analyzer {
  explicit kep_analyzer(int32_t windowMs) noexcept : analyzer(windowMs) {}
  CKEPStressAnalyzer analyzer;
};

namespace {

// The analyzer's reading operations are not const-qualified, but change nothing.
CKEPStressAnalyzer& Reader(const kep_analyzer* handle) {
  // Casting the const away is defined here because kep_analyzer_create makes every handle as a
  // non-const object. Use it only for operations that change nothing, since callers passed a const
  // handle.
  return const_cast<kep_analyzer*>(handle)->analyzer;
}

// Each figure of the C struct in the order of kep::monitor::NamedFigures after `index`, which
// the struct holds as an integer beside its size.
constexpr double kep_monitor_figures::*kDoubleFigures[] = {
    &kep_monitor_figures::mean_rr_ms,  &kep_monitor_figures::sdnn_ms,
    &kep_monitor_figures::rmssd_ms,    &kep_monitor_figures::sdsd_ms,
    &kep_monitor_figures::pnn50_pct,   &kep_monitor_figures::pnn20_pct,
    &kep_monitor_figures::mean_hr_bpm, &kep_monitor_figures::sd1_ms,
    &kep_monitor_figures::sd2_ms,      &kep_monitor_figures::score,
    &kep_monitor_figures::raw_score,   &kep_monitor_figures::vlf_ms2,
    &kep_monitor_figures::lf_ms2,      &kep_monitor_figures::hf_ms2,
    &kep_monitor_figures::lf_nu,       &kep_monitor_figures::hf_nu,
    &kep_monitor_figures::lf_hf,       &kep_monitor_figures::lf_peak_hz,
    &kep_monitor_figures::hf_peak_hz,  &kep_monitor_figures::coherence};

// The C struct has no optional, so NaN marks a figure that does not exist. A caller must test it
// with isnan, as NaN compares unequal even to itself.
double OrNaN(const std::optional<double>& value) {
  return value.value_or(std::numeric_limits<double>::quiet_NaN());
}

// The size in the result stays 0 from the empty initialiser. That is harmless because
// kep_monitor_read copies only what follows it.
kep_monitor_figures FiguresOf(const kep::monitor::Figures& f) {
  kep_monitor_figures out{};
  out.index = f.index;
  out.time_ms = f.timeMs;
  out.count = f.count;
  out.covered_ms = f.coveredMs;
  out.coverage = f.coverage;
  const kep::hrv::Measures& m = f.hrv;
  // This list and kDoubleFigures are matched by position: entry 9 here is the score and goes to
  // entry 9 there, also the score. The assertion below compares only the lengths, so a new figure
  // must be inserted at the same place in both.
  const std::optional<double> values[] = {
      m.meanRrMs, m.sdnnMs, m.rmssdMs, m.sdsdMs,   m.pnn50Pct, m.pnn20Pct, m.meanHrBpm,
      m.sd1Ms,    m.sd2Ms,  f.score,   f.rawScore, m.vlfMs2,   m.lfMs2,    m.hfMs2,
      m.lfNu,     m.hfNu,   m.lfHf,    m.lfPeakHz, m.hfPeakHz, f.coherence};
  static_assert(std::size(values) == std::size(kDoubleFigures), "every figure once");
  for (std::size_t i = 0; i < std::size(values); ++i) {
    out.*kDoubleFigures[i] = OrNaN(values[i]);
  }
  return out;
}

// make()'s result, or KEP_OUT_OF_MEMORY when a buffer it needs cannot be made: std::bad_alloc, or
// std::length_error for a size beyond any container's. Nothing else is thrown below the C
// interface, and neither may unwind into a C caller.
template <typename Make>
int32_t OrOutOfMemory(Make&& make) noexcept {
  // The function is noexcept, so an exception of another type would end the process here instead
  // of unwinding into the caller's C frames.
  try {
    return make();
  } catch (const std::bad_alloc&) {
    return KEP_OUT_OF_MEMORY;
  } catch (const std::length_error&) {
    return KEP_OUT_OF_MEMORY;
  }
}

// Both overloads share a name so that AddEach can be written once for either element type. An
// unsigned 32-bit value needs no check of its own before AddRRI.
int32_t AddInterval(CKEPStressAnalyzer& analyzer, uint32_t value) {
  return analyzer.AddRRI(value);
}

// AddRRI of a value of any size: one outside 32 bits is rejected as AddRRI rejects every value
// outside its range, without being wrapped into it.
int32_t AddInterval(CKEPStressAnalyzer& analyzer, int64_t value) {
  // A bare cast would turn 4294968096, which is 2^32 + 800, into a plausible 800 ms, and -1 into
  // 4294967295.
  if (value < 0 || value > std::numeric_limits<uint32_t>::max()) {
    return KEP_REJECTED;
  }
  return analyzer.AddRRI(static_cast<uint32_t>(value));
}

// The n values added in turn, each one's result in totals_or_null; the last result, or the sum so
// far for n == 0. The checks and results of kep_analyzer_add_rris.
template <typename Value>
int32_t AddEach(kep_analyzer* analyzer, const Value* values, size_t n, int32_t* totals_or_null) {
  // Without a handle every total is still filled, so a caller who looks only at the totals sees
  // the rejection too.
  if (analyzer == nullptr) {
    if (totals_or_null != nullptr) {
      std::fill(totals_or_null, totals_or_null + n, KEP_REJECTED);
    }
    return KEP_REJECTED;
  }
  CKEPStressAnalyzer& a = analyzer->analyzer;
  // Tested before the values pointer, so an empty batch may come with a null pointer and serves as
  // a way to ask for the current sum.
  if (n == 0) {
    return a.GetSumOfRRIs();
  }
  // This return and the one for lack of memory leave totals_or_null unwritten, unlike the return
  // for a null handle.
  if (values == nullptr) {
    return KEP_REJECTED;
  }
  // Room for every interval of the batch, before any is read: rejected ones only over-reserve.
  if (!kep::engine::ReserveFor(a, n)) {
    // No value of the batch has been added at this point, so the caller may pass the same batch
    // again.
    return KEP_OUT_OF_MEMORY;
  }
  int32_t result = KEP_REJECTED;
  // A rejected value does not end the batch. If the last of three values is rejected, the function
  // returns KEP_REJECTED although the first two may have been added; only the totals show which.
  for (size_t i = 0; i < n; ++i) {
    result = AddInterval(a, values[i]);
    if (totals_or_null != nullptr) {
      totals_or_null[i] = result;
    }
  }
  return result;
}

// The correction and the two functions that bound its size use this one range, the engine's own
// limits, so the bound is computed for the same rules as the correction itself.
const kep::artefacts::AcceptedRange kEngineRange{CKEPStressAnalyzer::kMinRRI,
                                                 CKEPStressAnalyzer::kMaxRRI};

// The correction of n values read, each output written as far as capacity allows; out(k, value,
// origin) writes corrected interval k. The checks and results of kep_correct_rris.
template <typename Value, typename Out>
int32_t CorrectInto(const Value* values, size_t n, uint8_t* kinds_or_null, size_t capacity,
                    size_t* corrected_count, Out out) noexcept {
  // A null values pointer is accepted only with n == 0. The count pointer is required, as it alone
  // tells the caller how many corrected intervals there are.
  if ((values == nullptr && n > 0) || corrected_count == nullptr) {
    return KEP_REJECTED;
  }
  // A count whose copy of the values no vector can hold is refused before values + n is formed.
  if (n > std::vector<std::int64_t>().max_size()) {
    return KEP_OUT_OF_MEMORY;
  }
  return OrOutOfMemory([&] {
    // The copy widens 32-bit values to 64 bits, so one correction routine serves both element
    // types.
    const std::vector<std::int64_t> read(values, values + n);
    const kep::artefacts::Correction correction = kep::artefacts::Correct(read, kEngineRange);
    if (kinds_or_null != nullptr) {
      // The kinds run parallel to the values read, so kinds_or_null needs room for n entries
      // whatever the capacity is. The capacity limits only what goes through out.
      for (size_t i = 0; i < n; ++i) {
        kinds_or_null[i] = static_cast<uint8_t>(correction.findings[i].kind);
      }
    }
    // The full count is reported even when not everything fits. With 5 corrected intervals and a
    // capacity of 3, intervals 0 to 2 are written and the count is 5, so the caller can enlarge
    // the arrays and repeat the call. When memory runs out, the count is left untouched.
    const size_t count = correction.intervalsMs.size();
    for (size_t k = 0; k < std::min(count, capacity); ++k) {
      out(k, correction.intervalsMs[k], correction.origins[k]);
    }
    *corrected_count = count;
    return 0;
  });
}

// The size of the struct's first layout, the one this header declares.
constexpr std::size_t kFirstFiguresSize = sizeof(kep_monitor_figures);

}  // namespace

// The constructor is not noexcept, as making the monitor allocates. It is therefore only called
// inside OrOutOfMemory.
struct kep_monitor {
  explicit kep_monitor(const kep::monitor::Settings& settings) : monitor(settings) {}
  kep::monitor::Monitor monitor;
};

// The queue keeps beats and unusable stretches separately until the two read functions take them.
struct kep_beat_detector {
  explicit kep_beat_detector(const kep::beats::DetectorOptions& options) : queue(options) {}
  kep::beats::QueuedDetector queue;
  // Counts the beats only; waiting stretches do not show here. The wide type lets the add and
  // finish functions return either this count or an error code.
  int64_t Waiting() const { return static_cast<int64_t>(queue.WaitingBeats()); }
};

extern "C" {

// A failed allocation gives null here instead of an exception. The window is handed on unchecked,
// and there is no error output as in the two other create functions.
kep_analyzer* kep_analyzer_create(int32_t window_ms) {
  return new (std::nothrow) kep_analyzer(window_ms);
}

// Deleting null does nothing, so null is accepted here and in the other two destroy functions.
void kep_analyzer_destroy(kep_analyzer* analyzer) {
  delete analyzer;
}

void kep_analyzer_initialize(kep_analyzer* analyzer, int32_t window_ms) {
  if (analyzer != nullptr) {
    analyzer->analyzer.Initialize(window_ms);
  }
}

int32_t kep_analyzer_add_rri(kep_analyzer* analyzer, uint32_t rri_ms) {
  if (analyzer == nullptr) {
    return KEP_REJECTED;
  }
  CKEPStressAnalyzer& a = analyzer->analyzer;
  // A rejected interval needs no room.
  if (a.IsValideRRI(rri_ms) && !kep::engine::ReserveFor(a, 1)) {
    return KEP_OUT_OF_MEMORY;
  }
  return a.AddRRI(rri_ms);
}

int32_t kep_analyzer_add_rris(kep_analyzer* analyzer, const uint32_t* rris, size_t n,
                              int32_t* totals_or_null) {
  return AddEach(analyzer, rris, n, totals_or_null);
}

// The int64_t elements select the AddInterval overload that rejects what lies outside 32 bits
// before the engine sees it.
int32_t kep_analyzer_add_values(kep_analyzer* analyzer, const int64_t* values, size_t n,
                                int32_t* totals_or_null) {
  return AddEach(analyzer, values, n, totals_or_null);
}

// A null handle gives the same sentinel as an analyzer without an RMSSD, so a caller cannot tell
// the two apart by the result. The score and the index behave alike.
double kep_analyzer_rmssd(const kep_analyzer* analyzer) {
  return analyzer == nullptr ? KEP_NO_RMSSD : Reader(analyzer).CalcRMSSD();
}

double kep_analyzer_score(kep_analyzer* analyzer, int32_t age, int32_t db) {
  return analyzer == nullptr ? KEP_NO_SCORE : analyzer->analyzer.CalcStressScore(age, db);
}

int32_t kep_analyzer_index(const kep_analyzer* analyzer) {
  return analyzer == nullptr ? KEP_NO_VALID_SCORE : Reader(analyzer).GetStressIndex();
}

int32_t kep_analyzer_add_demo_data(kep_analyzer* analyzer, int32_t set) {
  if (analyzer == nullptr) {
    return KEP_REJECTED;
  }
  CKEPStressAnalyzer& a = analyzer->analyzer;
  // Room for the whole demonstration set is made for any value of set, before AddDummyData has
  // looked at the number. At worst this reserves more than is used.
  if (!kep::engine::ReserveFor(a, kep::engine::kDemonstrationSet.size())) {
    return KEP_OUT_OF_MEMORY;
  }
  return a.AddDummyData(set);
}

size_t kep_analyzer_count(const kep_analyzer* analyzer) {
  return analyzer == nullptr ? 0 : analyzer->analyzer.m_rris.size();
}

uint64_t kep_analyzer_total_ms(const kep_analyzer* analyzer) {
  if (analyzer == nullptr) {
    return 0;
  }
  return kep::engine::StoredTotalMs(analyzer->analyzer);
}

// A null out copies nothing and still returns the length, so a caller can ask for the size first,
// allocate, and call again. With 5 stored intervals and a capacity of 3, it copies 3 and returns
// 5.
size_t kep_analyzer_copy_series(const kep_analyzer* analyzer, uint32_t* out, size_t capacity) {
  if (analyzer == nullptr) {
    return 0;
  }
  const std::vector<unsigned>& series = analyzer->analyzer.m_rris;
  const size_t copied = out == nullptr ? 0 : std::min(series.size(), capacity);
  // memcpy must not be given a null pointer even for zero bytes, and both out and the data of an
  // empty series can be null.
  if (copied > 0) {
    std::memcpy(out, series.data(), copied * sizeof(uint32_t));
  }
  return series.size();
}

kep_monitor* kep_monitor_create(int64_t window_ms, int32_t age, int32_t db, int32_t spectrum,
                                int32_t* error_or_null) {
  const kep::monitor::Settings settings{window_ms, age, db, spectrum != 0};
  int32_t error = KEP_MONITOR_OK;
  kep_monitor* monitor = nullptr;
  // The handle stays null on every path except a valid configuration whose allocation succeeds, so
  // a null result always comes with an error other than KEP_MONITOR_OK.
  switch (kep::monitor::CheckSettings(settings)) {
    case kep::monitor::SettingsError::kWindowTooShort:
      error = KEP_MONITOR_WINDOW_TOO_SHORT;
      break;
    case kep::monitor::SettingsError::kWindowTooLong:
      error = KEP_MONITOR_WINDOW_TOO_LONG;
      break;
    case kep::monitor::SettingsError::kNone:
      // The monitor's storage is allocated at once; its failure is reported, not thrown on.
      error = OrOutOfMemory([&] {
        // The assignment happens only after the constructor has finished. If it throws, the
        // language frees the memory and the handle is still null.
        monitor = new kep_monitor(settings);
        return KEP_MONITOR_OK;
      });
      break;
  }
  // The error is optional. A caller who passes null learns only from the null handle that creation
  // failed.
  if (error_or_null != nullptr) {
    *error_or_null = error;
  }
  return monitor;
}

void kep_monitor_destroy(kep_monitor* monitor) {
  delete monitor;
}

// No room is made beforehand, unlike in the analyzer's add functions, because the monitor's
// storage was allocated when it was created.
int32_t kep_monitor_add(kep_monitor* monitor, int64_t value_ms) {
  return monitor == nullptr ? KEP_REJECTED : monitor->monitor.AddValue(value_ms);
}

int32_t kep_monitor_add_many(kep_monitor* monitor, const int64_t* values, size_t n,
                             int32_t* results_or_null) {
  // Nothing is written to results_or_null on this return.
  if (monitor == nullptr || (values == nullptr && n > 0)) {
    return KEP_REJECTED;
  }
  if (n == 0) {
    // With no value to report on, the covered time stands in for the result. The longest window,
    // 24 h, is 86400000 ms and far below the int32_t limit.
    return static_cast<int32_t>(monitor->monitor.Current().coveredMs);
  }
  int32_t result = KEP_REJECTED;
  for (size_t i = 0; i < n; ++i) {
    result = monitor->monitor.AddValue(values[i]);
    if (results_or_null != nullptr) {
      results_or_null[i] = result;
    }
  }
  return result;
}

int32_t kep_monitor_read(const kep_monitor* monitor, kep_monitor_figures* figures) {
  if (monitor == nullptr || figures == nullptr) {
    return KEP_REJECTED;
  }
  // The caller must set the size before the call, normally to sizeof(kep_monitor_figures); it is
  // read before anything is written. It tells how much memory lies behind the pointer.
  const uint32_t size = figures->size;
  if (size < kFirstFiguresSize) {
    return KEP_MONITOR_BAD_SIZE;
  }
  const kep_monitor_figures current = FiguresOf(monitor->monitor.Current());
  // Every field after the size, as far as both layouts reach; the caller's size stays.
  const std::size_t copied = std::min<std::size_t>(size, sizeof current);
  // A caller with a longer struct gets the fields known here and keeps its further ones unchanged.
  // The subtraction cannot wrap, because a size below the first layout was refused above.
  std::memcpy(reinterpret_cast<unsigned char*>(figures) + sizeof current.size,
              reinterpret_cast<const unsigned char*>(&current) + sizeof current.size,
              copied - sizeof current.size);
  return KEP_MONITOR_OK;
}

void kep_monitor_reset(kep_monitor* monitor) {
  if (monitor != nullptr) {
    monitor->monitor.Reset();
  }
}

kep_beat_detector* kep_beats_create(double rate_hz, int32_t* error_or_null) {
  kep::beats::DetectorOptions options;
  options.rateHz = rate_hz;
  // Starting from the bad-rate error covers the refused options without a branch of its own; only
  // an attempt to create the detector replaces it.
  int32_t error = KEP_BEATS_BAD_RATE;
  kep_beat_detector* detector = nullptr;
  if (kep::beats::CheckOptions(options) == kep::beats::OptionsError::kNone) {
    error = OrOutOfMemory([&] {
      detector = new kep_beat_detector(options);
      return KEP_BEATS_OK;
    });
  }
  if (error_or_null != nullptr) {
    *error_or_null = error;
  }
  return detector;
}

void kep_beats_destroy(kep_beat_detector* detector) {
  delete detector;
}

int64_t kep_beats_add(kep_beat_detector* detector, const double* samples, size_t n) {
  // Once the recording has been finished, further samples are refused.
  if (detector == nullptr || (samples == nullptr && n > 0) || detector->queue.Finished()) {
    return KEP_REJECTED;
  }
  const int32_t error = OrOutOfMemory([&] {
    detector->queue.Add(samples, n);
    return KEP_BEATS_OK;
  });
  // The result counts every beat not yet read, not just those found in this call. With 2 unread
  // beats and 3 new ones it is 5.
  return error == KEP_BEATS_OK ? detector->Waiting() : error;
}

int64_t kep_beats_finish(kep_beat_detector* detector) {
  if (detector == nullptr) {
    return KEP_REJECTED;
  }
  // Finishing can still decide beats and queue them, so it is guarded like adding, and the caller
  // should read once more afterwards.
  const int32_t error = OrOutOfMemory([&] {
    detector->queue.Finish();
    return KEP_BEATS_OK;
  });
  return error == KEP_BEATS_OK ? detector->Waiting() : error;
}

size_t kep_beats_read(kep_beat_detector* detector, kep_beat* beats, size_t capacity) {
  if (detector == nullptr || beats == nullptr) {
    return 0;
  }
  // A fixed buffer on the stack converts the C++ beats to the C struct, so reading needs no
  // allocation here. A capacity of 100 asks for 64 beats, then for up to 36.
  kep::beats::Beat taken[64];
  size_t moved = 0;
  while (moved < capacity) {
    const size_t got = detector->queue.TakeBeats(taken, std::min<size_t>(64, capacity - moved));
    // An empty queue is the only other way out; without this test the loop would never end once
    // fewer beats wait than fit.
    if (got == 0) {
      break;
    }
    for (size_t i = 0; i < got; ++i) {
      beats[moved + i] = kep_beat{taken[i].sample, taken[i].offset};
    }
    moved += got;
  }
  return moved;
}

size_t kep_beats_read_unusable(kep_beat_detector* detector, kep_unusable* stretches,
                               size_t capacity) {
  if (detector == nullptr || stretches == nullptr) {
    return 0;
  }
  size_t moved = 0;
  kep::beats::Stretch taken;
  // The capacity is tested first because TakeStretches removes what it returns. In the other
  // order, a stretch taken with no room left would be lost.
  while (moved < capacity && detector->queue.TakeStretches(&taken, 1) == 1) {
    stretches[moved++] = kep_unusable{taken.begin, taken.end, static_cast<int32_t>(taken.kind)};
  }
  return moved;
}

int64_t kep_beats_max_delay_samples(const kep_beat_detector* detector) {
  return detector == nullptr ? -1 : detector->queue.GetDetector().MaxDelaySamples();
}

// A null handle gives -1 because 0 is a real answer, that of a detector without samples.
int64_t kep_beats_sample_count(const kep_beat_detector* detector) {
  return detector == nullptr ? -1 : detector->queue.GetDetector().SampleCount();
}

int32_t kep_beats_reset(kep_beat_detector* detector) {
  if (detector == nullptr) {
    return KEP_REJECTED;
  }
  return OrOutOfMemory([&] {
    detector->queue.Reset();
    return KEP_BEATS_OK;
  });
}

const char* kep_version(void) {
  return KEP_STRESS_VERSION_STRING;
}

int32_t kep_correct_rris(const uint32_t* values, size_t n, uint8_t* kinds_or_null,
                         uint32_t* corrected_or_null, size_t capacity, size_t* corrected_count) {
  // CorrectInto calls this only for k below the capacity, so the lambda checks just for null.
  // Passing null asks for the count and the kinds alone.
  return CorrectInto(values, n, kinds_or_null, capacity, corrected_count,
                     [&](size_t k, int64_t interval, const kep::artefacts::Origin&) {
                       // Every corrected interval is a value read or a part or a sum of two:
                       // it fits 32 bits.
                       if (corrected_or_null != nullptr) {
                         corrected_or_null[k] = static_cast<uint32_t>(interval);
                       }
                     });
}

// Gives the capacity to allocate before kep_correct_rris, without running the correction.
size_t kep_correct_bound(const uint32_t* values, size_t n) {
  return values == nullptr ? 0 : kep::artefacts::MostCorrectedIntervals(values, n, kEngineRange);
}

int32_t kep_correct_values(const int64_t* values, size_t n, uint8_t* kinds_or_null,
                           int64_t* corrected_or_null, size_t* from_value_or_null,
                           size_t* from_count_or_null, size_t capacity, size_t* corrected_count) {
  // The three arrays run parallel: entry k of each describes corrected interval k. Each may be
  // null on its own, and each one given needs room for the full capacity.
  return CorrectInto(values, n, kinds_or_null, capacity, corrected_count,
                     [&](size_t k, int64_t interval, const kep::artefacts::Origin& origin) {
                       if (corrected_or_null != nullptr) {
                         corrected_or_null[k] = interval;
                       }
                       if (from_value_or_null != nullptr) {
                         from_value_or_null[k] = origin.first;
                       }
                       if (from_count_or_null != nullptr) {
                         from_count_or_null[k] = origin.count;
                       }
                     });
}

size_t kep_correct_values_bound(const int64_t* values, size_t n) {
  return values == nullptr ? 0 : kep::artefacts::MostCorrectedIntervals(values, n, kEngineRange);
}

}  // extern "C"
