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

// The first, lowest, highest and last of the points, in their original order: a line through
// points too close together to tell apart, as one pixel column shows it.
[[nodiscard]] std::vector<Point> ReduceToOneColumn(const std::vector<Point>& points);

// Keeps, of the points that fall in the same square cell of `cellPx` pixels a side, the first, in
// their original order. Markers thinned so cost what the page can show, however many values they
// stand for; with a cell whose diagonal is shorter than a marker's inner radius, every point left
// out still lies inside the marker drawn for its cell.
[[nodiscard]] std::vector<Point> OnePerCell(const std::vector<Point>& points, double cellPx);

}  // namespace kep::plot
