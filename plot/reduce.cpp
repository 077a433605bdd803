#include "plot/reduce.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kep::plot {
namespace {

bool IsMarked(const std::vector<bool>& marked, std::size_t i) {
  return i < marked.size() && marked[i];
}

// Appends the kept points of the column [begin, end) in their original order.
void KeepColumn(const std::vector<Point>& points, const std::vector<bool>& marked,
                std::size_t begin, std::size_t end, std::vector<Point>& kept) {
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

}  // namespace

std::vector<Point> ReduceToPixelColumns(const std::vector<Point>& points,
                                        const std::vector<bool>& marked) {
  std::vector<Point> kept;
  std::size_t begin = 0;
  while (begin < points.size()) {
    const double column = std::floor(points[begin].x);
    std::size_t end = begin + 1;
    while (end < points.size() && std::floor(points[end].x) == column) {
      ++end;
    }
    KeepColumn(points, marked, begin, end, kept);
    begin = end;
  }
  return kept;
}

}  // namespace kep::plot
