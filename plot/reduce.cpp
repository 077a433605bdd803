/*
 * Thins lists of plotted points, returning a subsequence of the input in its original order. The
 * column reductions keep the first, last, lowest and highest point of a run, so a line through
 * them still spans the run's full height. The cell reduction instead keeps the first point to land
 * in each square.
 */
#include "plot/reduce.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_set>

namespace kep::plot {
namespace {

// Indices past the end count as unmarked, so an empty vector marks nothing.
bool IsMarked(const std::vector<bool>& marked, std::size_t i) {
  return i < marked.size() && marked[i];
}

// Appends the kept points of the column [begin, end) in their original order.
void KeepColumn(const std::vector<Point>& points, const std::vector<bool>& marked,
                std::size_t begin, std::size_t end, std::vector<Point>& kept) {
  // Strict comparisons keep the earliest of equal extremes: y values 5, 9, 2, 9, 4 leave 5, 9, 2,
  // 4.
  std::size_t lowest = begin;
  std::size_t highest = begin;
  for (std::size_t i = begin; i < end; ++i) {
    if (points[i].y < points[lowest].y) {
      lowest = i;
    }
    if (points[i].y > points[highest].y) {
      highest = i;
    }
  }
  for (std::size_t i = begin; i < end; ++i) {
    const bool extreme = i == begin || i == end - 1 || i == lowest || i == highest;
    if (extreme || IsMarked(marked, i)) {
      kept.push_back(points[i]);
    }
  }
}

// How many cells either side of the origin the keys tell apart; cells farther out share the
// outermost keys.
constexpr double kReach = 1 << 30;

// The cell a point falls in as one key.
std::uint64_t CellKey(const Point& p, double cellPx) {
  const auto whole = [cellPx](double v) {
    v /= cellPx;
    // Clamping must precede the cast, since converting an out-of-range double is undefined; the
    // shifted result, 0 to 2^31, fits 32 bits.
    const double clamped = std::isnan(v) ? 0.0 : std::clamp(std::floor(v), -kReach, kReach);
    return static_cast<std::uint32_t>(clamped + kReach);
  };
  return static_cast<std::uint64_t>(whole(p.x)) << 32 | whole(p.y);
}

}  // namespace

std::vector<Point> ReduceToOneColumn(const std::vector<Point>& points) {
  std::vector<Point> kept;
  if (!points.empty()) {
    KeepColumn(points, {}, 0, points.size(), kept);
  }
  return kept;
}

std::vector<Point> OnePerCell(const std::vector<Point>& points, double cellPx) {
  std::vector<Point> kept;
  std::unordered_set<std::uint64_t> taken;
  for (const Point& p : points) {
    if (taken.insert(CellKey(p, cellPx)).second) {
      kept.push_back(p);
    }
  }
  return kept;
}

std::vector<Point> ReduceToPixelColumns(const std::vector<Point>& points,
                                        const std::vector<bool>& marked) {
  std::vector<Point> kept;
  std::size_t begin = 0;
  while (begin < points.size()) {
    const double column = std::floor(points[begin].x);
    std::size_t end = begin + 1;
    // Only consecutive points share a column, so x should not decrease; a NaN x forms its own run.
    while (end < points.size() && std::floor(points[end].x) == column) {
      ++end;
    }
    KeepColumn(points, marked, begin, end, kept);
    begin = end;
  }
  return kept;
}

}  // namespace kep::plot
