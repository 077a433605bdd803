// The C interface of the live monitor against the C++ monitor it wraps: every figure bit for bit
// after every value (one value at a time and in batches), the versioned figures struct, the
// settings and calls it refuses, and independent monitors on many threads.

#include <kep/kep_stress.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "monitor/monitor.h"
#include "tests/monitor/batch_window.h"
#include "tests/reference/bit_pattern.h"

namespace {

using kep_test::Bits;

// Frees through the C interface, so a Handle releases its monitor even when an ASSERT leaves the
// test early. A null Handle, as from a refused create, never reaches this call, since unique_ptr
// skips its deleter for null.
struct MonitorDeleter {
  void operator()(kep_monitor* monitor) const { kep_monitor_destroy(monitor); }
};
using Handle = std::unique_ptr<kep_monitor, MonitorDeleter>;

Handle Create(const kep::monitor::Settings& s) {
  // Starts at a marker so that a create which succeeds without writing the error code fails the
  // check below.
  int32_t error = 12345;
  Handle handle(kep_monitor_create(s.windowMs, s.age, s.dbSelector, s.spectrum ? 1 : 0, &error));
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(error, KEP_MONITOR_OK);
  return handle;
}

kep_monitor_figures Read(const kep_monitor* monitor) {
  kep_monitor_figures figures{};
  // The size must be set before the read: it tells the library how much of the struct it may fill,
  // and a size of 0 is answered with KEP_MONITOR_BAD_SIZE.
  figures.size = sizeof figures;
  EXPECT_EQ(kep_monitor_read(monitor, &figures), KEP_MONITOR_OK);
  return figures;
}

// The struct's figures under their names, listed in the order of kep::monitor::NamedFigures
// (the struct keeps its own layout, which callers compiled against).
struct ListedFigure {
  const char* name;
  double value;
};

std::vector<ListedFigure> Listed(const kep_monitor_figures& f) {
  return {{"time_ms", static_cast<double>(f.time_ms)},
          {"count", static_cast<double>(f.count)},
          {"covered_ms", static_cast<double>(f.covered_ms)},
          {"coverage", f.coverage},
          {"mean_rr_ms", f.mean_rr_ms},
          {"sdnn_ms", f.sdnn_ms},
          {"rmssd_ms", f.rmssd_ms},
          {"sdsd_ms", f.sdsd_ms},
          {"pnn50_pct", f.pnn50_pct},
          {"pnn20_pct", f.pnn20_pct},
          {"mean_hr_bpm", f.mean_hr_bpm},
          {"sd1_ms", f.sd1_ms},
          {"sd2_ms", f.sd2_ms},
          {"score", f.score},
          {"raw_score", f.raw_score},
          {"index", static_cast<double>(f.index)},
          {"vlf_ms2", f.vlf_ms2},
          {"lf_ms2", f.lf_ms2},
          {"hf_ms2", f.hf_ms2},
          {"lf_nu", f.lf_nu},
          {"hf_nu", f.hf_nu},
          {"lf_hf", f.lf_hf},
          {"lf_peak_hz", f.lf_peak_hz},
          {"hf_peak_hz", f.hf_peak_hz},
          {"coherence", f.coherence}};
}

std::vector<double> ValuesOf(const kep_monitor_figures& f) {
  std::vector<double> values;
  for (const ListedFigure& figure : Listed(f)) {
    values.push_back(figure.value);
  }
  return values;
}

// True when every figure of the struct is that of the C++ monitor of the same name, in the same
// order, NaN where it has none.
bool SameFigures(const kep_monitor_figures& c, const kep::monitor::Figures& cpp) {
  const auto named = kep::monitor::NamedFigures(cpp);
  const std::vector<ListedFigure> listed = Listed(c);
  bool same = listed.size() == named.size();
  for (std::size_t i = 0; same && i < named.size(); ++i) {
    const double expected = named[i].value.value_or(std::numeric_limits<double>::quiet_NaN());
    const double value = listed[i].value;
    const bool match = std::string(listed[i].name) == named[i].name &&
                       (named[i].value ? Bits(value) == Bits(expected) : std::isnan(value));
    if (!match) {
      ADD_FAILURE() << named[i].name << ": C " << listed[i].name << " " << value << ", C++ "
                    << expected;
      same = false;
    }
  }
  return same;
}

std::vector<std::int64_t> Recording() {
  return kep_monitor_test::LoadValues(KEP_TEST_DATA_DIR "/rr/polar_s810_seated_rest_6min.txt");
}

TEST(CApiMonitor, FiguresAreThoseOfTheMonitorAfterEveryValue) {
  std::vector<std::int64_t> values = Recording();
  // Stops here on a short recording, where begin() + 100 below could lie past the end.
  ASSERT_GT(values.size(), 300u);
  // Values the intake rejects, negative ones too, among the recording's.
  values.insert(values.begin() + 100, {-5, 0, 349, 1551, std::numeric_limits<std::int64_t>::max()});
  const kep::monitor::Settings settings[] = {
      {60'000, 35, KEP_DB_KEP, true},
      {KEP_MONITOR_MIN_WINDOW_MS, 60, KEP_DB_HEARTMATH, false},
      {KEP_MONITOR_MAX_WINDOW_MS, 20, KEP_DB_KEP, true}};
  for (const auto& s : settings) {
    SCOPED_TRACE(testing::Message() << "window " << s.windowMs << ", spectrum " << s.spectrum);
    Handle one = Create(s);
    Handle batched = Create(s);
    kep::monitor::Monitor monitor(s);
    // The five inserted values sit at positions 100 to 104, inside the third batch (74 to 110), so
    // that batch has the recording's own values on both sides of them.
    constexpr std::size_t kBatch = 37;
    for (std::size_t first = 0; first < values.size(); first += kBatch) {
      // The last batch holds what is left, so it may be shorter than kBatch.
      const std::size_t n = std::min(kBatch, values.size() - first);
      // The marker shows up any result the batch call leaves unwritten.
      std::vector<int32_t> results(n, 12345);
      std::vector<int32_t> expected;
      for (std::size_t i = first; i < first + n; ++i) {
        // The C++ monitor takes the value first and its return is what the C call must give. All
        // three monitors see the same values, but the batched one catches up only at the end of
        // each batch.
        expected.push_back(monitor.AddValue(values[i]));
        ASSERT_EQ(kep_monitor_add(one.get(), values[i]), expected.back()) << values[i];
        ASSERT_TRUE(SameFigures(Read(one.get()), monitor.Current())) << "after value " << i + 1;
      }
      // The batch call returns the result of its last value and writes one result per value into
      // the array.
      ASSERT_EQ(kep_monitor_add_many(batched.get(), values.data() + first, n, results.data()),
                expected.back());
      ASSERT_EQ(results, expected);
      ASSERT_TRUE(SameFigures(Read(batched.get()), monitor.Current()));
    }
    // Reset starts afresh, as a new monitor with the same settings.
    kep_monitor_reset(one.get());
    const kep_monitor_figures empty = Read(one.get());
    EXPECT_EQ(empty.count, 0u);
    EXPECT_EQ(empty.time_ms, 0u);
    // With nothing to add the call returns 0, and the results pointer may be null.
    EXPECT_EQ(kep_monitor_add_many(one.get(), values.data(), 0, nullptr), 0);
  }
}

TEST(CApiMonitor, SettingsOutOfRangeAreRefused) {
  const struct {
    int64_t windowMs;
    int32_t error;
  } cases[] = {{std::numeric_limits<int64_t>::min(), KEP_MONITOR_WINDOW_TOO_SHORT},
               {-1, KEP_MONITOR_WINDOW_TOO_SHORT},
               {0, KEP_MONITOR_WINDOW_TOO_SHORT},
               {KEP_MONITOR_MIN_WINDOW_MS - 1, KEP_MONITOR_WINDOW_TOO_SHORT},
               {KEP_MONITOR_MAX_WINDOW_MS + 1, KEP_MONITOR_WINDOW_TOO_LONG},
               {std::numeric_limits<int64_t>::max(), KEP_MONITOR_WINDOW_TOO_LONG}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windowMs);
    // Starts as success, so a refusal has to overwrite it.
    int32_t error = KEP_MONITOR_OK;
    EXPECT_EQ(kep_monitor_create(c.windowMs, 35, KEP_DB_KEP, 1, &error), nullptr);
    EXPECT_EQ(error, c.error);
    // The error pointer is optional: without it the refusal shows only as a null monitor.
    EXPECT_EQ(kep_monitor_create(c.windowMs, 35, KEP_DB_KEP, 1, nullptr), nullptr);
  }
  // Both limits are themselves accepted; the cases above are refused from one millisecond beyond
  // them.
  for (const int64_t windowMs : {KEP_MONITOR_MIN_WINDOW_MS, KEP_MONITOR_MAX_WINDOW_MS}) {
    Handle edge(kep_monitor_create(windowMs, 35, KEP_DB_KEP, 0, nullptr));
    EXPECT_NE(edge, nullptr) << windowMs;
  }
}

TEST(CApiMonitor, NullMonitorAndBadCallsChangeNothing) {
  EXPECT_EQ(kep_monitor_add(nullptr, 800), KEP_REJECTED);
  const int64_t values[] = {800, 810};
  int32_t results[2] = {7, 7};
  EXPECT_EQ(kep_monitor_add_many(nullptr, values, 2, results), KEP_REJECTED);
  kep_monitor_figures figures{};
  figures.size = sizeof figures;
  EXPECT_EQ(kep_monitor_read(nullptr, &figures), KEP_REJECTED);
  kep_monitor_reset(nullptr);
  kep_monitor_destroy(nullptr);

  Handle m = Create({KEP_MONITOR_DEFAULT_WINDOW_MS, 35, KEP_DB_KEP, false});
  // The result is the time held after the last value: 800 + 810 = 1610.
  EXPECT_EQ(kep_monitor_add_many(m.get(), values, 2, results), 1610);
  EXPECT_EQ(kep_monitor_add_many(m.get(), nullptr, 2, results), KEP_REJECTED);
  EXPECT_EQ(kep_monitor_read(m.get(), nullptr), KEP_REJECTED);
  EXPECT_EQ(Read(m.get()).count, 2u);  // neither call added anything
  EXPECT_EQ(Read(m.get()).time_ms, 1610u);
}

// The largest values a C caller can give. They once carried the time to 2^64 - 1, where it
// stuck: the window never slid again, and a score and index came with a NaN RMSSD. Now each
// takes no time, time_ms stays exact and the window slides on.
TEST(CApiMonitor, HugeValuesTakeNoTimeAndTheWindowSlidesOn) {
  Handle m = Create({10'000, 35, KEP_DB_KEP, true});
  const uint64_t lastGapMs = KEP_MONITOR_LAST_GAP_TIME_MS;
  const struct {
    int64_t value;
    int32_t result;
    uint64_t timeMs;  // once: 800 + 2^63 - 1, then 2^64 - 1 from the third value on
  } steps[] = {
      {800, 800, 800},
      {INT64_MAX, KEP_REJECTED, 800},
      {INT64_MAX, KEP_REJECTED, 800},
      {KEP_MONITOR_LAST_GAP_TIME_MS - 800, KEP_REJECTED, lastGapMs},
      {1, KEP_REJECTED, lastGapMs},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.value);
    EXPECT_EQ(kep_monitor_add(m.get(), step.value), step.result);
    EXPECT_EQ(Read(m.get()).time_ms, step.timeMs);
  }
  std::vector<int64_t> beats(40);
  for (std::size_t i = 0; i < beats.size(); ++i) {
    beats[i] = 780 + 20 * static_cast<int64_t>(i % 3);
  }
  std::vector<int32_t> results(beats.size());
  ASSERT_GT(kep_monitor_add_many(m.get(), beats.data(), beats.size(), results.data()), 0);
  const kep_monitor_figures f = Read(m.get());
  EXPECT_EQ(f.time_ms, lastGapMs + 31'980);  // 14 x 780 + 13 x 800 + 13 x 820 ms, exactly
  EXPECT_EQ(f.count, 13u);
  EXPECT_TRUE(std::isfinite(f.rmssd_ms));
  EXPECT_TRUE(std::isfinite(f.score));
  EXPECT_GE(f.index, 1);
}

// A caller's struct from a later header is larger: the fields this library knows are filled, the
// rest and the size are left as they are. One smaller than the first layout gets nothing.
TEST(CApiMonitor, FiguresStructIsFilledAsFarAsItsSize) {
  Handle m = Create({KEP_MONITOR_DEFAULT_WINDOW_MS, 35, KEP_DB_KEP, false});
  for (const int64_t value : {800, 810, 790, 805}) {
    (void)kep_monitor_add(m.get(), value);
  }
  // The known struct comes first, so its address is also that of the larger one, and the size set
  // below covers both.
  struct Later {
    kep_monitor_figures known;
    double added;
  } later{};
  later.known.size = sizeof later;
  later.added = 42;
  ASSERT_EQ(kep_monitor_read(m.get(), &later.known), KEP_MONITOR_OK);
  EXPECT_EQ(later.known.size, sizeof later);
  EXPECT_EQ(later.added, 42);
  EXPECT_EQ(later.known.count, 4u);
  EXPECT_EQ(later.known.index, Read(m.get()).index);

  // The last size is one byte short of the full struct, so a partly fitting layout is refused too.
  for (const uint32_t size : {0u, 4u, static_cast<uint32_t>(sizeof(kep_monitor_figures) - 1)}) {
    kep_monitor_figures small{};
    small.size = size;
    // A marker that would be lost if a refused read wrote or cleared the fields.
    small.count = 99;
    EXPECT_EQ(kep_monitor_read(m.get(), &small), KEP_MONITOR_BAD_SIZE) << size;
    EXPECT_EQ(small.count, 99u);
  }
}

// Each thread runs monitors of its own over the recording; every thread's figures at the end must
// be those of the same run alone.
TEST(CApiMonitor, MonitorsOnManyThreadsAreIndependent) {
  const std::vector<std::int64_t> values = Recording();
  auto run = [&values](int seed) {
    Handle m = Create({30'000 + seed * 10'000, 20 + seed, seed % 2, true});
    std::vector<std::int64_t> shifted(values);
    for (std::int64_t& value : shifted) {
      value += seed;
    }
    (void)kep_monitor_add_many(m.get(), shifted.data(), shifted.size(), nullptr);
    return ValuesOf(Read(m.get()));
  };
  constexpr int kThreads = 6;
  std::vector<std::vector<double>> expected;
  for (int t = 0; t < kThreads; ++t) {
    expected.push_back(run(t));
  }
  std::vector<std::vector<double>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &got, &run] { got[static_cast<std::size_t>(t)] = run(t); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    const auto& a = got[static_cast<std::size_t>(t)];
    const auto& b = expected[static_cast<std::size_t>(t)];
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_TRUE(Bits(a[i]) == Bits(b[i]) || (std::isnan(a[i]) && std::isnan(b[i])))
          << "thread " << t << ", figure " << i;
    }
  }
}

}  // namespace
