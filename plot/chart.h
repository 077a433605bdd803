#pragma once

#include <string>
#include <vector>

#include "plot/reduce.h"
#include "plot/scale.h"
#include "plot/svg_document.h"

namespace kep::plot {

struct Rect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;

  [[nodiscard]] double Right() const { return x + width; }
  [[nodiscard]] double Bottom() const { return y + height; }
};

struct Style {
  std::string stroke = "none";
  std::string fill = "none";
  double strokeWidth = 1.0;
  double opacity = 1.0;
  std::string dash;  // stroke-dasharray, empty for a solid line
};

// A rectangle of the figure with a data scale on each axis.
class PlotArea {
 public:
  PlotArea(Rect frame, double xLow, double xHigh, double yLow, double yHigh);

  [[nodiscard]] const Rect& Frame() const { return m_frame; }
  [[nodiscard]] const LinearScale& X() const { return m_x; }
  [[nodiscard]] const LinearScale& Y() const { return m_y; }
  [[nodiscard]] Point ToPixel(double x, double y) const { return {m_x(x), m_y(y)}; }

 private:
  Rect m_frame;
  LinearScale m_x;
  LinearScale m_y;
};

struct Axis {
  std::vector<Tick> ticks;
  std::string title;  // with the unit, e.g. "RR interval (ms)"
};

// Light grid lines at the ticks, the frame, tick labels and the axis titles.
void DrawAxes(SvgDocument& doc, const PlotArea& area, const Axis& x, const Axis& y);

// Path data through the points in pixel coordinates ("M x y L x y ...").
[[nodiscard]] std::string LinePath(const std::vector<Point>& pixels);
void DrawLine(SvgDocument& doc, const std::vector<Point>& pixels, const Style& style,
              const std::string& cssClass = "");
// Several lines as one path element, a subpath each; a line of fewer than 2 points draws nothing.
void DrawLines(SvgDocument& doc, const std::vector<std::vector<Point>>& lines, const Style& style,
               const std::string& cssClass = "");

enum class MarkerShape { kCircle, kSquare, kTriangleUp, kTriangleDown, kDiamond, kCross };

// Every marker of one kind as one path, so thousands of them stay small and render fast. A
// cross is drawn by its stroke, the other shapes by their fill.
[[nodiscard]] std::string MarkerPath(const std::vector<Point>& pixels, MarkerShape shape,
                                     double radius);
void DrawMarkers(SvgDocument& doc, const std::vector<Point>& pixels, MarkerShape shape,
                 double radius, const Style& style, const std::string& cssClass = "");

void DrawRect(SvgDocument& doc, const Rect& rect, const Style& style);

struct LegendEntry {
  enum class Kind { kLine, kMarker, kSwatch };
  Kind kind = Kind::kLine;
  std::string label;
  Style style;
  MarkerShape shape = MarkerShape::kCircle;
};

// The entries from (x, y), the text's baseline, in as many rows as keep every entry left of
// `right` (the rows before the last one above y); returns the x after the last entry.
double DrawLegend(SvgDocument& doc, double x, double y, const std::vector<LegendEntry>& entries,
                  double right);

// Rough width of text in the figure's sans-serif font, for laying out legends and labels.
[[nodiscard]] double TextWidth(const std::string& text, double fontSize);

// Attributes for a <text> element at (x, y) with a CSS class and an anchor (start, middle, end).
[[nodiscard]] Attributes TextAt(double x, double y, const std::string& cssClass,
                                const std::string& anchor = "start");

}  // namespace kep::plot
