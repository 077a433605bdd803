// The score allocates nothing: with every heap allocation failing, CalcStressScore (a noexcept
// call that once read the norms from a database made with new) gives the score it gives with
// memory to spare, and the C API's score with it. This program replaces operator new, so it is
// a test executable of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "engine/stress_analyzer.h"
#include "engine/stress_score.h"
#include "kep/kep_stress.h"

namespace {
std::atomic<bool> g_allocationsFail{false};
}  // namespace

// GCC takes the replacement pair below for a mismatched one where it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (g_allocationsFail.load()) {
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace {

// AddressSanitizer brings its own operator new, which the library's allocations then use.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnOperatorNew = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnOperatorNew = false;
#else
constexpr bool kOwnOperatorNew = true;
#endif
#else
constexpr bool kOwnOperatorNew = true;
#endif

// Heap allocations fail while one of these lives.
class AllocationsFail {
 public:
  AllocationsFail() { g_allocationsFail = true; }
  ~AllocationsFail() { g_allocationsFail = false; }
  AllocationsFail(const AllocationsFail&) = delete;
  AllocationsFail& operator=(const AllocationsFail&) = delete;
};

constexpr unsigned kSeries[] = {812, 845, 790, 901, 760, 835, 880, 798, 815, 842};

TEST(ScoreWithoutMemory, EngineScoreIsTheSameWhenAllocationsFail) {
  if (!kOwnOperatorNew) {
    GTEST_SKIP() << "AddressSanitizer's operator new is in use";
  }
  struct Case {
    int age;
    int db;
  };
  for (const Case c : {Case{25, 0}, Case{25, 1}, Case{70, 0}, Case{85, 1}, Case{-4, 7}}) {
    auto analyzer = std::make_unique<CKEPStressAnalyzer>();
    for (const unsigned rri : kSeries) {
      ASSERT_GE(analyzer->AddRRI(rri), 0);
    }
    const double plenty = analyzer->CalcStressScore(c.age, c.db);
    double starved = 0;
    {
      const AllocationsFail fail;
      starved = analyzer->CalcStressScore(c.age, c.db);
    }
    EXPECT_EQ(starved, plenty) << "age " << c.age << ", database " << c.db;
    EXPECT_EQ(analyzer->m_dbType, kep::engine::SelectsHeartMath(c.db) ? 1 : 0);
  }
}

TEST(ScoreWithoutMemory, CApiScoreIsTheSameWhenAllocationsFail) {
  if (!kOwnOperatorNew) {
    GTEST_SKIP() << "AddressSanitizer's operator new is in use";
  }
  kep_analyzer* analyzer = kep_analyzer_create(KEP_DEFAULT_WINDOW_MS);
  ASSERT_NE(analyzer, nullptr);
  for (const unsigned rri : kSeries) {
    ASSERT_GE(kep_analyzer_add_rri(analyzer, rri), 0);
  }
  const double plenty = kep_analyzer_score(analyzer, 40, 0);
  double starved = 0;
  {
    const AllocationsFail fail;
    starved = kep_analyzer_score(analyzer, 40, 0);
  }
  EXPECT_EQ(starved, plenty);
  kep_analyzer_destroy(analyzer);
}

TEST(ScoreWithoutMemory, NewDatabaseIsNullWhenNoMemoryCanBeHad) {
  if (!kOwnOperatorNew) {
    GTEST_SKIP() << "AddressSanitizer's operator new is in use";
  }
  const AllocationsFail fail;
  EXPECT_EQ(kep::engine::NewStressDB(0), nullptr);
  EXPECT_EQ(kep::engine::NewStressDB(1), nullptr);
}

}  // namespace
