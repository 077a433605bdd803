// Runs the C++ engine over intervals read from standard input, for the Python tests to compare
// the package with.
//
//   engine_replay WINDOW_MS            one line per interval: AddRRI's result, then RMSSD, the
//                                      score for age 35 against the KEP norms (hex doubles) and
//                                      the index; then one line per age and norms, "age db score",
//                                      and the line "series" with the stored intervals
//   engine_replay WINDOW_MS --time N   the best of N timed runs of AddRRI over all intervals
//                                      from a fresh Initialize, in seconds
//
// The intervals are whitespace-separated unsigned 32-bit numbers.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "engine/stress_analyzer.h"

namespace {

constexpr int kAges[] = {15, 35, 52, 72};

void Replay(const std::vector<unsigned>& rris, int windowMs) {
  CKEPStressAnalyzer analyzer(windowMs);
  for (const unsigned rri : rris) {
    const int total = analyzer.AddRRI(rri);
    const double rmssd = analyzer.CalcRMSSD();
    const double score = analyzer.CalcStressScore(35, 0);
    std::printf("%d %a %a %d\n", total, rmssd, score, analyzer.GetStressIndex());
  }
  for (const int age : kAges) {
    for (int db = 0; db <= 1; ++db) {
      std::printf("%d %d %a\n", age, db, analyzer.CalcStressScore(age, db));
    }
  }
  std::printf("series");
  for (const unsigned rri : analyzer.m_rris) {
    std::printf(" %u", rri);
  }
  std::printf("\n");
}

// Same work as Analyzer.add_rris over the same intervals, results kept so none is optimised away.
void Time(const std::vector<unsigned>& rris, int windowMs, int repeats) {
  CKEPStressAnalyzer analyzer;
  std::vector<int> results(rris.size());
  double best = 1e300;
  for (int run = 0; run < repeats; ++run) {
    const auto start = std::chrono::steady_clock::now();
    analyzer.Initialize(windowMs);
    for (std::size_t i = 0; i < rris.size(); ++i) {
      results[i] = analyzer.AddRRI(rris[i]);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  long long check = 0;
  for (const int result : results) {
    check += result;
  }
  std::printf("%.9f %lld\n", best, check);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--time") == 0)) {
    std::fprintf(stderr, "usage: engine_replay WINDOW_MS [--time REPEATS] < intervals\n");
    return 2;
  }
  const int windowMs = std::atoi(argv[1]);
  std::vector<unsigned> rris;
  unsigned rri = 0;
  while (std::cin >> rri) {
    rris.push_back(rri);
  }
  if (argc == 4) {
    Time(rris, windowMs, std::atoi(argv[3]));
  } else {
    Replay(rris, windowMs);
  }
  return 0;
}
