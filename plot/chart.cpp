/*
 * Turns figure data already laid out in ticks, pixel points and styles into SVG elements appended
 * to an SvgDocument. PlotArea holds the frame and the two scales that callers use to convert data
 * values to pixels; the line and marker functions then work in pixels only. Many shapes are
 * gathered into one path string, with StyleAttributes supplying the presentation attributes.
 * Nothing is kept between calls, and SVG paints in document order, so the order of the calls
 * decides what covers what.
 */
#include "plot/chart.h"

namespace kep::plot {
namespace {

constexpr double kTickLength = 5.0;
constexpr double kLegendSymbol = 22.0;
constexpr double kLegendGap = 18.0;
constexpr double kLegendSymbolGap = 6.0;
constexpr double kLegendFontSize = 13.0;  // the style sheet's .legend
constexpr double kLegendRowStep = 17.0;

// Fill and stroke are written even when "none", because SVG would otherwise fill a shape black.
// The other attributes are left out where they would have no effect: a width without a stroke, an
// opacity of 1, an empty dash.
Attributes StyleAttributes(const Style& style) {
  Attributes attributes = {{"fill", style.fill}, {"stroke", style.stroke}};
  if (style.stroke != "none") {
    attributes.emplace_back("stroke-width", FormatNumber(style.strokeWidth, 2));
  }
  if (style.opacity < 1.0) {
    attributes.emplace_back("opacity", FormatNumber(style.opacity, 2));
  }
  if (!style.dash.empty()) {
    attributes.emplace_back("stroke-dasharray", style.dash);
  }
  return attributes;
}

std::string MoveTo(double x, double y) {
  return "M" + FormatNumber(x) + " " + FormatNumber(y);
}

std::string RelativePair(double dx, double dy) {
  return FormatNumber(dx) + " " + FormatNumber(dy);
}

// Each marker starts with an absolute move, so markers can be joined into one string in any order.
// For an upward triangle with r = 3 the apex is 3.6 above the point, the base 2.1 below it (5.7 -
// 3.6) and 6.6 wide.
std::string OneMarker(Point p, MarkerShape shape, double r) {
  switch (shape) {
    case MarkerShape::kCircle:
      // Two half circles, since SVG draws nothing for an arc that ends where it starts.
      return MoveTo(p.x - r, p.y) + "a" + RelativePair(r, r) + " 0 1 0 " + RelativePair(2 * r, 0) +
             "a" + RelativePair(r, r) + " 0 1 0 " + RelativePair(-2 * r, 0) + "z";
    case MarkerShape::kSquare:
      return MoveTo(p.x - r, p.y - r) + "h" + FormatNumber(2 * r) + "v" + FormatNumber(2 * r) +
             "h" + FormatNumber(-2 * r) + "z";
    case MarkerShape::kTriangleUp:
      return MoveTo(p.x, p.y - 1.2 * r) + "l" + RelativePair(1.1 * r, 1.9 * r) + "h" +
             FormatNumber(-2.2 * r) + "z";
    case MarkerShape::kTriangleDown:
      return MoveTo(p.x, p.y + 1.2 * r) + "l" + RelativePair(1.1 * r, -1.9 * r) + "h" +
             FormatNumber(-2.2 * r) + "z";
    case MarkerShape::kDiamond:
      return MoveTo(p.x, p.y - 1.3 * r) + "l" + RelativePair(1.3 * r, 1.3 * r) + "l" +
             RelativePair(-1.3 * r, 1.3 * r) + "l" + RelativePair(-1.3 * r, -1.3 * r) + "z";
    case MarkerShape::kCross:
      // The first stroke ends at the lower right; the relative move goes up 2r to the upper right
      // for the second. Both stay open and enclose no area, so a style without a stroke shows
      // nothing.
      return MoveTo(p.x - r, p.y - r) + "l" + RelativePair(2 * r, 2 * r) + "m" +
             RelativePair(0, -2 * r) + "l" + RelativePair(-2 * r, 2 * r);
  }
  return "";
}

// Labels are separate text elements, while all grid lines share one path and all tick marks
// another. Without ticks both paths are still written, with empty data that draws nothing.
void DrawXAxis(SvgDocument& doc, const PlotArea& area, const Axis& axis) {
  const Rect& frame = area.Frame();
  std::string grid;
  std::string ticks;
  for (const Tick& tick : axis.ticks) {
    const double x = area.X()(tick.value);
    grid += MoveTo(x, frame.y) + "V" + FormatNumber(frame.Bottom());
    ticks += MoveTo(x, frame.Bottom()) + "v" + FormatNumber(kTickLength);
    doc.Text("text", TextAt(x, frame.Bottom() + 18, "tick", "middle"), tick.label);
  }
  doc.Element("path", {{"class", "grid"}, {"d", grid}});
  doc.Element("path", {{"class", "axis"}, {"d", ticks}});
  doc.Text("text", TextAt(frame.x + frame.width / 2, frame.Bottom() + 36, "label", "middle"),
           axis.title);
}

void DrawYAxis(SvgDocument& doc, const PlotArea& area, const Axis& axis) {
  const Rect& frame = area.Frame();
  std::string grid;
  std::string ticks;
  for (const Tick& tick : axis.ticks) {
    const double y = area.Y()(tick.value);
    grid += MoveTo(frame.x, y) + "H" + FormatNumber(frame.Right());
    ticks += MoveTo(frame.x - kTickLength, y) + "h" + FormatNumber(kTickLength);
    doc.Text("text", TextAt(frame.x - 8, y + 4, "tick", "end"), tick.label);
  }
  doc.Element("path", {{"class", "grid"}, {"d", grid}});
  doc.Element("path", {{"class", "axis"}, {"d", ticks}});
  const double x = frame.x - 52;
  const double y = frame.y + frame.height / 2;
  Attributes title = TextAt(x, y, "label", "middle");
  // The rotation is about the title's own anchor point, so the text stays centred on the frame's
  // height and reads upwards.
  title.emplace_back("transform", "rotate(-90 " + FormatNumber(x) + " " + FormatNumber(y) + ")");
  doc.Text("text", title, axis.title);
}

void DrawLegendSymbol(SvgDocument& doc, const LegendEntry& entry, double x, double y) {
  // y is the label's baseline; 4 px above it is about the middle of the letters.
  const Point centre{x + kLegendSymbol / 2, y - 4};
  switch (entry.kind) {
    case LegendEntry::Kind::kLine:
      DrawLine(doc, {{x, centre.y}, {x + kLegendSymbol, centre.y}}, entry.style);
      break;
    case LegendEntry::Kind::kMarker:
      DrawMarkers(doc, {centre}, entry.shape, 4.0, entry.style);
      break;
    case LegendEntry::Kind::kSwatch:
      DrawRect(doc, {x, y - 11, kLegendSymbol, 12}, entry.style);
      break;
  }
}

// The width an entry takes in a legend, its symbol and label (without the gap after it).
double LegendEntryWidth(const LegendEntry& entry) {
  return kLegendSymbol + kLegendSymbolGap + TextWidth(entry.label, kLegendFontSize);
}

}  // namespace

// The y scale runs from the frame's bottom to its top because SVG's y grows downwards; swapping
// the two would turn the plot upside down.
PlotArea::PlotArea(Rect frame, double xLow, double xHigh, double yLow, double yHigh)
    : m_frame(frame),
      m_x(xLow, xHigh, frame.x, frame.Right()),
      m_y(yLow, yHigh, frame.Bottom(), frame.y) {}

void DrawAxes(SvgDocument& doc, const PlotArea& area, const Axis& x, const Axis& y) {
  DrawXAxis(doc, area, x);
  DrawYAxis(doc, area, y);
  const Rect& frame = area.Frame();
  // Drawn last to cover the ends of the grid lines. The style sheet's frame class has to keep its
  // fill at none, or the rectangle would hide the grid and any bands drawn earlier.
  doc.Element("rect", {{"class", "frame"},
                       {"x", FormatNumber(frame.x)},
                       {"y", FormatNumber(frame.y)},
                       {"width", FormatNumber(frame.width)},
                       {"height", FormatNumber(frame.height)}});
}

std::string LinePath(const std::vector<Point>& pixels) {
  std::string d;
  // Only a guess at the text length per point; a longer path still grows as needed.
  d.reserve(pixels.size() * 12);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    d += i == 0 ? "M" : "L";
    d += FormatNumber(pixels[i].x) + " " + FormatNumber(pixels[i].y);
  }
  return d;
}

void DrawLine(SvgDocument& doc, const std::vector<Point>& pixels, const Style& style,
              const std::string& cssClass) {
  DrawLines(doc, {pixels}, style, cssClass);
}

void DrawLines(SvgDocument& doc, const std::vector<std::vector<Point>>& lines, const Style& style,
               const std::string& cssClass) {
  std::string d;
  for (const std::vector<Point>& line : lines) {
    if (line.size() >= 2) {
      d += LinePath(line);
    }
  }
  if (d.empty()) {
    return;
  }
  Attributes attributes = StyleAttributes(style);
  if (!cssClass.empty()) {
    attributes.emplace_back("class", cssClass);
  }
  // With SVG's default mitred joins, a sharp peak would stick out beyond its data point.
  attributes.emplace_back("stroke-linejoin", "round");
  attributes.emplace_back("d", d);
  doc.Element("path", attributes);
}

// Markers of one shape all wind the same way, so under SVG's default fill rule overlapping ones
// merge instead of cutting holes in each other.
std::string MarkerPath(const std::vector<Point>& pixels, MarkerShape shape, double radius) {
  std::string d;
  for (const Point& p : pixels) {
    d += OneMarker(p, shape, radius);
  }
  return d;
}

void DrawMarkers(SvgDocument& doc, const std::vector<Point>& pixels, MarkerShape shape,
                 double radius, const Style& style, const std::string& cssClass) {
  if (pixels.empty()) {
    return;
  }
  Attributes attributes = StyleAttributes(style);
  if (!cssClass.empty()) {
    attributes.emplace_back("class", cssClass);
  }
  attributes.emplace_back("d", MarkerPath(pixels, shape, radius));
  doc.Element("path", attributes);
}

void DrawRect(SvgDocument& doc, const Rect& rect, const Style& style) {
  Attributes attributes = {{"x", FormatNumber(rect.x)},
                           {"y", FormatNumber(rect.y)},
                           {"width", FormatNumber(rect.width)},
                           {"height", FormatNumber(rect.height)}};
  // The loop keeps the returned temporary alive, so its strings can be moved out.
  for (auto& attribute : StyleAttributes(style)) {
    attributes.push_back(std::move(attribute));
  }
  doc.Element("rect", attributes);
}

double DrawLegend(SvgDocument& doc, double x, double y, const std::vector<LegendEntry>& entries,
                  double right) {
  // Rows filled greedily from x; an entry that would pass `right` starts the next row (a row
  // always takes at least one entry).
  std::vector<std::vector<const LegendEntry*>> rows(1);
  double end = x;
  for (const LegendEntry& entry : entries) {
    const double width = LegendEntryWidth(entry);
    // The test leaves out the gap after the entry. With x = 100, right = 300 and widths of 90, the
    // second entry ends at 208 + 90 = 298 and stays; the third would end at 316 + 90 = 406 and
    // starts a new row.
    if (!rows.back().empty() && end + width > right) {
      rows.emplace_back();
      end = x;
    }
    rows.back().push_back(&entry);
    end += width + kLegendGap;
  }
  // The last row on y, the earlier ones above it: the space below y is the panel's.
  double rowY = y - kLegendRowStep * static_cast<double>(rows.size() - 1);
  double last = x;
  for (const auto& row : rows) {
    double at = x;
    for (const LegendEntry* entry : row) {
      DrawLegendSymbol(doc, *entry, at, rowY);
      doc.Text("text", TextAt(at + kLegendSymbol + kLegendSymbolGap, rowY, "legend"), entry->label);
      // Must advance exactly as the row-filling loop does, or entries could pass `right`.
      at += LegendEntryWidth(*entry) + kLegendGap;
    }
    // Includes the gap after the last entry; an empty list gives back x.
    last = at;
    rowY += kLegendRowStep;
  }
  return last;
}

double TextWidth(const std::string& text, double fontSize) {
  // DejaVu Sans and Arial average a little over half the font size per character.
  return static_cast<double>(text.size()) * fontSize * 0.58;
}

Attributes TextAt(double x, double y, const std::string& cssClass, const std::string& anchor) {
  Attributes attributes = {{"x", FormatNumber(x)}, {"y", FormatNumber(y)}, {"class", cssClass}};
  // "start" is SVG's default anchor and needs no attribute.
  if (anchor != "start") {
    attributes.emplace_back("text-anchor", anchor);
  }
  return attributes;
}

}  // namespace kep::plot
