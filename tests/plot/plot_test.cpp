// The SVG plotting layer: escaping, numbers, scales and ticks, line reduction, markers and the
// figure drawn from plain data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "plot/chart.h"
#include "plot/figure.h"
#include "plot/reduce.h"
#include "plot/scale.h"
#include "plot/svg_document.h"

namespace kep::plot {
namespace {

// Checks the plotting layer from the smallest piece up: text escaping and the document writer
// first, then number text, scales and ticks, then the two point reducers and marker paths, and
// last the finished figure. The figure checks start from one small hand-made data set, change a
// few fields, draw it to an SVG string and search that string. Small parsers turn path data and
// rectangles back into pixels or seconds, using the layout the plotting code reports, so positions
// can be compared with the data. They depend on attribute names, CSS classes and path letters in
// the output, so a change to the drawn markup can break them without any visible change in the
// picture.
struct EscapeCase {
  std::string input;
  std::string expected;
};

// Tab is legal in XML but is written as a character reference, because an attribute value would
// otherwise have it normalised to a space. Control characters that XML 1.0 forbids, and bytes that
// are not valid UTF-8, become U+FFFD.
TEST(SvgEscape, MarkupAndBytesXmlCannotCarryAreMadeSafe) {
  const std::string replacement = "\xEF\xBF\xBD";
  // The NUL is appended through std::string(1, '\0') because a plain literal converted to
  // std::string would end there. A sequence cut short at the end gives one replacement, while the
  // overlong pair gives two and the encoded surrogate three, one for each byte. Valid two-, three-
  // and four-byte sequences pass through unchanged.
  const std::vector<EscapeCase> cases = {
      {"plain name.txt", "plain name.txt"},
      {"<script>&\"'", "&lt;script&gt;&amp;&quot;&apos;"},
      {"tab\there", "tab&#9;here"},
      {"bell\x07 nul" + std::string(1, '\0') + "x",
       "bell" + replacement + " nul" + replacement + "x"},
      {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x92\x93", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x92\x93"},
      {"lone \xFF byte", "lone " + replacement + " byte"},
      {"cut \xC3", "cut " + replacement},
      {"overlong \xC0\xAF", "overlong " + replacement + replacement},
      {"surrogate \xED\xA0\x80", "surrogate " + replacement + replacement + replacement},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(EscapeXml(c.input), c.expected) << c.input;
  }
}

TEST(SvgDocument, EscapesAttributesAndTextAndClosesWhatIsOpen) {
  SvgDocument doc(100, 50);
  doc.Open("g", {{"id", "a\"b"}});
  doc.Text("text", {{"x", "1"}}, "x < y & z");
  // The group is still open here, so Finish has to close it before the root element.
  const std::string svg = doc.Finish();
  EXPECT_NE(svg.find("<g id=\"a&quot;b\">"), std::string::npos);
  EXPECT_NE(svg.find(">x &lt; y &amp; z</text>"), std::string::npos);
  EXPECT_NE(svg.find("viewBox=\"0 0 100 50\""), std::string::npos);
  // The expected ending is 12 characters long: 4 for the group's end tag, 6 for the root's and 2
  // line feeds.
  EXPECT_EQ(svg.substr(svg.size() - 12), "</g>\n</svg>\n");
}

TEST(FormatNumber, ShortTextWithoutTrailingZerosOrNegativeZero) {
  EXPECT_EQ(FormatNumber(12.0), "12");
  // 12.25 is exact in binary, so one decimal is a true tie and goes to the even digit: 12.2, not
  // 12.3.
  EXPECT_EQ(FormatNumber(12.25, 1), "12.2");
  EXPECT_EQ(FormatNumber(0.0005, 4), "0.0005");
  // Rounding gives -0.0, whose sign has to go along with the trailing zero.
  EXPECT_EQ(FormatNumber(-0.04, 1), "0");
  // Only zeros after a decimal point may be stripped; the last zero of 1550 belongs to the number.
  EXPECT_EQ(FormatNumber(1550.0, 0), "1550");
  // NaN is written as 0, since the text "nan" would not be a valid number in an SVG attribute.
  EXPECT_EQ(FormatNumber(std::nan(""), 1), "0");
}

TEST(LinearScale, MapsEndsAndFlipsForScreenY) {
  const LinearScale x(0, 100, 50, 250);
  EXPECT_DOUBLE_EQ(x(0), 50);
  // A quarter of the domain lands a quarter along the range: 50 + 0.25 * 200 = 100.
  EXPECT_DOUBLE_EQ(x(25), 100);
  // SVG y grows downwards, so the range is given from bottom to top and the larger value gets the
  // smaller coordinate.
  const LinearScale y(-3, 3, 200, 100);
  EXPECT_DOUBLE_EQ(y(-3), 200);
  EXPECT_DOUBLE_EQ(y(3), 100);
  EXPECT_DOUBLE_EQ(y(0), 150);
  const LinearScale flat(5, 5, 0, 10);  // an empty domain maps without dividing by zero
  EXPECT_TRUE(std::isfinite(flat(5)));
}

// Reduces ticks to their texts, so that a whole axis can be compared with one list.
std::vector<std::string> Labels(const std::vector<Tick>& ticks) {
  std::vector<std::string> labels;
  for (const Tick& tick : ticks) {
    labels.push_back(tick.label);
  }
  return labels;
}

TEST(Ticks, RoundValuesInsideTheRange) {
  using Labels_ = std::vector<std::string>;
  // The step is 200 and ticks are multiples of it, so the first is 400, not the range's own start
  // of 250, and the last is 1600.
  EXPECT_EQ(Labels(NumberTicks(250, 1650, 8)),
            (Labels_{"400", "600", "800", "1000", "1200", "1400", "1600"}));
  // The third argument is a target and not a limit: asking for 6 gives 7 ticks here, because a
  // step of 1 fits the range and both ends count.
  EXPECT_EQ(Labels(NumberTicks(-3, 3, 6)), (Labels_{"-3", "-2", "-1", "0", "1", "2", "3"}));
  EXPECT_EQ(Labels(NumberTicks(0, 0.5, 10)), (Labels_{"0", "0.05", "0.1", "0.15", "0.2", "0.25",
                                                      "0.3", "0.35", "0.4", "0.45", "0.5"}));
  // A range without width has no step to choose, and the result is an empty list.
  EXPECT_TRUE(NumberTicks(1, 1, 5).empty());
}

TEST(Ticks, ClockStepsInMinutesOrHours) {
  using Labels_ = std::vector<std::string>;
  // 2405 s is 40:05, so 5-minute steps end at 40:00. Minutes run past 60 seconds' worth of digits
  // only as minutes: the label stays min:s and no hour appears.
  EXPECT_EQ(Labels(TimeTicks(0, 2405, 10)), (Labels_{"0:00", "5:00", "10:00", "15:00", "20:00",
                                                     "25:00", "30:00", "35:00", "40:00"}));
  EXPECT_EQ(TimeAxisUnit(0, 2405), "min:s");
  // Steps of 2 hours give 12 ticks, the last at 22:00 because 24:00 lies beyond 22.5 hours. The
  // same label form now means hours and minutes, which is why the axis unit is checked along with
  // the labels.
  const std::vector<Tick> day = TimeTicks(0, 81000, 14);  // 22.5 hours
  EXPECT_EQ(day.front().label, "0:00");
  EXPECT_EQ(day[1].label, "2:00");
  EXPECT_EQ(day.back().label, "22:00");
  EXPECT_EQ(TimeAxisUnit(0, 81000), "h:mm");
  EXPECT_EQ(Labels(TimeTicks(0, 45, 4)), (Labels_{"0:00", "0:15", "0:30", "0:45"}));
}

struct LongSpanCase {
  double highS;
  std::string firstStep;  // the second tick's label
  std::string last;       // the last tick's label
};

// However long the span (values of 10^14 or 2^64 - 1 ms take 27 million or 5 * 10^12 hours),
// the step grows with it: the ticks stay as few as asked, at whole days, and their labels exact.
TEST(Ticks, ClockStepsGrowWithTheSpanBeyondHalfADay) {
  constexpr int kMostTicks = 14;
  const std::vector<LongSpanCase> cases = {
      {7 * 86400.0, "12:00", "168:00"},
      {30 * 86400.0, "120:00", "720:00"},
      {1e11, "2400000:00", "26400000:00"},
      {18446744073709551.615, "480000000000:00", "4800000000000:00"},
  };
  for (const LongSpanCase& c : cases) {
    SCOPED_TRACE(c.highS);
    const std::vector<Tick> ticks = TimeTicks(0, c.highS, kMostTicks);
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_LE(ticks.size(), static_cast<std::size_t>(kMostTicks) + 1);
    EXPECT_EQ(ticks[1].label, c.firstStep);
    EXPECT_EQ(ticks.back().label, c.last);
    EXPECT_EQ(std::fmod(ticks[1].value, 43200.0), 0.0);
  }
  EXPECT_TRUE(TimeTicks(0, INFINITY, kMostTicks).empty());
}

TEST(Ticks, DecadesOfALogarithmicAxis) {
  using Labels_ = std::vector<std::string>;
  // The arguments are exponents, not values: -2 to 1 covers 0.01 to 10.
  EXPECT_EQ(Labels(PowerOfTenTicks(-2, 1)), (Labels_{"10⁻²", "10⁻¹", "10⁰", "10¹"}));
  EXPECT_EQ(Labels(PowerOfTenTicks(0.5, 12)).back(), "10¹²");
  // A tick's value is the exponent as well, ready for a scale over logarithms. The first whole
  // exponent from 0.5 upwards is 1, so 1.0 stands for the tick at 10.
  EXPECT_EQ(PowerOfTenTicks(0.5, 12).front().value, 1.0);
}

// A long wiggling line, several points per pixel column.
std::vector<Point> DenseLine(std::size_t count, double columns) {
  // x grows strictly from 0 and stays below `columns`, so no two points are equal and the last
  // column is not overrun. y stays within 60 to 146: the sine spans 60 to 140 and the remainder
  // adds up to 6.
  std::vector<Point> points;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = columns * static_cast<double>(i) / static_cast<double>(count);
    points.push_back(
        {x, 100 + 40 * std::sin(static_cast<double>(i) * 0.37) + static_cast<double>(i % 7)});
  }
  return points;
}

TEST(ReduceToPixelColumns, KeepsEachColumnsExtremesEndsAndEveryMarkedPoint) {
  // This puts 100 points in each of the 1000 columns, enough for the reduction to have real work.
  const std::vector<Point> line = DenseLine(100000, 1000);
  std::vector<bool> marked(line.size(), false);
  // The indices include the very last point, which is both an end of the line and marked.
  for (const std::size_t i : {5u, 12345u, 67890u, 99999u}) {
    marked[i] = true;
  }
  const std::vector<Point> kept = ReduceToPixelColumns(line, marked);
  // Four points per column are its first, lowest, highest and last; the extra 4 allow for the
  // marked points.
  EXPECT_LE(kept.size(), 1000u * 4 + 4);
  for (const std::size_t i : {5u, 12345u, 67890u, 99999u}) {
    // Exact comparison is intended: kept points must be input points, not averages or rounded
    // copies.
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(),
                            [&](const Point& p) { return p.x == line[i].x && p.y == line[i].y; }))
        << "marked point " << i << " dropped";
  }
  // Per column, the kept points span exactly the full line's range.
  for (double column = 0; column < 1000; column += 97) {
    // The start values lie far outside the data, so a column that lost all its points keeps 1e9 as
    // its low and fails the comparison below.
    double fullLow = 1e9, fullHigh = -1e9, keptLow = 1e9, keptHigh = -1e9;
    for (const Point& p : line) {
      if (std::floor(p.x) == column) {
        fullLow = std::min(fullLow, p.y), fullHigh = std::max(fullHigh, p.y);
      }
    }
    for (const Point& p : kept) {
      if (std::floor(p.x) == column) {
        keptLow = std::min(keptLow, p.y), keptHigh = std::max(keptHigh, p.y);
      }
    }
    EXPECT_EQ(keptLow, fullLow) << column;
    EXPECT_EQ(keptHigh, fullHigh) << column;
  }
  // A column's lowest and highest points have to come out in the order of the line, or the drawn
  // stroke would run backwards.
  EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(),
                             [](const Point& a, const Point& b) { return a.x < b.x; }));
  EXPECT_EQ(kept.front().x, line.front().x);
  EXPECT_EQ(kept.back().x, line.back().x);
}

TEST(ReduceToPixelColumns, ASparseLineIsUnchanged) {
  const std::vector<Point> line = {{0.5, 3}, {2.5, 1}, {4.5, 9}};
  // The marks may be left out. Each point has a column to itself here, so nothing can be dropped.
  const std::vector<Point> kept = ReduceToPixelColumns(line);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[1].y, 1);
  EXPECT_TRUE(ReduceToPixelColumns({}).empty());
}

TEST(OnePerCell, KeepsTheFirstPointOfEachCellSoEveryPointLiesNearAKeptOne) {
  constexpr double kCell = 2.0;
  const std::vector<Point> cloud = DenseLine(200000, 300);
  const std::vector<Point> kept = OnePerCell(cloud, kCell);
  ASSERT_FALSE(kept.empty());
  // The cloud covers about 150 by 44 cells of 2 px, at most some 6600, so a tenth of the 200000
  // points is a loose limit.
  EXPECT_LT(kept.size(), cloud.size() / 10);
  // No two kept points share a cell, and each point's cell holds a kept point, the first of it.
  std::vector<std::pair<double, double>> cells;
  for (const Point& p : kept) {
    cells.emplace_back(std::floor(p.x / kCell), std::floor(p.y / kCell));
  }
  std::sort(cells.begin(), cells.end());
  // After sorting, two kept points in one cell would stand next to each other, so finding no equal
  // neighbours proves that the cells are distinct.
  EXPECT_EQ(std::adjacent_find(cells.begin(), cells.end()), cells.end());
  std::size_t next = 0;
  for (const Point& p : cloud) {
    const std::pair<double, double> cell{std::floor(p.x / kCell), std::floor(p.y / kCell)};
    // The cells are already sorted, which the binary search needs; it keeps 200000 lookups cheap.
    ASSERT_TRUE(std::binary_search(cells.begin(), cells.end(), cell)) << p.x << " " << p.y;
    if (next < kept.size() && p.x == kept[next].x && p.y == kept[next].y) {
      ++next;  // kept points come in the input's order
    }
  }
  // The counter reaches the end only if the kept points appear in the cloud, unchanged and in the
  // same order.
  EXPECT_EQ(next, kept.size());
  const std::vector<Point> sparse = {{0.5, 3}, {2.5, 3}, {2.9, 3.9}, {0.5, 3}};
  // With cells of 1 the points fall into (0, 3), (2, 3), (2, 3) and (0, 3), which leaves two.
  EXPECT_EQ(OnePerCell(sparse, 1.0).size(), 2u);
  // With cells of 0.5 they fall into (1, 6), (5, 6), (5, 7) and (1, 6): the middle two separate,
  // while the repeated point still counts once.
  EXPECT_EQ(OnePerCell(sparse, 0.5).size(), 3u);
  EXPECT_TRUE(OnePerCell({}, kCell).empty());
}

// Counts occurrences, overlapping ones included, since the search resumes one character after each
// hit.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

TEST(Markers, OneSubpathPerPointForEveryShape) {
  const std::vector<Point> points = {{10, 10}, {20, 30}, {30, 50}};
  for (const MarkerShape shape :
       {MarkerShape::kCircle, MarkerShape::kSquare, MarkerShape::kTriangleUp,
        MarkerShape::kTriangleDown, MarkerShape::kDiamond, MarkerShape::kCross}) {
    const std::string d = MarkerPath(points, shape, 3);
    // Only the capital M is counted, the absolute move that starts a marker, so the number of
    // markers can be read from the path whatever the shape.
    EXPECT_EQ(Count(d, "M"), 3u);
  }
  // The square is centred on its point: 10 - 2 and 20 - 2 give the corner, and the side is twice
  // the size argument.
  EXPECT_EQ(MarkerPath({{10, 20}}, MarkerShape::kSquare, 2), "M8 18h4v4h-4z");
}

// The base data for the figure checks. It holds three kept values, one removed and two rejected,
// the rejected ones lying above and below the drawn range. Its title needs escaping, its first
// score is missing and its HF band has no power, so the special cases appear in one drawing.
// Checks elsewhere rely on these counts and on the removed value being at index 3.
FigureData SmallFigure() {
  FigureData data;
  data.title = "rec<1>&\"x\".txt";
  data.subtitle = "age 35";
  data.durationS = 10.0;
  const std::vector<std::pair<double, BeatStatus>> beats = {
      {800, BeatStatus::kKept},     {2000, BeatStatus::kRejected}, {810, BeatStatus::kKept},
      {1200, BeatStatus::kRemoved}, {790, BeatStatus::kKept},      {100, BeatStatus::kRejected}};
  double t = 0;
  for (const auto& [value, status] : beats) {
    // A beat is placed at the end of its interval: the times are 0.8, 2.8, 3.61, 4.81, 5.6 and 5.7
    // s, with rejected values taking time too.
    t += value / 1000.0;
    data.beats.push_back({t, value, status});
  }
  // The recording ends with its last beat, at 5.7 s.
  data.durationS = t;
  data.indexBands = {{"1", -3, -2, {}}, {"2", -2, -1, {}}, {"3", -1, 1, {}}};
  data.scores = {{0, 2, std::nullopt}, {2, 4, 0.5}, {4, t, -1.5}};
  data.scoreCaption = "per segment";
  data.poincare.intervalsMs = {800, 810, 790};
  data.poincare.sd1Ms = 12.0;
  data.poincare.sd2Ms = 20.0;
  data.poincare.meanMs = 800.0;
  // Counting from 1 keeps the frequency above zero and the division defined; the bins run from
  // 0.0005 to 0.5 Hz.
  for (int k = 1; k <= 1000; ++k) {
    data.spectrum.frequencyHz.push_back(k * 0.0005);
    data.spectrum.psd.push_back(100.0 / k);
  }
  data.spectrum.bands = {
      {"VLF", 0.0033, 0.04, 1234.4}, {"LF", 0.04, 0.15, 3.25}, {"HF", 0.15, 0.4, {}}};
  return data;
}

// The path data of the first element of a CSS class, empty without one.
std::string PathOf(const std::string& svg, const std::string& cssClass) {
  // The class is matched with its quotes, so a longer class name does not match. The path data is
  // looked for after it, so the drawing code must write the class before the d attribute of the
  // same element.
  const std::size_t at = svg.find("class=\"" + cssClass + "\"");
  if (at == std::string::npos) {
    return "";
  }
  const std::size_t d = svg.find(" d=\"", at) + 4;
  return svg.substr(d, svg.find('"', d) - d);
}

TEST(Figure, SelfContainedWithEscapedTitleAndEveryMark) {
  const std::string svg = DrawFigure(SmallFigure());
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  EXPECT_EQ(svg.find("href"), std::string::npos);  // no external reference of any kind
  EXPECT_EQ(Count(svg, "http"), 1u);               // the SVG namespace name only
  // The raw title must not appear anywhere, and its escaped form must.
  EXPECT_EQ(svg.find("rec<1>"), std::string::npos);
  EXPECT_NE(svg.find("rec&lt;1&gt;&amp;&quot;x&quot;.txt"), std::string::npos);
  for (const char* panel : {"tachogram", "score", "poincare", "spectrum"}) {
    EXPECT_NE(svg.find(std::string("<g id=\"") + panel + "\""), std::string::npos) << panel;
  }
  EXPECT_EQ(Count(PathOf(svg, "removed"), "M"), 1u);
  EXPECT_EQ(Count(PathOf(svg, "rejected"), "M"), 2u);
  // Values beyond the drawn range are written beside their marker.
  EXPECT_NE(svg.find(">2000</text>"), std::string::npos);
  EXPECT_NE(svg.find(">100</text>"), std::string::npos);
  // The number of decimals depends on the size of the power: 1234.4 is written as 1234, but 3.25
  // keeps both decimals. A band without a value says none.
  EXPECT_NE(svg.find("VLF 0.0033-0.04 Hz: 1234 ms²"), std::string::npos);
  EXPECT_NE(svg.find("LF 0.04-0.15 Hz: 3.25 ms²"), std::string::npos);
  EXPECT_NE(svg.find("HF 0.15-0.4 Hz: none"), std::string::npos);
  EXPECT_NE(svg.find("SD1 12 ms, SD2 20 ms"), std::string::npos);
  EXPECT_NE(svg.find("<ellipse"), std::string::npos);
}

TEST(Figure, MarksSitWhereTheirTimeAndValueMapTo) {
  const FigureData data = SmallFigure();
  const TachogramGeometry g = TachogramLayout(data);
  EXPECT_EQ(g.timeLowS, 0.0);
  EXPECT_DOUBLE_EQ(g.timeHighS, data.durationS);
  // The drawn range must reach beyond 350 to 1550 ms on both sides.
  EXPECT_LT(g.valueLowMs, 350.0);
  EXPECT_GT(g.valueHighMs, 1550.0);
  const TachogramPoint& removed = data.beats[3];
  // Repeats the mapping by hand from the reported frame. Time starts at 0, so dividing by the high
  // end is enough; y is measured up from the frame's bottom edge.
  const double x = g.frameX + removed.timeS / g.timeHighS * g.frameWidth;
  const double y =
      g.frameY + g.frameHeight -
      (removed.valueMs - g.valueLowMs) / (g.valueHighMs - g.valueLowMs) * g.frameHeight;
  // The text is compared and not just the position, so the shape, the radius of 3 and the rounding
  // of the coordinates must also agree with the drawing.
  const std::string expected = MarkerPath({{x, y}}, MarkerShape::kCircle, 3.0);
  EXPECT_NE(DrawFigure(data).find(expected), std::string::npos) << expected;
}

TEST(Figure, AnEcgStripMarksEachBeatOnTheSignal) {
  FigureData data = SmallFigure();
  EXPECT_EQ(DrawFigure(data).find("ecg-strip"), std::string::npos);  // only with a strip
  data.strip.rateHz = 100;
  for (int i = 0; i < 300; ++i) {
    data.strip.values.push_back(i % 80 == 40 ? 1.0 : 0.0);  // a spike every 0.8 s from 0.4 s
  }
  data.strip.values[150] = std::nan("");          // a missing sample breaks the line
  data.strip.beatsS = {0.4, 1.2, 2.0, 2.8, 3.5};  // the last beyond the strip: not marked
  data.strip.unit = "mV";
  data.strip.caption = "lead MLII at 100 Hz";
  const std::string svg = DrawFigure(data);
  EXPECT_NE(svg.find("<g id=\"ecg-strip\""), std::string::npos);
  EXPECT_NE(svg.find("ECG, lead MLII at 100 Hz, with the detected beats"), std::string::npos);
  EXPECT_EQ(Count(PathOf(svg, "ecg-beat"), "M"), 4u);
  EXPECT_EQ(Count(PathOf(svg, "ecg-line"), "M"), 2u);
}

struct EdgeLabelCase {
  std::vector<double> valuesMs;  // off-scale values 0.1 s apart, after SmallFigure's
  std::string label;             // the one label they share
};

TEST(Figure, OffScaleValuesTooCloseForTwoLabelsShareOneShortLabel) {
  // One or two distinct values are listed in order of appearance, and more become a range from
  // lowest to highest. Values are compared as written: 2100.2 and 2100.4 both read 2100, so the
  // last case has two distinct values and stays a list.
  const std::vector<EdgeLabelCase> cases = {
      {{2100, 2200}, "2100, 2200"},
      {{2100, 2100, 2100}, "2100"},
      {{2100, 2300, 2100, 2200}, "2100–2300"},
      {{3000, 2100.2, 2100.4}, "3000, 2100"},  // alike as written
  };
  for (const EdgeLabelCase& c : cases) {
    FigureData data = SmallFigure();
    for (const double value : c.valuesMs) {
      data.durationS += 0.1;
      // The first added value comes at 5.7 + 0.1 + 0.4 = 6.2 s, well away from the 2000 at 2.8 s,
      // and the next ones follow 0.1 s apart.
      data.beats.push_back({data.durationS + 0.4, value, BeatStatus::kRejected});
    }
    // Moves the end of the recording onto the last added beat, which was placed 0.4 s ahead of the
    // running duration.
    data.durationS += 0.4;
    const std::string svg = DrawFigure(data);
    EXPECT_NE(svg.find(">" + c.label + "</text>"), std::string::npos) << c.label;
    EXPECT_NE(svg.find(">2000</text>"), std::string::npos);  // far enough away for its own
  }
}

// Values rejected at the end that take more time than all before them (one of 10^14 ms is 27
// million hours) do not stretch the time axis: it ends at the last value not rejected, they sit
// on its right edge with their values written before them, and the score and sliding lines stop
// there too. A short rejected value at the end keeps its place.
TEST(Figure, RejectedValuesAtTheEndSitOnTheTimeAxisEdge) {
  FigureData data = SmallFigure();
  const double lastKeptS = data.beats[4].timeS;
  data.sliding = {{1.0, 0.5, 30.0, 1.0}, {lastKeptS, 0.5, 30.0, 1.0}};
  for (const double value : {1e14, 2e14, 1.8446744073709552e19}) {
    data.durationS += value / 1000.0;
    data.beats.push_back({data.durationS, value, BeatStatus::kRejected});
    data.sliding.push_back({data.durationS, 0.5, 30.0, 1.0});
  }
  data.scores.back().endS = data.durationS;
  const TachogramGeometry g = TachogramLayout(data);
  EXPECT_EQ(g.timeHighS, lastKeptS);
  const std::string svg = DrawFigure(data);
  EXPECT_NE(svg.find("data-time-s=\"0 " + FormatNumber(lastKeptS, 3) + "\""), std::string::npos);
  const std::string right = FormatNumber(g.frameX + g.frameWidth);
  EXPECT_NE(PathOf(svg, "rejected").find("M" + right), std::string::npos)
      << PathOf(svg, "rejected");
  EXPECT_NE(svg.find("text-anchor=\"end\">100000000000000–18446744073709551616</text>"),
            std::string::npos);
  for (const char* line : {"score-line", "sliding-score-line", "sliding-rmssd-line"}) {
    const std::string d = PathOf(svg, line);
    ASSERT_FALSE(d.empty()) << line;
    for (std::size_t at = d.find_first_of("ML"); at != std::string::npos;
         at = d.find_first_of("ML", at + 1)) {
      EXPECT_LE(std::strtod(d.c_str() + at + 1, nullptr), g.frameX + g.frameWidth) << line;
    }
  }
  // The axis keeps its end where the values at the end take less time than the rest.
  EXPECT_DOUBLE_EQ(TachogramLayout(SmallFigure()).timeHighS, SmallFigure().durationS);
}

// Many different values that share one label cost one short label, however many they are.
TEST(Figure, ALabelSharedByManyValuesStaysShortAndCheap) {
  constexpr std::size_t kValues = 200000;
  FigureData data = SmallFigure();
  for (std::size_t i = 0; i < kValues; ++i) {
    data.beats.push_back({data.durationS, 1e14 + static_cast<double>(i), BeatStatus::kRejected});
  }
  const std::string svg = DrawFigure(data);
  EXPECT_NE(svg.find(">100000000000000–100000000199999</text>"), std::string::npos);
  EXPECT_LT(svg.size(), 100000u);
}

// A recording's worth of values, one every 0.8 s: every `removedEvery`-th removed at a value of
// its own, every `rejectedEvery`-th rejected below the drawn range.
FigureData LongFigure(std::size_t count, std::size_t removedEvery, std::size_t rejectedEvery) {
  // Only the beats and the duration are replaced; the scores, the Poincaré data and the spectrum
  // stay those of the small figure. `count` must be at least 1, because the duration is read from
  // the last beat.
  FigureData data = SmallFigure();
  data.beats.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const double t = 0.8 * static_cast<double>(i + 1);
    // Rejection is tested first, so an index that is a multiple of both numbers counts as rejected
    // and not as removed.
    if (i % rejectedEvery == 0) {
      data.beats.push_back({t, static_cast<double>(i % 200), BeatStatus::kRejected});
    } else if (i % removedEvery == 0) {
      // Multiplying by 7919, which shares no factor with 1100, scatters the values over 400 to
      // 1499 so that markers do not line up in a row.
      data.beats.push_back({t, 400.0 + static_cast<double>(i * 7919 % 1100), BeatStatus::kRemoved});
    } else {
      data.beats.push_back(
          {t, 700.0 + 100.0 * std::sin(static_cast<double>(i)), BeatStatus::kKept});
    }
  }
  data.durationS = data.beats.back().timeS;
  return data;
}

// The centres of the circles of a marker path ("M x-r y a...").
std::vector<Point> CircleCentres(const std::string& d, double radius) {
  std::vector<Point> centres;
  for (std::size_t at = d.find('M'); at != std::string::npos; at = d.find('M', at + 1)) {
    const char* text = d.c_str() + at + 1;
    char* end = nullptr;
    // strtod stops at the end of the first number and leaves `end` there, so the second call reads
    // y. A circle's path starts at its leftmost point, hence the radius added to x.
    const double x = std::strtod(text, &end);
    centres.push_back({x + radius, std::strtod(end, nullptr)});
  }
  return centres;
}

TEST(Figure, MarkersAreBoundedByThePageAndCoverEveryMarkedValue) {
  constexpr double kRemovedRadius = 3.0;
  constexpr std::size_t kMaxBytes = 2000000;
  // 106000 values at 0.8 s are 84800 s, a little under a day.
  const FigureData day = LongFigure(106000, 17, 5000);
  const FigureData week = LongFigure(7 * 106000, 17, 5000);
  const std::string daySvg = DrawFigure(day);
  const std::string weekSvg = DrawFigure(week);
  EXPECT_LT(weekSvg.size(), kMaxBytes);
  // Seven times the values share the same page, so the size must follow the area that markers can
  // cover and not the number of beats.
  EXPECT_LT(weekSvg.size(), 2 * daySvg.size());  // not seven times
  // The counts of the marked values stay in the figure, whatever was drawn once for several.
  const auto removed = std::count_if(week.beats.begin(), week.beats.end(), [](const auto& beat) {
    return beat.status == BeatStatus::kRemoved;
  });
  EXPECT_NE(weekSvg.find("data-removed=\"" + std::to_string(removed) + "\""), std::string::npos);
  // The visible count has a thousands separator: 43639 removed values must show as text starting
  // with "(43,".
  EXPECT_NE(weekSvg.find("(" + std::to_string(removed / 1000) + ","), std::string::npos);
  // Every removed value's own point lies inside a drawn marker.
  const std::vector<Point> centres = CircleCentres(PathOf(weekSvg, "removed"), kRemovedRadius);
  ASSERT_FALSE(centres.empty());
  const TachogramGeometry g = TachogramLayout(week);
  // Centres are sorted by pixel column, so that each of the 43639 removed values is compared with
  // a few neighbours and not with all centres. The two spare columns take a centre on the right
  // edge or rounded just past it.
  std::vector<std::vector<Point>> byColumn(static_cast<std::size_t>(g.frameWidth) + 2);
  for (const Point& c : centres) {
    // A centre rounded to slightly left of the frame goes into column 0; a negative number must
    // not be converted to an unsigned index.
    byColumn[static_cast<std::size_t>(std::max(0.0, c.x - g.frameX))].push_back(c);
  }
  std::size_t uncovered = 0;
  for (const TachogramPoint& beat : week.beats) {
    if (beat.status != BeatStatus::kRemoved) {
      continue;
    }
    const double x = g.frameX + beat.timeS / g.timeHighS * g.frameWidth;
    const double y = g.frameY + g.frameHeight -
                     (beat.valueMs - g.valueLowMs) / (g.valueHighMs - g.valueLowMs) * g.frameHeight;
    bool covered = false;
    // A centre less than 3 px away is at most 3 columns off, so these seven columns cannot miss
    // one.
    for (int dx = -3; dx <= 3 && !covered; ++dx) {
      const double column = std::floor(x - g.frameX) + dx;
      if (column < 0 || column >= static_cast<double>(byColumn.size())) {
        continue;
      }
      for (const Point& c : byColumn[static_cast<std::size_t>(column)]) {
        // The distance must be strictly below the radius: the value's own point has to lie inside
        // the circle, not on its rim.
        covered = covered || std::hypot(c.x - x, c.y - y) < kRemovedRadius;
      }
    }
    uncovered += covered ? 0 : 1;
  }
  EXPECT_EQ(uncovered, 0u);
}

TEST(Figure, ALoneKeptValueIsAMarkerNotAnInvisibleLine) {
  FigureData data = SmallFigure();
  data.beats = {{0.8, 800, BeatStatus::kKept}, {2.8, 2000, BeatStatus::kRejected}};
  data.durationS = 2.8;
  const std::string lone = PathOf(DrawFigure(data), "kept");
  // A path with a single move and no line would draw nothing, so one kept value needs a shape of
  // its own.
  EXPECT_EQ(Count(lone, "M"), 1u);
  EXPECT_NE(lone.find('a'), std::string::npos) << lone;  // a circle, which has an area
  data.beats.push_back({3.6, 810, BeatStatus::kKept});
  const std::string line = PathOf(DrawFigure(data), "kept");
  EXPECT_EQ(Count(line, "M"), 1u);
  // The rejected beat between the two kept ones does not split the line: there is one move and one
  // line segment.
  EXPECT_EQ(Count(line, "L"), 1u) << line;
}

// The grey no-score rectangles of the score panel as [from, to) in seconds.
std::vector<std::pair<double, double>> GreySpans(const FigureData& data) {
  const std::string svg = DrawFigure(data);
  const TachogramGeometry g = TachogramLayout(data);  // the panels share their time axis
  // The time axis is at least 1 s long, and converting pixels back to seconds has to use that same
  // length.
  const double axisEndS = std::max(data.durationS, 1.0);
  std::vector<std::pair<double, double>> spans;
  const std::size_t panel = svg.find("<g id=\"score\"");
  // Walks the rectangles up to the first group end after the panel's start, so the panel must hold
  // no nested group ahead of them.
  for (std::size_t at = svg.find("<rect", panel); at < svg.find("</g>", panel);
       at = svg.find("<rect", at + 1)) {
    const std::string rect = svg.substr(at, svg.find("/>", at) - at);
    const auto number = [&rect](const std::string& name) {
      // The leading space keeps a name such as width from matching inside stroke-width. The 3
      // skips that space, the equals sign and the opening quote.
      return std::strtod(rect.c_str() + rect.find(" " + name + "=\"") + name.size() + 3, nullptr);
    };
    // The height separates the full-height spans from small rectangles in the same grey.
    if (rect.find("#9a9a9a") != std::string::npos && number("height") > 100) {
      const double from = (number("x") - g.frameX) / g.frameWidth * axisEndS;
      spans.emplace_back(from, from + number("width") / g.frameWidth * axisEndS);
    }
  }
  return spans;
}

// The y of every point of a path of lines ("M x y L x y ...").
std::vector<double> PathYs(const std::string& d) {
  std::vector<double> ys;
  for (std::size_t at = d.find_first_of("ML"); at != std::string::npos;
       at = d.find_first_of("ML", at + 1)) {
    char* end = nullptr;
    // Reads x only to find where y begins.
    std::strtod(d.c_str() + at + 1, &end);
    ys.push_back(std::strtod(end, nullptr));
  }
  return ys;
}

TEST(Figure, ManyShortScoreStepsCostThePanelsWidthAndKeepTheirExtremes) {
  constexpr std::size_t kPerColumn = 4;  // first, lowest, highest and last
  constexpr double kTolerancePx = 0.05;
  FigureData data = SmallFigure();
  data.durationS = 700000;  // a week of 2 s segments, every other one without a score
  data.scores.clear();
  // Gives 350000 segments, the last one ending exactly at 700000 s.
  for (std::size_t i = 0; 2.0 * static_cast<double>(i + 1) <= data.durationS; ++i) {
    const double start = 2.0 * static_cast<double>(i);
    const std::optional<double> score =
        i % 2 == 1 ? std::nullopt : std::optional<double>(2.5 * std::sin(static_cast<double>(i)));
    data.scores.push_back({start, start + 2.0, score});
  }
  // Both indices are even, so these replace existing scores. The others stay within 2.5 either
  // way, which makes these two the only extremes, each lasting 2 s among many segments in one
  // pixel column.
  data.scores[1000].score = 2.9;
  data.scores[200000].score = -2.9;
  const std::string svg = DrawFigure(data);
  // The whole line is one path element, although every other segment has no score.
  EXPECT_EQ(Count(svg, "class=\"score-line\""), 1u);
  const std::vector<double> ys = PathYs(PathOf(svg, "score-line"));
  const TachogramGeometry g = TachogramLayout(data);
  // The limit depends on the panel's width alone, with two columns to spare for the edges.
  EXPECT_LE(ys.size(), kPerColumn * (static_cast<std::size_t>(g.frameWidth) + 2));
  // The extremes are those of a figure with the two extreme scores alone.
  FigureData extremes = data;
  // Two long steps over the same duration need no reduction, so their y values show where 2.9 and
  // -2.9 belong. The smallest y is the highest score, because the screen's y runs downwards.
  extremes.scores = {{0, 350000, 2.9}, {350000, 700000, -2.9}};
  const std::vector<double> expected = PathYs(PathOf(DrawFigure(extremes), "score-line"));
  EXPECT_NEAR(*std::min_element(ys.begin(), ys.end()),
              *std::min_element(expected.begin(), expected.end()), kTolerancePx);
  EXPECT_NEAR(*std::max_element(ys.begin(), ys.end()),
              *std::max_element(expected.begin(), expected.end()), kTolerancePx);
}

// `grey` holds the expected spans in seconds, in order of time.
struct GreyCase {
  std::string name;
  double durationS;
  std::vector<ScoreStep> steps;
  std::vector<std::pair<double, double>> grey;
};

TEST(Figure, NoScoreIsGreyUpToTheAxisEnd) {
  constexpr double kToleranceS = 0.01;  // the pixels' rounding, in seconds of a 10 s axis
  // Grey is whatever the scored steps leave uncovered, whether a step lacks a score or there is no
  // step at all. Thus steps ending at 6 s on a 10 s axis leave 6 to 10 grey, and a recording of
  // 0.8 s is grey up to 1 s, where its axis ends.
  const std::vector<GreyCase> cases = {
      {"one value, shorter than the axis", 0.8, {{0, 0.8, std::nullopt}}, {{0, 1}}},
      {"no steps at all", 5, {}, {{0, 5}}},
      {"a score to the end", 10, {{0, 2, std::nullopt}, {2, 10, 0.5}}, {{0, 2}}},
      {"touching gaps joined, the rest to the end",
       10,
       {{0, 2, std::nullopt}, {2, 4, std::nullopt}, {4, 6, 0.5}},
       {{0, 4}, {6, 10}}},
      {"a gap between steps", 10, {{0, 3, 1.0}, {5, 10, 0.5}}, {{3, 5}}},
      {"scored throughout", 10, {{0, 4, 1.0}, {4, 10, 0.5}}, {}},
  };
  for (const GreyCase& c : cases) {
    FigureData data = SmallFigure();
    data.durationS = c.durationS;
    data.scores = c.steps;
    const std::vector<std::pair<double, double>> grey = GreySpans(data);
    // Stops on a different count, since the loop below reads both lists by the same index.
    ASSERT_EQ(grey.size(), c.grey.size()) << c.name;
    for (std::size_t i = 0; i < grey.size(); ++i) {
      EXPECT_NEAR(grey[i].first, c.grey[i].first, kToleranceS) << c.name;
      EXPECT_NEAR(grey[i].second, c.grey[i].second, kToleranceS) << c.name;
    }
    // The legend names the grey only when some is drawn.
    const bool legend = DrawFigure(data).find("no score (") != std::string::npos;
    EXPECT_EQ(legend, !c.grey.empty()) << c.name;
  }
}

struct LegendText {
  double x = 0.0, y = 0.0;
  std::string label;
};

// Every legend label of the figure with its position, in the order drawn.
std::vector<LegendText> LegendTexts(const std::string& svg) {
  std::vector<LegendText> texts;
  const std::string mark = "class=\"legend\">";
  for (std::size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
    const std::size_t open = svg.rfind("<text ", at);
    const std::size_t x = svg.find("x=\"", open) + 3;
    const std::size_t y = svg.find("y=\"", open) + 3;
    const std::size_t label = at + mark.size();
    texts.push_back({std::atof(svg.c_str() + x), std::atof(svg.c_str() + y),
                     svg.substr(label, svg.find("</text>", label) - label)});
  }
  return texts;
}

struct LegendCase {
  std::string name;
  std::size_t kept, removed, rejected, corrected;  // beats of each kind
  std::string scoreCaption;
  bool sliding;
};

TEST(Figure, EveryLegendEntryLiesInsideTheFigureWithoutOverlap) {
  constexpr double kFigureWidth = 1200.0;
  constexpr double kSymbolRoom = 28.0;  // the symbol and its gap, left of an entry's label
  const std::vector<LegendCase> cases = {
      {"few beats", 3, 1, 2, 0, "per segment", false},
      {"corrected, four- and five-digit counts", 81234, 1234, 2345, 1234, "after every value",
       false},
      {"corrected with a sliding window and a long caption", 99999, 9999, 9999, 9999,
       "of each 5 min segment, after every value", true},
  };
  for (const LegendCase& c : cases) {
    FigureData data = SmallFigure();
    data.beats.clear();
    double t = 0;
    const auto add = [&](std::size_t count, BeatStatus status, bool corrected) {
      for (std::size_t i = 0; i < count; ++i) {
        t += 0.8;
        data.beats.push_back({t, 800, status, corrected});
      }
    };
    add(c.kept - c.corrected, BeatStatus::kKept, false);
    add(c.corrected, BeatStatus::kKept, true);
    add(c.removed, BeatStatus::kRemoved, false);
    add(c.rejected, BeatStatus::kRejected, false);
    data.durationS = t;
    data.scores = {{0, t, 0.5}};
    data.correctedShown = c.corrected > 0;
    data.scoreCaption = c.scoreCaption;
    if (c.sliding) {
      data.sliding = {{1, 0.5, 40.0, 1.5}, {t, 0.2, 42.0, 2.5}};
      data.slidingCaption = "over the last 5 min";
    }
    const std::vector<LegendText> texts = LegendTexts(DrawFigure(data));
    ASSERT_GE(texts.size(), 6u) << c.name;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const LegendText& text = texts[i];
      EXPECT_GE(text.x - kSymbolRoom, 0.0) << c.name << ": " << text.label;
      EXPECT_LE(text.x + TextWidth(text.label, 13), kFigureWidth) << c.name << ": " << text.label;
      for (std::size_t j = 0; j < i; ++j) {  // entries sharing a row do not overlap
        const LegendText& other = texts[j];
        if (other.y == text.y) {
          const bool apart = other.x + TextWidth(other.label, 13) <= text.x - kSymbolRoom ||
                             text.x + TextWidth(text.label, 13) <= other.x - kSymbolRoom;
          EXPECT_TRUE(apart) << c.name << ": " << other.label << " / " << text.label;
        }
      }
    }
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [](const LegendText& text) { return text.label == "range limits"; }),
              texts.end())
        << c.name;
  }
}

TEST(Figure, MissingSpectrumAndPoincareSayWhy) {
  FigureData data = SmallFigure();
  data.spectrum.psd.clear();
  // The reason for a missing spectrum comes with the data and is shown as given, while the
  // Poincaré panel words its own from having too few intervals.
  data.spectrum.missingReason = "no spectrum: shorter than 2 min";
  data.poincare = {};
  const std::string svg = DrawFigure(data);
  EXPECT_NE(svg.find("no spectrum: shorter than 2 min"), std::string::npos);
  EXPECT_NE(svg.find("fewer than 2 accepted intervals"), std::string::npos);
  EXPECT_EQ(svg.find("<ellipse"), std::string::npos);
}

// The Poincaré plot pairs only neighbours: a break before an interval leaves its pair out.
TEST(Figure, PoincarePlotsOnlyPairsOfNeighbours) {
  // Counts the closed cells in the paths of class pairs: each cell ends with one z. Pairs falling
  // into the same cell could be drawn once, so the intervals used below keep their pairs apart.
  const auto pairCells = [](const FigureData& data) {
    const std::string svg = DrawFigure(data);
    std::size_t cells = 0;
    for (std::size_t at = svg.find("class=\"pairs\""); at != std::string::npos;
         at = svg.find("class=\"pairs\"", at + 1)) {
      const std::size_t end = svg.find("/>", at);
      cells += static_cast<std::size_t>(std::count(svg.begin() + static_cast<long>(at),
                                                   svg.begin() + static_cast<long>(end), 'z'));
    }
    return cells;
  };
  FigureData data = SmallFigure();
  data.poincare.intervalsMs = {800, 900, 1000};  // pairs (800, 900) and (900, 1000), apart
  // An empty list of breaks means that all intervals are neighbours.
  EXPECT_EQ(pairCells(data), 2u);
  data.poincare.breaksBefore = {false, false, true};
  // The break before 1000 removes only the pair (900, 1000).
  EXPECT_EQ(pairCells(data), 1u);
  data.poincare.breaksBefore = {false, true, true};
  // 900 now has a break on both sides, so it belongs to no pair and nothing is drawn.
  EXPECT_EQ(pairCells(data), 0u);
}

}  // namespace
}  // namespace kep::plot
