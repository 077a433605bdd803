// The C interface against the C++ class it wraps: the same results bit for bit on random call
// sequences, failures reported instead of ending the process, and independent analyzers on many
// threads at once.

#include <kep/kep_stress.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "artefacts/artefacts.h"
#include "engine/stress_analyzer.h"
#include "tests/reference/bit_pattern.h"

namespace {

using kep_test::Bits;

struct AnalyzerDeleter {
  void operator()(kep_analyzer* analyzer) const { kep_analyzer_destroy(analyzer); }
};
using Handle = std::unique_ptr<kep_analyzer, AnalyzerDeleter>;

Handle Create(int32_t windowMs) {
  Handle handle(kep_analyzer_create(windowMs));
  EXPECT_NE(handle, nullptr);
  return handle;
}

std::vector<uint32_t> SeriesOf(const kep_analyzer* analyzer) {
  std::vector<uint32_t> series(kep_analyzer_count(analyzer));
  EXPECT_EQ(kep_analyzer_copy_series(analyzer, series.data(), series.size()), series.size());
  return series;
}

// Intervals as a sensor delivers them: mostly near a resting rhythm, with ectopic beats, values at
// the edges of the accepted range and implausible ones (a negative Java int among them).
uint32_t RandomInterval(std::mt19937& rng) {
  const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
  if (kind < 7) {
    return std::uniform_int_distribution<uint32_t>(740, 880)(rng);
  }
  if (kind < 9) {
    return std::uniform_int_distribution<uint32_t>(350, 1550)(rng);
  }
  const uint32_t implausible[] = {0, 349, 1551, 0x80000000u, 0xFFFFFFFFu};
  return implausible[std::uniform_int_distribution<int>(0, 4)(rng)];
}

// Drives a handle and a CKEPStressAnalyzer with the same random calls and compares every result
// and the stored series after each call.
class Lockstep {
 public:
  Lockstep(int32_t windowMs, uint32_t seed)
      : m_handle(Create(windowMs)), m_class(windowMs), m_rng(seed) {}

  void Step() {
    const int op = std::uniform_int_distribution<int>(0, 99)(m_rng);
    if (op < 60) {
      const uint32_t rri = RandomInterval(m_rng);
      ASSERT_EQ(kep_analyzer_add_rri(m_handle.get(), rri), m_class.AddRRI(rri)) << rri;
    } else if (op < 70) {
      AddBatch();
    } else if (op < 82) {
      const int32_t age = std::uniform_int_distribution<int32_t>(-5, 110)(m_rng);
      const int32_t db = std::uniform_int_distribution<int32_t>(-1, 2)(m_rng);
      ASSERT_EQ(Bits(kep_analyzer_score(m_handle.get(), age, db)),
                Bits(m_class.CalcStressScore(age, db)));
    } else if (op < 90) {
      ASSERT_EQ(Bits(kep_analyzer_rmssd(m_handle.get())), Bits(m_class.CalcRMSSD()));
    } else if (op < 96) {
      const int32_t window = std::uniform_int_distribution<int32_t>(-1000, 60000)(m_rng);
      kep_analyzer_initialize(m_handle.get(), window);
      m_class.Initialize(window);
    } else {
      const int32_t set = std::uniform_int_distribution<int32_t>(-1, 1)(m_rng);
      ASSERT_EQ(kep_analyzer_add_demo_data(m_handle.get(), set), m_class.AddDummyData(set));
    }
    ASSERT_EQ(kep_analyzer_index(m_handle.get()), m_class.GetStressIndex());
    ASSERT_EQ(kep_analyzer_total_ms(m_handle.get()), static_cast<uint64_t>(m_class.GetSumOfRRIs()));
    ASSERT_EQ(SeriesOf(m_handle.get()), m_class.m_rris);
  }

 private:
  void AddBatch() {
    std::vector<uint32_t> batch(std::uniform_int_distribution<size_t>(0, 40)(m_rng));
    for (uint32_t& rri : batch) {
      rri = RandomInterval(m_rng);
    }
    std::vector<int32_t> totals(batch.size(), 12345);
    std::vector<int32_t> expected;
    int32_t last = m_class.GetSumOfRRIs();
    for (uint32_t rri : batch) {
      expected.push_back(last = m_class.AddRRI(rri));
    }
    ASSERT_EQ(kep_analyzer_add_rris(m_handle.get(), batch.data(), batch.size(), totals.data()),
              last);
    ASSERT_EQ(totals, expected);
  }

  Handle m_handle;
  CKEPStressAnalyzer m_class;
  std::mt19937 m_rng;
};

TEST(CApi, EveryResultMatchesTheClassBitForBit) {
  struct Case {
    int32_t windowMs;
    uint32_t seed;
  };
  const Case cases[] = {{30000, 1}, {30000, 2}, {0, 3}, {-5, 4}, {5000, 5}, {120000, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "window " << c.windowMs << ", seed " << c.seed);
    Lockstep lockstep(c.windowMs, c.seed);
    for (int i = 0; i < 3000 && !testing::Test::HasFatalFailure(); ++i) {
      lockstep.Step();
    }
  }
}

TEST(CApi, BatchWithoutRoomChangesNothing) {
  Handle a = Create(KEP_DEFAULT_WINDOW_MS);
  ASSERT_EQ(kep_analyzer_add_demo_data(a.get(), 0), 0);
  const std::vector<uint32_t> before = SeriesOf(a.get());
  const uint32_t rris[] = {800, 810};
  int32_t totals[2] = {7, 7};
  // A batch larger than any series can be: refused before a single interval is read.
  const size_t impossible = std::numeric_limits<size_t>::max() / 2;
  EXPECT_EQ(kep_analyzer_add_rris(a.get(), rris, impossible, totals), KEP_OUT_OF_MEMORY);
  EXPECT_EQ(totals[0], 7);
  EXPECT_EQ(SeriesOf(a.get()), before);
  EXPECT_EQ(kep_analyzer_add_rris(a.get(), nullptr, 2, nullptr), KEP_REJECTED);
  EXPECT_EQ(SeriesOf(a.get()), before);
}

TEST(CApi, TotalStaysExactPastTheSaturatedSum) {
  // 1550 ms intervals under a window beyond their total: no outlier pass, the sum passes 2^31.
  const size_t count = (uint64_t{1} << 31) / 1550 + 1000;
  const std::vector<uint32_t> rris(count, 1550);
  Handle a = Create(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(kep_analyzer_add_rris(a.get(), rris.data(), rris.size(), nullptr),
            std::numeric_limits<int32_t>::max());
  EXPECT_EQ(kep_analyzer_count(a.get()), count);
  EXPECT_EQ(kep_analyzer_total_ms(a.get()), uint64_t{1550} * count);
}

// Per thread a few analyzers, each fed its own series in interleaved steps and scored as it goes;
// every result must equal that of the same series run alone on one thread.
struct Trace {
  std::vector<int32_t> totals;
  std::vector<uint64_t> scores;
  std::vector<int32_t> indices;
  bool operator==(const Trace& other) const {
    return totals == other.totals && scores == other.scores && indices == other.indices;
  }
};

std::vector<Trace> RunAnalyzers(uint32_t seed, int analyzers, int beats) {
  std::vector<Handle> handles;
  std::vector<std::mt19937> rngs;
  for (int i = 0; i < analyzers; ++i) {
    handles.push_back(Create(i % 2 == 0 ? KEP_DEFAULT_WINDOW_MS : 0));
    rngs.emplace_back(seed * 100 + static_cast<uint32_t>(i));
  }
  std::vector<Trace> traces(static_cast<size_t>(analyzers));
  for (int beat = 0; beat < beats; ++beat) {
    for (size_t i = 0; i < handles.size(); ++i) {
      kep_analyzer* a = handles[i].get();
      traces[i].totals.push_back(kep_analyzer_add_rri(a, RandomInterval(rngs[i])));
      traces[i].scores.push_back(Bits(kep_analyzer_score(a, 20 + beat % 60, beat % 2)));
      traces[i].indices.push_back(kep_analyzer_index(a));
    }
  }
  return traces;
}

TEST(CApi, AnalyzersOnManyThreadsAreIndependent) {
  constexpr int kThreads = 8;
  constexpr int kAnalyzers = 4;
  constexpr int kBeats = 4000;
  std::vector<std::vector<Trace>> expected;
  for (int t = 0; t < kThreads; ++t) {
    expected.push_back(RunAnalyzers(static_cast<uint32_t>(t), kAnalyzers, kBeats));
  }
  std::vector<std::vector<Trace>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &got] {
      got[static_cast<size_t>(t)] = RunAnalyzers(static_cast<uint32_t>(t), kAnalyzers, kBeats);
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(got[static_cast<size_t>(t)] == expected[static_cast<size_t>(t)]) << "thread " << t;
  }
}

}  // namespace

namespace {

// The C function gives the kinds and the corrected series of the C++ component, with the room
// and NULL rules of the copy functions.
TEST(CApiCorrect, GivesTheComponentsKindsAndCorrectedSeries) {
  std::vector<uint32_t> values(300);
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<uint32_t>(800 + (i * 7) % 23);
  }
  values[100] = 1601;  // a missed beat
  values[200] = 550;   // a premature beat and its pause
  values[201] = 1050;
  values[250] = 0;  // no interval
  const std::vector<std::int64_t> read(values.begin(), values.end());
  const kep::artefacts::Correction expected =
      kep::artefacts::Correct(read, {CKEPStressAnalyzer::kMinRRI, CKEPStressAnalyzer::kMaxRRI});
  const std::size_t count = expected.intervalsMs.size();
  ASSERT_NE(count, values.size());

  std::vector<uint8_t> kinds(values.size(), 99);
  std::vector<uint32_t> corrected(count + 1, 7);
  std::size_t reported = 0;
  ASSERT_EQ(kep_correct_rris(values.data(), values.size(), kinds.data(), corrected.data(),
                             corrected.size(), &reported),
            0);
  EXPECT_EQ(reported, count);
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(kinds[i], static_cast<uint8_t>(expected.findings[i].kind)) << "value " << i;
  }
  EXPECT_EQ(kinds[100], KEP_ARTEFACT_MISSED);
  EXPECT_EQ(kinds[250], KEP_ARTEFACT_UNUSABLE);
  for (std::size_t k = 0; k < count; ++k) {
    EXPECT_EQ(corrected[k], static_cast<uint32_t>(expected.intervalsMs[k])) << "interval " << k;
  }
  EXPECT_EQ(corrected[count], 7u) << "nothing written past the corrected series";

  // Too little room: the first intervals and the full count; no buffer: the count alone.
  std::vector<uint32_t> few(3, 7);
  reported = 0;
  ASSERT_EQ(kep_correct_rris(values.data(), values.size(), nullptr, few.data(), 2, &reported), 0);
  EXPECT_EQ(reported, count);
  EXPECT_EQ(few, (std::vector<uint32_t>{static_cast<uint32_t>(expected.intervalsMs[0]),
                                        static_cast<uint32_t>(expected.intervalsMs[1]), 7}));
  reported = 0;
  ASSERT_EQ(kep_correct_rris(values.data(), values.size(), nullptr, nullptr, 1000, &reported), 0);
  EXPECT_EQ(reported, count);

  // Nothing read, and the NULL rules.
  reported = 5;
  EXPECT_EQ(kep_correct_rris(nullptr, 0, nullptr, nullptr, 0, &reported), 0);
  EXPECT_EQ(reported, 0u);
  EXPECT_EQ(kep_correct_rris(nullptr, 3, nullptr, nullptr, 0, &reported), KEP_REJECTED);
  EXPECT_EQ(kep_correct_rris(values.data(), values.size(), kinds.data(), nullptr, 0, nullptr),
            KEP_REJECTED);
}

#if defined(__SANITIZE_ADDRESS__)
#define KEP_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEP_TEST_ASAN 1
#endif
#endif

// Whether an allocation beyond memory reaches the code as std::bad_alloc. Under AddressSanitizer
// a failing operator new ends the process instead; on a 32-bit target a count within the size
// limits may well be allocated, and the small buffers below would then be read past their end.
#ifdef KEP_TEST_ASAN
constexpr bool kHugeAllocationsThrow = false;
#else
constexpr bool kHugeAllocationsThrow = sizeof(size_t) >= 8;
#endif

// Counts whose buffers cannot be made: each call reports KEP_OUT_OF_MEMORY (kep_correct_rris
// once let std::length_error escape and end the process), writes nothing and stores nothing. A
// count beyond a vector's size limit is refused before anything is allocated or read, so those
// cases run under the sanitizers too; the others need an allocation to fail.
TEST(CApiSizes, CountsNoBufferCanHoldAreRefused) {
  const size_t copyLimit = std::vector<std::int64_t>().max_size();
  const size_t seriesLimit = std::vector<unsigned>().max_size();
  struct Case {
    const char* name;
    size_t n;
  };
  std::vector<Case> cases = {
      {"SIZE_MAX", std::numeric_limits<size_t>::max()},
      {"half of SIZE_MAX", std::numeric_limits<size_t>::max() / 2},
      {"one past a uint32_t array", std::numeric_limits<size_t>::max() / 4 + 1},
      {"one past the copy's largest vector", copyLimit + 1}};
  if (sizeof(size_t) >= 8) {
    // Within every vector's size limit, beyond any 64-bit address space.
    cases.push_back({"2^46", static_cast<size_t>(uint64_t{1} << 46)});
  }
  const uint32_t values[] = {800, 810, 820};
  Handle a = Create(KEP_DEFAULT_WINDOW_MS);
  ASSERT_EQ(kep_analyzer_add_rris(a.get(), values, 3, nullptr), 2430);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.n > copyLimit || kHugeAllocationsThrow) {
      uint8_t kinds[3] = {99, 99, 99};
      uint32_t corrected[3] = {7, 7, 7};
      size_t count = 5;
      EXPECT_EQ(kep_correct_rris(values, c.n, kinds, corrected, 3, &count), KEP_OUT_OF_MEMORY);
      EXPECT_EQ(count, 5u);
      EXPECT_EQ(kinds[0], 99);
      EXPECT_EQ(corrected[0], 7u);
    }
    if (c.n > copyLimit || kHugeAllocationsThrow) {
      const int64_t wide[] = {800, 810, 820};
      int64_t corrected[3] = {7, 7, 7};
      size_t from[3] = {7, 7, 7};
      size_t count = 5;
      EXPECT_EQ(kep_correct_values(wide, c.n, nullptr, corrected, from, from, 3, &count),
                KEP_OUT_OF_MEMORY);
      EXPECT_EQ(count, 5u);
      EXPECT_EQ(corrected[0], 7);
      EXPECT_EQ(from[0], 7u);
    }
    if (c.n > seriesLimit || kHugeAllocationsThrow) {
      int32_t totals[3] = {7, 7, 7};
      EXPECT_EQ(kep_analyzer_add_rris(a.get(), values, c.n, totals), KEP_OUT_OF_MEMORY);
      EXPECT_EQ(totals[0], 7);
      const int64_t wide[] = {800, 810, 820};
      EXPECT_EQ(kep_analyzer_add_values(a.get(), wide, c.n, totals), KEP_OUT_OF_MEMORY);
      EXPECT_EQ(totals[0], 7);
      EXPECT_EQ(SeriesOf(a.get()), (std::vector<uint32_t>{800, 810, 820}));
    }
  }
}

}  // namespace

namespace {

// RR lists of the test data, one whole number of ms a line.
std::vector<int64_t> ReadList(const std::string& name) {
  std::ifstream file(std::string(KEP_TEST_DATA_DIR) + "/rr/" + name);
  std::vector<int64_t> values;
  for (int64_t value = 0; file >> value;) {
    values.push_back(value);
  }
  return values;
}

// A regular rhythm with one artefact of each kind the correction mends.
std::vector<int64_t> WithArtefacts() {
  std::vector<int64_t> values(400);
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = 800 + static_cast<int64_t>((i * 7) % 23);
  }
  values[100] = 1601;  // missed
  values[150] = 2410;  // two missed
  values[200] = 550;   // premature, and its pause
  values[201] = 1050;
  values[300] = 400;  // extra, with the next
  values[301] = 410;
  values[350] = -5;                // no interval
  values[351] = int64_t{1} << 40;  // beyond 32 bits
  return values;
}

// The map from each corrected interval back to the values read is the component's, the intervals
// are kep_correct_rris', and every group of overlapping runs sums to the values it came from.
TEST(CApiCorrect, MapsEachCorrectedIntervalToTheValuesRead) {
  const std::vector<int64_t> values = WithArtefacts();
  const kep::artefacts::Correction expected =
      kep::artefacts::Correct(values, {CKEPStressAnalyzer::kMinRRI, CKEPStressAnalyzer::kMaxRRI});
  const size_t capacity = kep_correct_values_bound(values.data(), values.size());
  std::vector<int64_t> corrected(capacity, -7);
  std::vector<size_t> from(capacity), count(capacity);
  std::vector<uint8_t> kinds(values.size());
  size_t n = 0;
  ASSERT_EQ(kep_correct_values(values.data(), values.size(), kinds.data(), corrected.data(),
                               from.data(), count.data(), capacity, &n),
            0);
  ASSERT_EQ(n, expected.intervalsMs.size());
  EXPECT_EQ(kinds[100], KEP_ARTEFACT_MISSED);
  EXPECT_EQ(kinds[350], KEP_ARTEFACT_UNUSABLE);
  EXPECT_EQ(kinds[351], KEP_ARTEFACT_UNUSABLE);
  for (size_t k = 0; k < n; ++k) {
    EXPECT_EQ(corrected[k], expected.intervalsMs[k]) << "interval " << k;
    EXPECT_EQ(from[k], expected.origins[k].first) << "interval " << k;
    EXPECT_EQ(count[k], expected.origins[k].count) << "interval " << k;
  }
  // Groups of overlapping runs: each sums to its values read.
  for (size_t k = 0; k < n;) {
    size_t end = k + 1;
    size_t last = from[k] + count[k];
    while (end < n && from[end] < last) {
      last = std::max(last, from[end] + count[end]);
      ++end;
    }
    int64_t intervals = 0;
    for (size_t j = k; j < end; ++j) {
      intervals += corrected[j];
    }
    int64_t read = 0;
    for (size_t i = from[k]; i < last; ++i) {
      read += values[i];
    }
    EXPECT_EQ(intervals, read) << "intervals " << k << " to " << end - 1;
    k = end;
  }
  // The 32-bit form gives the same intervals where every value fits it.
  std::vector<uint32_t> narrow(values.begin(), values.begin() + 340);
  std::vector<int64_t> wide(values.begin(), values.begin() + 340);
  std::vector<uint32_t> narrowOut(kep_correct_bound(narrow.data(), narrow.size()));
  std::vector<int64_t> wideOut(kep_correct_values_bound(wide.data(), wide.size()));
  size_t narrowCount = 0, wideCount = 0;
  ASSERT_EQ(kep_correct_rris(narrow.data(), narrow.size(), nullptr, narrowOut.data(),
                             narrowOut.size(), &narrowCount),
            0);
  ASSERT_EQ(kep_correct_values(wide.data(), wide.size(), nullptr, wideOut.data(), nullptr, nullptr,
                               wideOut.size(), &wideCount),
            0);
  ASSERT_EQ(narrowCount, wideCount);
  for (size_t k = 0; k < wideCount; ++k) {
    EXPECT_EQ(static_cast<int64_t>(narrowOut[k]), wideOut[k]) << "interval " << k;
  }
}

// The bound is room enough for every series: the recordings of the test data, the hand-made
// artefacts, and values no correction touches, where it is exact.
TEST(CApiCorrect, TheBoundIsRoomEnoughForTheCorrectedSeries) {
  struct Case {
    const char* name;
    std::vector<int64_t> values;
  };
  const Case cases[] = {
      {"artefacts of each kind", WithArtefacts()},
      {"mitdb_100", ReadList("mitdb_100.txt")},
      {"polar ectopic", ReadList("polar_s810_exercise_ectopic_40min.txt")},
      {"nsr001", ReadList("nsr2db_nsr001.txt")},
      {"all below the range", std::vector<int64_t>(50, 100)},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t count = 0;
    ASSERT_EQ(kep_correct_values(c.values.data(), c.values.size(), nullptr, nullptr, nullptr,
                                 nullptr, 0, &count),
              0);
    const size_t bound = kep_correct_values_bound(c.values.data(), c.values.size());
    EXPECT_LE(count, bound);
    if (std::all_of(c.values.begin(), c.values.end(), [](int64_t v) { return v < 350; })) {
      EXPECT_EQ(bound, c.values.size()) << "one interval a value no correction can touch";
    }
  }
  EXPECT_GT(ReadList("nsr2db_nsr001.txt").size(), 100000u) << "the test data is there";
  // A value passed on as read is one interval however long; beyond any count: SIZE_MAX rather
  // than a wrapped sum.
  const std::vector<int64_t> unusable = {-5, 0, 86'400'001, int64_t{1} << 40, 700};
  EXPECT_EQ(kep_correct_values_bound(unusable.data(), unusable.size()), 6u);
  const std::vector<int64_t> day(200'000, 86'400'000);
  EXPECT_EQ(kep_correct_values_bound(day.data(), day.size()),
            sizeof(size_t) >= 8 ? static_cast<size_t>(uint64_t{200'000} * 86'400'000 / 350)
                                : std::numeric_limits<size_t>::max());
  EXPECT_EQ(kep_correct_values_bound(nullptr, 3), 0u);
  EXPECT_EQ(kep_correct_bound(nullptr, 3), 0u);
}

// One int64_t buffer feeds the analyzer as kep_analyzer_add_rris would, every value outside 32
// bits rejected rather than wrapped, and the monitor and the correction as it is.
TEST(CApiValues, OneBufferFeedsTheAnalyzerTheMonitorAndTheCorrection) {
  const std::vector<int64_t> values = {812, -1,         790, 845, (int64_t{1} << 32) + 812,
                                       830, 4294967295, 0,   901};
  std::vector<uint32_t> narrow;
  for (const int64_t v : values) {
    narrow.push_back(v < 0 || v > 4294967295 ? 0u : static_cast<uint32_t>(v));
  }
  Handle wide = Create(KEP_DEFAULT_WINDOW_MS);
  Handle reference = Create(KEP_DEFAULT_WINDOW_MS);
  std::vector<int32_t> wideTotals(values.size()), referenceTotals(values.size());
  EXPECT_EQ(
      kep_analyzer_add_values(wide.get(), values.data(), values.size(), wideTotals.data()),
      kep_analyzer_add_rris(reference.get(), narrow.data(), narrow.size(), referenceTotals.data()));
  EXPECT_EQ(wideTotals, referenceTotals);
  EXPECT_EQ(wideTotals[1], KEP_REJECTED);
  EXPECT_EQ(wideTotals[4], KEP_REJECTED) << "2^32 + 812 is not 812";
  EXPECT_EQ(SeriesOf(wide.get()), SeriesOf(reference.get()));
  EXPECT_EQ(kep_analyzer_add_values(nullptr, values.data(), 2, wideTotals.data()), KEP_REJECTED);
  EXPECT_EQ(wideTotals[0], KEP_REJECTED);
  EXPECT_EQ(kep_analyzer_add_values(wide.get(), nullptr, 2, nullptr), KEP_REJECTED);

  // The monitor takes the same buffer; a rejected value still takes its time.
  kep_monitor* monitor =
      kep_monitor_create(KEP_MONITOR_DEFAULT_WINDOW_MS, 35, KEP_DB_KEP, 0, nullptr);
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(kep_monitor_add_many(monitor, values.data(), 4, nullptr), 812 + 790 + 845);
  kep_monitor_figures figures = KEP_MONITOR_FIGURES_INIT;
  EXPECT_EQ(figures.size, sizeof figures);
  ASSERT_EQ(kep_monitor_read(monitor, &figures), KEP_MONITOR_OK);
  EXPECT_EQ(figures.count, 3u);
  EXPECT_EQ(figures.time_ms, 812u + 790u + 845u);
  kep_monitor_destroy(monitor);
}

}  // namespace
