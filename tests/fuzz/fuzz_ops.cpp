/*
 * Turns a byte string into a sequence of analyzer calls and runs each on the engine and on a
 * reference implementation, aborting at the first difference. RunOperations reads the constructor
 * choice, then a Session takes one byte per operation and the arguments from the bytes that
 * follow. All parts draw from one Reader, so the order of reads decides what an input means. After
 * every operation the full states are compared and the engine is checked against rules that need
 * no reference. A budget on intervals bounds the work per input.
 */
#include "tests/fuzz/fuzz_ops.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "engine/stress_analyzer.h"
#include "tests/reference/bit_pattern.h"
#include "tests/reference/kept_state.h"
#include "tests/reference/norm_tables.h"
#include "tests/reference/reference_analyzer.h"

namespace kep_fuzz {
namespace {

// Bounds that keep the quadratic reference fast enough for a useful exec rate.
constexpr unsigned kMaxRun = 1000;        // intervals of one AddRun operation
constexpr unsigned kMaxIntervals = 1500;  // AddRRI calls per input, runs and demo set included
// Charged to the budget before the demonstration set is added, so it has to equal the number of
// intervals in that set.
constexpr unsigned kDemoSetLength = 35;

// Little-endian reader; reads past the end give zero bytes.
class Reader {
 public:
  // Keeps the pointer without copying, so the caller's bytes must outlive the reader.
  Reader(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool Empty() const { return m_pos >= m_size; }
  // Does not advance past the end, so an operation cut off in the middle of its arguments still
  // completes with zeros and Empty stays true.
  uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  uint32_t U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }
  uint64_t U64() { return U32() | (static_cast<uint64_t>(U32()) << 32); }

 private:
  const uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

// An int argument: mostly a value from the list of interesting ones, else small or arbitrary.
template <std::size_t N>
int PickInt(Reader& in, const int (&specials)[N]) {
  // Of 256 modes, 160 pick from the list, 48 give a 16-bit signed value and 48 any int. With the
  // six selectors, mode 7 picks entry 1. A list longer than 160 entries would have some that are
  // never reached.
  const uint8_t mode = in.Byte();
  if (mode < 160) {
    return specials[mode % N];
  }
  if (mode < 208) {
    return static_cast<int16_t>(in.U16());
  }
  return static_cast<int>(in.U32());
}

constexpr int kWindows[] = {INT_MIN, INT_MIN + 1, -30000, -1,    0,     1,           349,    350,
                            800,     1550,        2400,   30000, 60000, INT_MAX - 1, INT_MAX};
constexpr int kAges[] = {INT_MIN, -1, 0,  9,  10, 19, 20, 29, 30, 39, 40, 49,     50,     59,
                         60,      69, 70, 79, 80, 89, 90, 99, 35, 47, 66, 100000, INT_MAX};
constexpr int kSelectors[] = {0, 1, 2, -1, INT_MIN, INT_MAX};
constexpr int kDemoSets[] = {0, 1, -1, 2, INT_MIN, INT_MAX};

// A plausible interval, a bound, or anything an unsigned 32-bit argument can hold.
unsigned PickRRI(Reader& in) {
  static constexpr unsigned kSpecials[] = {
      0,    1,    349,   350,         351,         800,         1549,
      1550, 1551, 65535, 0x7fffffffu, 0x80000000u, 0xffffffffu, static_cast<unsigned>(-350)};
  const uint8_t mode = in.Byte();
  // Half of the modes land here, so that many intervals are accepted and the series grows long
  // enough for passes to matter.
  if (mode < 128) {
    return 330 + in.U16() % 1241;  // 330..1570: the accepted range and just beyond
  }
  if (mode < 192) {
    return kSpecials[(mode - 128) % (sizeof kSpecials / sizeof kSpecials[0])];
  }
  return in.U32();
}

double PickDouble(Reader& in) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Besides the edges themselves, the list holds their nearest representable neighbours, which
  // tell an inclusive comparison from a strict one.
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             kInf,
                             -kInf,
                             9999.0,
                             -9999.0,
                             std::nextafter(9999.0, 0.0),
                             std::nextafter(-9999.0, 0.0),
                             -3.0,
                             -2.0,
                             std::nextafter(-2.0, -kInf),
                             -1.5,
                             -1.0,
                             std::nextafter(-1.0, -kInf),
                             0.0,
                             -0.0,
                             std::nextafter(1.0, 0.0),
                             1.0,
                             2.0,
                             std::nextafter(2.0, 0.0),
                             3.0,
                             DBL_MIN,
                             std::numeric_limits<double>::denorm_min(),
                             DBL_MAX,
                             -DBL_MAX};
  const uint8_t mode = in.Byte();
  if (mode < 160) {
    return specials[mode % (sizeof specials / sizeof specials[0])];
  }
  const uint64_t bits = in.U64();
  double value;
  // Copies the bits unchanged, so that any double can arise, NaNs and denormals included. A cast
  // would convert the number instead.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Deterministic interval series for AddRun.
class RunShape {
 public:
  // Members are initialised in the order of their declaration, and each initialiser consumes
  // input. Reordering the fields would therefore change what the same bytes mean.
  explicit RunShape(Reader& in)
      : m_kind(in.Byte() % 4),
        m_base(300 + in.U16() % 1301),
        m_spread(in.Byte()),
        m_state(in.U32() | 1u) {}

  unsigned Next(unsigned i) {
    switch (m_kind) {
      case 0:
        return m_base;  // equal intervals
      case 1:
        return i % 2 == 0 ? m_base : m_base + m_spread;  // alternating
      case 2:
        // Integer division makes slow ramps climb in steps: with a spread of 10 the first rise
        // comes at i = 7, since 70 / 64 is 1.
        return m_base + i * m_spread / 64;  // ramp, leaves the range when long
      default: {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform
        // and a failure can be repeated from its input.
        m_state = m_state * 1103515245u + 12345u;  // jitter with rare far jumps
        const unsigned r = m_state >> 16;
        if (r % 97 == 0) {
          return 350 + r % 1201;
        }
        // Centres the jitter on the base: with base 800, spread 50 and r = 60 this is 800 + 9 - 25
        // = 784. The + 1 keeps the divisor from being 0 when the spread is 0.
        return m_base + r % (m_spread + 1) - m_spread / 2;
      }
    }
  }

 private:
  unsigned m_kind;
  unsigned m_base;
  unsigned m_spread;
  uint32_t m_state;
};

using kep_test::Bits;

// Operation bytes are reduced modulo kOpCount, so adding or moving an entry changes what existing
// inputs do. The order must match kOpNames.
enum Op {
  kInitialize,
  kAddRRI,
  kAddRun,
  kGetSumOfRRIs,
  kCalcMeanAndStd,
  kRemoveOutlier,
  kCalcRMSSD,
  kCalcStressScore,
  kGetStressScoreIndex,
  kGetStressIndex,
  kAddDummyData,
  kGetStressDB,
  kIsValideRRI,
  kOpCount
};

constexpr const char* kOpNames[kOpCount] = {
    "Initialize",    "AddRRI",      "AddRun",          "GetSumOfRRIs",        "CalcMeanAndStd",
    "RemoveOutlier", "CalcRMSSD",   "CalcStressScore", "GetStressScoreIndex", "GetStressIndex",
    "AddDummyData",  "GetStressDB", "IsValideRRI"};

// The banding worked out independently of the engine. Age 35 gives 35 / 10 - 1 = 2, and 72 gives
// 6, which a table of six bands caps to 5. Ages below 20, negative ones included, return before
// the division.
int ExpectedBand(int age, int bandCount) {
  if (age < 20) {
    return 0;
  }
  const int band = age / 10 - 1;
  return band < bandCount - 1 ? band : bandCount - 1;
}

class Session {
 public:
  // Holds the reader by reference and goes on where the caller stopped reading. Engine and
  // reference are built through the same kind of constructor, so the default window is compared
  // too.
  Session(Reader& in, bool windowConstructor, int window)
      : m_in(in),
        m_engine(windowConstructor ? CKEPStressAnalyzer(window) : CKEPStressAnalyzer()),
        m_reference(windowConstructor ? kep_test::ReferenceAnalyzer(window)
                                      : kep_test::ReferenceAnalyzer()) {}

  void Run() {
    // Covers the state the constructors leave, before any operation has run.
    CheckState();
    // Each round consumes at least the operation byte, so the loop ends with the input.
    while (!m_in.Empty()) {
      const uint8_t code = m_in.Byte();
      m_op = static_cast<Op>(code % kOpCount);
      Step();
      CheckState();
      ++m_step;
    }
  }

 private:
  [[noreturn]] void Fail(const char* what) const {
    std::fprintf(stderr,
                 "fuzz: check failed: %s, after operation %u (%s) with %zu intervals stored\n",
                 what, m_step, kOpNames[m_op], m_reference.m_rris.size());
    // Ends the process so that the fuzzer records the input as a crash; callers rely on not
    // getting control back.
    std::abort();
  }

  void Expect(bool ok, const char* what) const {
    if (!ok) {
      Fail(what);
    }
  }

  void ExpectSameBits(double engine, double reference, const char* what) const {
    // Stricter than == in telling 0.0 from -0.0, and looser in that two NaNs with the same bits
    // agree.
    if (Bits(engine) != Bits(reference)) {
      std::fprintf(stderr, "fuzz: %s is %a, reference %a\n", what, engine, reference);
      Fail(what);
    }
  }

  void Step() {
    switch (m_op) {
      case kInitialize: {
        // Arguments are read once into a local and passed to both sides. A second read would take
        // other bytes and drive the two apart.
        const int window = PickInt(m_in, kWindows);
        m_engine.Initialize(window);
        m_reference.Initialize(window);
        break;
      }
      case kAddRRI:
        AddOne(PickRRI(m_in));
        break;
      case kAddRun: {
        const unsigned count = 1 + m_in.U16() % kMaxRun;
        RunShape shape(m_in);
        // The run stops early once the budget is spent, so that a long count does not loop on
        // without effect.
        for (unsigned i = 0; i < count && m_budget > 0; ++i) {
          AddOne(shape.Next(i));
          CheckQuickly();  // the full comparison follows the run
        }
        break;
      }
      case kGetSumOfRRIs:
        Expect(m_engine.GetSumOfRRIs() == m_reference.GetSumOfRRIs(), "GetSumOfRRIs");
        break;
      case kCalcMeanAndStd:
        Expect(m_engine.CalcMeanAndStd() == m_reference.CalcMeanAndStd(), "CalcMeanAndStd");
        break;
      case kRemoveOutlier:
        Expect(m_engine.RemoveOutlier() == m_reference.RemoveOutlier(), "RemoveOutlier");
        break;
      case kCalcRMSSD:
        ExpectSameBits(m_engine.CalcRMSSD(), m_reference.CalcRMSSD(), "CalcRMSSD");
        break;
      case kCalcStressScore: {
        const int age = PickInt(m_in, kAges);
        const int selector = PickInt(m_in, kSelectors);
        ExpectSameBits(m_engine.CalcStressScore(age, selector),
                       m_reference.CalcStressScore(age, selector), "CalcStressScore");
        break;
      }
      case kGetStressScoreIndex: {
        const double score = PickDouble(m_in);
        const int index = m_engine.GetStressScoreIndex(score);
        Expect(index == m_reference.GetStressScoreIndex(score), "GetStressScoreIndex");
        Expect(index == -3 || (index >= 0 && index <= 5), "GetStressScoreIndex range");
        break;
      }
      case kGetStressIndex:
        Expect(m_engine.GetStressIndex() == m_reference.GetStressIndex(), "GetStressIndex");
        break;
      case kAddDummyData:
        AddDummyData(PickInt(m_in, kDemoSets));
        break;
      case kGetStressDB:
        CheckStressDB(PickInt(m_in, kSelectors), PickInt(m_in, kAges));
        break;
      case kIsValideRRI: {
        const unsigned rri = PickRRI(m_in);
        Expect(m_engine.IsValideRRI(rri) == kep_test::ReferenceAnalyzer::IsValideRRI(rri),
               "IsValideRRI");
        break;
      }
      // Not reached, because Run reduces the code modulo kOpCount; it completes the switch over
      // the enumeration.
      case kOpCount:
        break;
    }
  }

  void AddOne(unsigned rri) {
    // The argument bytes are already consumed at this point, so the operations after a spent
    // budget are still decoded in the same way.
    if (m_budget == 0) {
      return;
    }
    --m_budget;
    // Both sides take the interval in one expression, which keeps them in step, and the returned
    // totals are compared as well.
    Expect(m_engine.AddRRI(rri) == m_reference.AddRRI(rri), "AddRRI");
  }

  void AddDummyData(int set) {
    // The set is added whole or not at all, which also keeps the unsigned budget from wrapping
    // below 0.
    if (m_budget < kDemoSetLength) {
      return;
    }
    m_budget -= kDemoSetLength;
    Expect(m_engine.AddDummyData(set) == 0, "AddDummyData");
    (void)m_reference.AddDummyData(set);
  }

  void CheckStressDB(int selector, int age) {
    CStressDB* db = m_engine.GetStressDB(selector);
    const bool heartMath = selector == 1;
    // Has to come before the first use of db. Expect does not return on failure, so the lines
    // below can dereference it.
    Expect(db != nullptr, "GetStressDB");
    Expect(db->m_type == (heartMath ? 1 : 0), "database type id");
    Expect(std::strcmp(db->m_name, heartMath ? "HEARTMATH DB" : "KEP DB") == 0, "database name");
    const int band = db->GetAgeIndex(age);
    // Checked before band is used as an index, so a wrong band aborts here instead of reading
    // outside the norm tables.
    Expect(band == ExpectedBand(age, heartMath ? 8 : 6), "GetAgeIndex");
    const kep_test::NormRow& norms =
        heartMath ? kep_test::kHeartMathNorms[band] : kep_test::kKepNorms[band];
    ExpectSameBits(db->GetAgeMu(age), norms.mu, "GetAgeMu");
    ExpectSameBits(db->GetAgeStd(age), norms.sd, "GetAgeStd");
    // GetStressDB hands over ownership. A failed check above aborts the process, so it needs no
    // cleanup.
    delete db;
  }

  // The fields that can change with every interval, in constant time.
  void CheckQuickly() {
    // Comparing the whole series after each interval would make a run quadratic. The size shows a
    // removal made by one side alone, and the contents are compared once the run is over.
    Expect(m_engine.m_rris.size() == m_reference.m_rris.size(), "number of intervals");
    Expect(m_engine.m_scoreValid == m_reference.m_scoreValid, "m_scoreValid");
    ExpectSameBits(m_engine.m_mean, m_reference.m_mean, "m_mean");
    ExpectSameBits(m_engine.m_std, m_reference.m_std, "m_std");
  }

  void CheckState() {
    const CKEPStressAnalyzer& e = m_engine;
    const kep_test::ReferenceAnalyzer& r = m_reference;
    Expect(e.m_rris == r.m_rris, "m_rris");
    Expect(e.m_dbType == r.m_dbType, "m_dbType");
    Expect(e.m_windowMs == r.m_windowMs, "m_windowMs");
    Expect(e.m_scoreValid == r.m_scoreValid, "m_scoreValid");
    ExpectSameBits(e.m_mean, r.m_mean, "m_mean");
    ExpectSameBits(e.m_std, r.m_std, "m_std");
    ExpectSameBits(e.m_stressScore, r.m_stressScore, "m_stressScore");
    ExpectSameBits(e.m_rawScore, r.m_rawScore, "m_rawScore");
    CheckInvariants();
  }

  // What holds whatever the reference says: plausible intervals only, a total equal to the sum
  // of the series, kept totals, counts and extremes that describe the series, a score in [-3, 3]
  // or the no-score value, an index among the documented ones.
  void CheckInvariants() {
    const std::string kept = CKEPStressAnalyzerKeptState::Mismatch(m_engine);
    if (!kept.empty()) {
      std::fprintf(stderr, "fuzz: %s\n", kept.c_str());
      Fail("kept totals, counts and extremes");
    }
    uint64_t sum = 0;
    for (unsigned rri : m_engine.m_rris) {
      Expect(rri >= 350 && rri <= 1550, "stored interval range");
      sum += rri;
    }
    // The engine's total saturates at INT_MAX instead of wrapping. With at most 1500 intervals of
    // 1550 ms per input the sum stays within 2,325,000, so the cap is not reached here.
    const uint64_t intMax = static_cast<uint64_t>(INT_MAX);
    const int expectedTotal = static_cast<int>(sum > intMax ? intMax : sum);
    Expect(m_engine.GetSumOfRRIs() == expectedTotal, "total of the series");
    const double score = m_engine.m_stressScore;
    Expect(score == 9999.0 || (score >= -3.0 && score <= 3.0), "score range");
    // Queried after every operation, so a score left valid by mistake shows up even if the input
    // never asks for the index.
    const int index = m_engine.GetStressIndex();
    Expect(index == -3 || (index >= 0 && index <= 5), "stress index range");
    Expect(index == m_reference.GetStressIndex(), "GetStressIndex");
  }

  Reader& m_in;
  CKEPStressAnalyzer m_engine;
  kep_test::ReferenceAnalyzer m_reference;
  // Counts down over the whole input. Initialize does not refill it, since it bounds running time
  // and not the length of the series.
  unsigned m_budget = kMaxIntervals;
  unsigned m_step = 0;
  Op m_op = kOpCount;
};

}  // namespace

// The lowest bit of the first byte picks the constructor, and window bytes are read only when it
// is set. The bytes 1, 5, 1 build both analyzers with kWindows[5], a window of 1 ms, and then
// start an AddRRI. Empty input reads as 0 and checks just the default-constructed state.
void RunOperations(const uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const bool windowConstructor = (in.Byte() & 1) != 0;
  const int window = windowConstructor ? PickInt(in, kWindows) : 0;
  Session session(in, windowConstructor, window);
  session.Run();
}

}  // namespace kep_fuzz
