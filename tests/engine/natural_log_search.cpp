// Searches for doubles whose logarithm lies nearest a rounding midpoint: the hard cases that the
// tests of the engine's logarithm replay (tests/data/log/hard_cases.txt). Draws COUNT arguments
// from a fixed generator, keeps those the double-double path cannot round (the only ones that can
// lie that near), measures each with MPFR and prints the TOP nearest, hardest first.
//
//   natural_log_search SEED COUNT TOP

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "engine/natural_log.h"
#include "tests/engine/log_arguments.h"
#include "tests/engine/mpfr_log.h"

namespace {

// Three kinds of argument in turn: any positive finite double, one in [1/2, 2), one in the
// score's range [0.8, 1000].
double Draw(std::mt19937_64& generator, std::uint64_t index) {
  const std::uint64_t bits = generator();
  switch (index % 3) {
    case 0:
      return kep::engine::testing::AnyPositiveFinite(bits);
    case 1:
      return kep::engine::testing::InHalfToTwo(bits);
    default:
      return 0.8 + 999.2 * (static_cast<double>(bits >> 11) * 0x1p-53);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: natural_log_search SEED COUNT TOP\n");
    return 2;
  }
  std::mt19937_64 generator(std::strtoull(argv[1], nullptr, 10));
  const std::uint64_t count = std::strtoull(argv[2], nullptr, 10);
  const std::size_t top = std::strtoull(argv[3], nullptr, 10);
  std::vector<std::pair<double, double>> found;  // closeness, x
  std::uint64_t slow = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const double x = Draw(generator, i);
    if (x <= 0 || x == 1.0 || kep::engine::NaturalLogPath(x, kep::engine::LogPath::kDoubleDouble)) {
      continue;
    }
    ++slow;
    found.emplace_back(kep::engine::testing::MidpointCloseness(x), x);
    if (found.size() > 4 * top) {
      std::sort(found.rbegin(), found.rend());
      found.resize(top);
    }
  }
  std::sort(found.rbegin(), found.rend());
  found.resize(std::min(found.size(), top));
  std::printf("# seed %s, %" PRIu64 " arguments, %" PRIu64 " past the double-double path\n",
              argv[1], count, slow);
  for (const auto& [closeness, x] : found) {
    std::printf("%a %.1f\n", x, closeness);
  }
  return 0;
}
