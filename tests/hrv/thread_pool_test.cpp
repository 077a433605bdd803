// The library's thread pool: every unit runs once, on no more threads than asked, before
// RunUnits returns, also for many callers at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "hrv/measures_internal.h"

namespace kep::hrv::internal {
namespace {

// Counts the runs of each unit and the threads they ran on; every third unit takes a while, so
// that helpers are still at work when the caller runs out of units.
struct Tally {
  explicit Tally(std::size_t units) : runs(units) {}
  std::vector<std::atomic<int>> runs;
  std::mutex mutex;
  std::set<std::thread::id> threads;

  static void Run(void* context, std::size_t unit) {
    Tally& tally = *static_cast<Tally*>(context);
    if (unit % 3 == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    tally.runs[unit].fetch_add(1);
    std::lock_guard<std::mutex> lock(tally.mutex);
    tally.threads.insert(std::this_thread::get_id());
  }
};

void ExpectEachUnitRanOnce(const Tally& tally) {
  for (std::size_t unit = 0; unit < tally.runs.size(); ++unit) {
    ASSERT_EQ(tally.runs[unit].load(), 1) << "unit " << unit;
  }
}

TEST(HrvThreadPool, RunsEveryUnitOnceOnAtMostTheThreadsAsked) {
  const struct {
    std::size_t units;
    unsigned threads;
  } cases[] = {{0, 0}, {1, 0}, {1, 4}, {5, 1}, {5, 2}, {8, 3}, {8, 0}, {3, 100}, {64, 0}, {40, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.units << " units, " << c.threads << " threads");
    Tally tally(c.units);
    RunUnits(c.units, c.threads, &Tally::Run, &tally);
    ExpectEachUnitRanOnce(tally);
    if (c.threads != 0) {
      EXPECT_LE(tally.threads.size(), c.threads);
    }
    EXPECT_LE(tally.threads.size(), std::max<std::size_t>(c.units, 1));
  }
}

TEST(HrvThreadPool, OneThreadIsTheCallersOwn) {
  Tally tally(12);
  RunUnits(12, 1, &Tally::Run, &tally);
  ExpectEachUnitRanOnce(tally);
  EXPECT_EQ(tally.threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(HrvThreadPool, ManyCallersAtOnceEachGetTheirUnitsRun) {
  constexpr std::size_t kCallers = 12;
  constexpr std::size_t kUnits = 30;
  constexpr int kRounds = 20;
  std::vector<std::thread> callers;
  std::vector<int> faults(kCallers, 0);
  for (std::size_t caller = 0; caller < kCallers; ++caller) {
    callers.emplace_back([&faults, caller] {
      for (int round = 0; round < kRounds; ++round) {
        Tally tally(kUnits);
        RunUnits(kUnits, caller % 4, &Tally::Run, &tally);
        for (const std::atomic<int>& runs : tally.runs) {
          faults[caller] += runs.load() != 1;
        }
      }
    });
  }
  for (std::thread& caller : callers) {
    caller.join();
  }
  for (std::size_t caller = 0; caller < kCallers; ++caller) {
    EXPECT_EQ(faults[caller], 0) << "caller " << caller;
  }
}

}  // namespace
}  // namespace kep::hrv::internal
