#pragma once

#include <vector>

namespace kep::plot {

struct Point {
  double x = 0.0;
  double y = 0.0;
};

// Reduces a line of points in pixel coordinates, ordered by x, to what a screen can show: per
// pixel column the first, lowest, highest and last point, in their original order, so the drawn
// line has the same extremes and joins its neighbours as the full one would. A point whose
// `marked` flag is set is always kept (`marked` may be empty: nothing marked).
[[nodiscard]] std::vector<Point> ReduceToPixelColumns(const std::vector<Point>& points,
                                                      const std::vector<bool>& marked = {});

}  // namespace kep::plot
