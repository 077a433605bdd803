#include "plot/figure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "plot/chart.h"
#include "plot/reduce.h"

namespace kep::plot {
namespace {

constexpr double kWidth = 1200.0;
constexpr double kHeight = 1170.0;
constexpr double kLeft = 90.0;
constexpr double kRight = 1110.0;
constexpr double kLegendRight = kWidth - 10.0;  // no legend text beyond it
constexpr Rect kTachogramFrame{kLeft, 104, kRight - kLeft, 300};
constexpr Rect kScoreFrame{kLeft, 494, kRight - kLeft, 170};
constexpr Rect kPoincareFrame{kLeft, 768, 340, 340};
constexpr Rect kSpectrumFrame{560, 768, kRight - 560, 340};
// With a sliding window, its panel takes the place of the Poincaré plot and the spectrum, which
// move down by kSlidingShift.
constexpr Rect kSlidingFrame{kLeft, 768, kRight - kLeft, 170};
constexpr double kSlidingShift = 274.0;
// An ECG strip goes below the rest, in a band of this height.
constexpr double kStripBand = 250.0;
constexpr double kStripPanelHeight = 170.0;
constexpr const char* kStripColour = "#222222";
constexpr const char* kStripBeatColour = "#d11a2a";
constexpr double kStripBeatRadius = 4.0;
constexpr double kRangeMarginMs = 100.0;  // tachogram room beyond the accepted range
constexpr double kSpectrumTopHz = 0.5;
constexpr double kLoneKeptRadius = 2.5;  // the one kept value, where there is no line to draw
constexpr double kRemovedRadius = 3.0;
constexpr double kRejectedRadius = 4.5;  // a diamond whose inscribed circle is 4.1 px in radius
// Markers of one kind in the same 2 px cell are drawn once: the cell's 2.8 px diagonal is inside
// every marker's inner radius, so each value left out still lies inside a drawn marker.
constexpr double kMarkerCellPx = 2.0;

constexpr const char* kKeptColour = "#1f4e8c";
constexpr const char* kRemovedColour = "#f28e00";
constexpr const char* kRejectedColour = "#d11a2a";
constexpr const char* kCorrectedColour = "#7b3fb5";
constexpr const char* kGuideColour = "#8c2d2d";
constexpr const char* kScoreColour = "#111111";
constexpr const char* kEllipseColour = "#c0182a";
constexpr const char* kNoScoreColour = "#9a9a9a";
constexpr const char* kSlidingColour = "#0b8a6f";
constexpr const char* kLfHfColour = "#b5487a";

// The class names are those the chart helpers and the panels write. The sizes of .heading (15),
// .legend (13) and .value (11) are repeated as numbers where TextWidth is called, so a change here
// needs the same change there, or legends and edge labels will be spaced wrongly.
constexpr const char* kStyleSheet =
    "text{font-family:'DejaVu Sans',Arial,Helvetica,sans-serif;fill:#222}"
    ".title{font-size:20px;font-weight:bold}.subtitle{font-size:14px}"
    ".heading{font-size:15px;font-weight:bold}.tick{font-size:12px;fill:#444}"
    ".label,.legend{font-size:13px}.note{font-size:12px}.value{font-size:11px;fill:#a01020}"
    ".grid{stroke:#e4e4e4;fill:none}.axis{stroke:#444;fill:none}.frame{fill:none;stroke:#444}";

// Fill keeps its default of "none", so a curve is not closed into a filled area.
Style Stroke(const std::string& colour, double width, const std::string& dash = "") {
  Style style;
  style.stroke = colour;
  style.strokeWidth = width;
  style.dash = dash;
  return style;
}

Style Fill(const std::string& colour, double opacity = 1.0) {
  Style style;
  style.fill = colour;
  style.opacity = opacity;
  return style;
}

// A filled marker with a thin dark rim, so overlapping markers stay distinguishable without
// dense clusters turning pale.
Style MarkerStyle(const std::string& colour) {
  Style style = Fill(colour);
  style.stroke = "#9a5a00";
  style.strokeWidth = 0.4;
  return style;
}

// The heading's baseline is 12 px above the frame, the same one the legends beside it use.
void Heading(SvgDocument& doc, const Rect& frame, const std::string& text) {
  doc.Text("text", TextAt(frame.x, frame.y - 12, "heading"), text);
}

// Where a legend can start on the heading's line: the heading's estimated width at 15 px, plus a
// gap of 24 px.
double HeadingEnd(const Rect& frame, const std::string& text) {
  return frame.x + TextWidth(text, 15) + 24;
}

void Note(SvgDocument& doc, const Rect& frame, const std::string& text) {
  doc.Text("text", TextAt(frame.x + frame.width / 2, frame.y + frame.height / 2, "label", "middle"),
           text);
}

// The elapsed-time axis from 0 to endS: up to 14 ticks, fewer where their labels would crowd
// (hours beyond a million are as wide as 10 characters).
Axis TimeAxis(double endS, double widthPx) {
  constexpr double kLabelRoom = 1.5;  // a label's width and half of it again between labels
  int most = 14;
  std::vector<Tick> ticks = TimeTicks(0, endS, most);
  while (most > 2 && !ticks.empty() &&
         kLabelRoom * TextWidth(ticks.back().label, 12) * static_cast<double>(ticks.size()) >
             widthPx) {
    ticks = TimeTicks(0, endS, --most);
  }
  return {ticks, "elapsed time (" + TimeAxisUnit(0, endS) + ")"};
}

// ---- tachogram ------------------------------------------------------------------------------

// The end of the time axis, shared by every panel over time: the recording's end, unless the
// values rejected at its end would take more of the axis than everything before them (one value
// of 10^14 ms is 27 million hours): then the end of the last value not rejected, and those values
// sit on the axis's right edge, so that the rest is not squeezed into one pixel column.
double TimeAxisEnd(const FigureData& data) {
  const auto last = std::find_if(data.beats.rbegin(), data.beats.rend(), [](const auto& beat) {
    return beat.status != BeatStatus::kRejected;
  });
  if (last != data.beats.rend() && data.beats.back().timeS - last->timeS > last->timeS) {
    return std::max(last->timeS, 1.0);
  }
  return std::max(data.durationS, 1.0);
}

PlotArea TachogramArea(const FigureData& data) {
  return PlotArea(kTachogramFrame, 0.0, TimeAxisEnd(data), data.rangeLowMs - kRangeMarginMs,
                  data.rangeHighMs + kRangeMarginMs);
}

std::vector<Point> PixelsOf(const FigureData& data, const PlotArea& area, BeatStatus status) {
  std::vector<Point> pixels;
  for (const TachogramPoint& beat : data.beats) {
    if (beat.status == status) {
      pixels.push_back(area.ToPixel(beat.timeS, beat.valueMs));
    }
  }
  return pixels;
}

// Corrected intervals that the analysis accepted (a rejected one has its own marker).
std::vector<Point> CorrectedPixels(const FigureData& data, const PlotArea& area) {
  std::vector<Point> pixels;
  for (const TachogramPoint& beat : data.beats) {
    if (beat.corrected && beat.status != BeatStatus::kRejected) {
      pixels.push_back(area.ToPixel(beat.timeS, beat.valueMs));
    }
  }
  return pixels;
}

// Dashed lines at the accepted range, their values written in the right margin.
void DrawRangeGuides(SvgDocument& doc, const FigureData& data, const PlotArea& area) {
  const Rect& frame = area.Frame();
  // Both limits lie kRangeMarginMs inside the drawn range, so the guides stay clear of the frame's
  // edges.
  for (const double limit : {data.rangeLowMs, data.rangeHighMs}) {
    const double y = area.Y()(limit);
    DrawLine(doc, {{frame.x, y}, {frame.Right(), y}}, Stroke(kGuideColour, 1.2, "6 4"));
    doc.Text("text", TextAt(frame.Right() + 6, y + 4, "note"), FormatNumber(limit, 0) + " ms");
  }
}

// Rejected values beyond the drawn range sit on the frame's edge with their value written beside
// them; values whose labels would overlap share one label: two different values listed ("4727,
// 7477"), more as their range ("4727–9120"), so a label stays short however many values it
// stands for.
class EdgeLabels {
 public:
  void Add(double x, bool top, double value) {
    std::vector<Label>& row = top ? m_top : m_bottom;
    if (!row.empty() && x + 7 <= row.back().x + TextWidth(row.back().Text(), 11) + 4) {
      row.back().Add(value);
    } else {
      row.emplace_back();
      row.back().x = x + 7;
      row.back().Add(value);
    }
  }

  void Draw(SvgDocument& doc, const Rect& frame) const {
    for (const Label& label : m_top) {
      Draw(doc, frame, label, frame.y + 14);
    }
    for (const Label& label : m_bottom) {
      Draw(doc, frame, label, frame.Bottom() - 6);
    }
  }

 private:
  struct Label {
    double x = 0.0;
    // The first different values as written, in order: beyond two only the range is shown, so
    // no more are kept, and a label costs the same however many values share it.
    std::vector<std::string> shown;
    double low = 0.0;
    double high = 0.0;

    void Add(double value) {
      low = shown.empty() ? value : std::min(low, value);
      high = shown.empty() ? value : std::max(high, value);
      std::string text = FormatNumber(value, 0);
      if (shown.size() <= 2 && std::find(shown.begin(), shown.end(), text) == shown.end()) {
        shown.push_back(std::move(text));
      }
    }

    [[nodiscard]] std::string Text() const {
      if (shown.size() <= 2) {
        return shown.size() == 1 ? shown.front() : shown.front() + ", " + shown.back();
      }
      return FormatNumber(low, 0) + "–" + FormatNumber(high, 0);
    }
  };
  // Beside its marker, or before it where it would run out of the frame (a value at the right
  // edge, at the end of the time axis).
  static void Draw(SvgDocument& doc, const Rect& frame, const Label& label, double y) {
    const std::string text = label.Text();
    if (label.x + TextWidth(text, 11) <= frame.Right()) {
      doc.Text("text", TextAt(label.x, y, "value"), text);
    } else {
      doc.Text("text", TextAt(label.x - 14, y, "value", "end"), text);
    }
  }

  std::vector<Label> m_top;
  std::vector<Label> m_bottom;
};

std::vector<Point> RejectedPixels(SvgDocument& doc, const FigureData& data, const PlotArea& area) {
  const Rect& frame = area.Frame();
  EdgeLabels labels;
  std::vector<Point> pixels;
  for (const TachogramPoint& beat : data.beats) {
    if (beat.status != BeatStatus::kRejected) {
      continue;
    }
    Point p = area.ToPixel(std::min(beat.timeS, area.X().DomainHigh()), beat.valueMs);
    if (!area.Y().Contains(beat.valueMs)) {
      const bool top = beat.valueMs > area.Y().DomainHigh();
      p.y = top ? frame.y : frame.Bottom();
      labels.Add(p.x, top, beat.valueMs);
    }
    pixels.push_back(p);
  }
  labels.Draw(doc, frame);
  return OnePerCell(pixels, kMarkerCellPx);
}

// A count with thousands separators, "100,213".
std::string Thousands(std::size_t count) {
  // Commas go in from the right, so the positions still to come are not displaced: "1234567"
  // becomes "1234,567" and then "1,234,567". Three digits or fewer stay as they are.
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3; at -= 3) {
    digits.insert(at - 3, ",");
  }
  return digits;
}

// Counts beats in the data, not drawn markers, of which there can be fewer after thinning.
std::size_t CountOf(const FigureData& data, BeatStatus status) {
  return static_cast<std::size_t>(
      std::count_if(data.beats.begin(), data.beats.end(),
                    [status](const TachogramPoint& beat) { return beat.status == status; }));
}

void DrawTachogramLegend(SvgDocument& doc, const FigureData& data, const std::string& heading) {
  LegendEntry kept{LegendEntry::Kind::kLine,
                   "kept intervals (" + Thousands(CountOf(data, BeatStatus::kKept)) + ")",
                   Stroke(kKeptColour, 1.5)};
  LegendEntry removed{
      LegendEntry::Kind::kMarker,
      "removed by 3-sigma passes (" + Thousands(CountOf(data, BeatStatus::kRemoved)) + ")",
      MarkerStyle(kRemovedColour), MarkerShape::kCircle};
  LegendEntry rejected{LegendEntry::Kind::kMarker,
                       "rejected, outside " + FormatNumber(data.rangeLowMs, 0) + "-" +
                           FormatNumber(data.rangeHighMs, 0) + " ms (" +
                           Thousands(CountOf(data, BeatStatus::kRejected)) + ")",
                       MarkerStyle(kRejectedColour), MarkerShape::kDiamond};
  LegendEntry limits{LegendEntry::Kind::kLine, "range limits", Stroke(kGuideColour, 1.2, "6 4")};
  std::vector<LegendEntry> entries{kept, removed, rejected};
  if (data.correctedShown) {
    const std::size_t count = static_cast<std::size_t>(
        std::count_if(data.beats.begin(), data.beats.end(),
                      [](const TachogramPoint& beat) { return beat.corrected; }));
    entries.push_back({LegendEntry::Kind::kMarker, "corrected (" + Thousands(count) + ")",
                       MarkerStyle(kCorrectedColour), MarkerShape::kSquare});
  }
  entries.push_back(limits);
  DrawLegend(doc, HeadingEnd(kTachogramFrame, heading), kTachogramFrame.y - 12, entries,
             kLegendRight);
}

void DrawTachogram(SvgDocument& doc, const FigureData& data) {
  const PlotArea area = TachogramArea(data);
  const double duration = area.X().DomainHigh();
  // The counts of the marked values ride along, since markers in one cell are drawn once.
  doc.Open("g", {{"id", "tachogram"},
                 {"data-time-s", "0 " + FormatNumber(duration, 3)},
                 {"data-value-ms", FormatNumber(area.Y().DomainLow(), 3) + " " +
                                       FormatNumber(area.Y().DomainHigh(), 3)},
                 {"data-removed", std::to_string(CountOf(data, BeatStatus::kRemoved))},
                 {"data-rejected", std::to_string(CountOf(data, BeatStatus::kRejected))}});
  const std::string heading = "RR intervals";
  Heading(doc, kTachogramFrame, heading);
  DrawTachogramLegend(doc, data, heading);
  DrawAxes(doc, area, TimeAxis(duration, kRight - kLeft),
           {NumberTicks(area.Y().DomainLow(), area.Y().DomainHigh(), 8), "RR interval (ms)"});
  DrawRangeGuides(doc, data, area);
  const std::vector<Point> kept = PixelsOf(data, area, BeatStatus::kKept);
  if (kept.size() == 1) {  // a line through one point draws nothing
    DrawMarkers(doc, kept, MarkerShape::kCircle, kLoneKeptRadius, Fill(kKeptColour), "kept");
  } else {
    DrawLine(doc, ReduceToPixelColumns(kept), Stroke(kKeptColour, 1.0), "kept");
  }
  if (data.correctedShown) {
    DrawMarkers(doc, OnePerCell(CorrectedPixels(data, area), kMarkerCellPx), MarkerShape::kSquare,
                kRemovedRadius, MarkerStyle(kCorrectedColour), "corrected");
  }
  DrawMarkers(doc, OnePerCell(PixelsOf(data, area, BeatStatus::kRemoved), kMarkerCellPx),
              MarkerShape::kCircle, kRemovedRadius, MarkerStyle(kRemovedColour), "removed");
  DrawMarkers(doc, RejectedPixels(doc, data, area), MarkerShape::kDiamond, kRejectedRadius,
              MarkerStyle(kRejectedColour), "rejected");
  doc.Close();
}

// ---- stress score ---------------------------------------------------------------------------

constexpr const char* kIndexColours[] = {"#d9f0d3", "#eef6d8", "#f7f7f7", "#fde6cf", "#f9cccc"};

void DrawIndexBands(SvgDocument& doc, const FigureData& data, const PlotArea& area) {
  const Rect& frame = area.Frame();
  for (std::size_t i = 0; i < data.indexBands.size(); ++i) {
    const Band& band = data.indexBands[i];
    // Bands are cut to the drawn range, so one that reaches past -3 or 3 ends at the frame. The
    // higher value gives the smaller pixel y, hence the rectangle's top.
    const double top = area.Y()(std::min(band.high, area.Y().DomainHigh()));
    const double bottom = area.Y()(std::max(band.low, area.Y().DomainLow()));
    // The colours repeat after five bands, which keeps the index inside the array for longer
    // lists.
    DrawRect(doc, {frame.x, top, frame.width, bottom - top}, Fill(kIndexColours[i % 5]));
    doc.Text("text", TextAt(frame.Right() + 10, (top + bottom) / 2 + 5, "label"), band.name);
  }
  doc.Text("text", TextAt(frame.Right() + 10, frame.y - 4, "note"), "index");
}

// Runs of contiguous steps that have a score, as step-shaped lines in pixels.
double ShiftOf(const FigureData& data) {
  // DrawFigure draws the sliding panel on the same condition, so the space and the panel appear
  // together.
  return data.sliding.empty() ? 0.0 : kSlidingShift;
}

// The frame is a copy, so the shared constant keeps its position.
Rect Below(Rect frame, const FigureData& data) {
  frame.y += ShiftOf(data);
  return frame;
}

// Lines through the points that have a value, broken where one has none, as the pixels show
// them.
template <typename ValueOf>
std::vector<std::vector<Point>> SlidingLines(const FigureData& data, const PlotArea& area,
                                             ValueOf valueOf) {
  std::vector<std::vector<Point>> lines(1);
  for (const SlidingPoint& point : data.sliding) {
    if (point.timeS > area.X().DomainHigh()) {
      break;  // after the values at the axis's end
    }
    const std::optional<double> value = valueOf(point);
    if (!value) {
      if (!lines.back().empty()) {
        lines.emplace_back();
      }
      continue;
    }
    lines.back().push_back(area.ToPixel(point.timeS, *value));
  }
  for (std::vector<Point>& line : lines) {
    line = ReduceToPixelColumns(line);
  }
  return lines;
}

std::vector<std::vector<Point>> ScoreRuns(const FigureData& data, const PlotArea& area) {
  std::vector<std::vector<Point>> runs;
  bool joined = false;
  double lastEnd = 0.0;
  const double axisEnd = area.X().DomainHigh();
  for (const ScoreStep& step : data.scores) {
    if (step.startS >= axisEnd) {
      break;
    }
    if (!step.score) {
      joined = false;
      continue;
    }
    if (!joined || step.startS != lastEnd) {
      runs.emplace_back();
    }
    runs.back().push_back(area.ToPixel(step.startS, *step.score));
    runs.back().push_back(area.ToPixel(std::min(step.endS, axisEnd), *step.score));
    joined = true;
    lastEnd = step.endS;
  }
  return runs;
}

// The runs as the pixels can show them: the runs narrower than a pixel that start in the same
// pixel column are joined into one line through their first, lowest, highest and last points (the
// gaps between them are narrower still), and a wider run keeps its columns' extremes, so the score
// costs what the panel's width allows however short the segments are.
std::vector<std::vector<Point>> ScoreLines(const std::vector<std::vector<Point>>& runs) {
  std::vector<std::vector<Point>> lines;
  std::vector<Point> narrow;  // the narrow runs so far that start in the current column
  // Turns the collected narrow runs into one line and empties the collection; with none collected
  // it does nothing, so it can be called at every boundary.
  const auto flush = [&lines, &narrow] {
    if (!narrow.empty()) {
      lines.push_back(ReduceToOneColumn(narrow));
      narrow.clear();
    }
  };
  for (const std::vector<Point>& run : runs) {
    // Relies on runs not being empty, which holds for ScoreRuns: it adds two points to each run it
    // opens.
    if (run.back().x - run.front().x >= 1.0) {
      // Narrow runs collected so far lie to the left of this one, so they go out first to keep the
      // lines in time order.
      flush();
      lines.push_back(ReduceToPixelColumns(run));
      continue;
    }
    // The column is the whole part of the start: runs starting at 200.1 and 200.9 are joined, one
    // starting at 201.0 begins the next group.
    if (!narrow.empty() && std::floor(narrow.front().x) != std::floor(run.front().x)) {
      flush();
    }
    narrow.insert(narrow.end(), run.begin(), run.end());
  }
  // The last group has no later run to trigger its output.
  flush();
  return lines;
}

// The stretches of the time axis without a score, in pixels: the steps without one, joined where
// they meet, and whatever the steps leave uncovered up to the axis' end. A stretch narrower than
// a pixel is left out.
std::vector<std::pair<double, double>> MissingScoreSpans(const FigureData& data,
                                                         const PlotArea& area) {
  const double axisEnd = area.X().DomainHigh();
  std::vector<std::pair<double, double>> spans;  // in seconds
  // Cuts a stretch at the axis' end, drops it if nothing is left, and merges it with the previous
  // one if they touch or overlap. Only the last span is compared, so stretches must come in order
  // of time.
  const auto missing = [&spans, axisEnd](double from, double to) {
    to = std::min(to, axisEnd);
    if (from >= to) {
      return;
    }
    if (!spans.empty() && from <= spans.back().second) {
      spans.back().second = std::max(spans.back().second, to);
    } else {
      spans.emplace_back(from, to);
    }
  };
  // The time up to which steps have been seen. Example with the axis ending at 300 s: a scored
  // step 0-60, one without a score 60-120 and a scored one 180-240. The second adds 60-120, the
  // gap before the third extends it to 60-180, and the rest after the last step adds 240-300.
  double covered = area.X().DomainLow();
  for (const ScoreStep& step : data.scores) {
    missing(covered, step.startS);
    if (!step.score) {
      missing(step.startS, step.endS);
    }
    // The maximum keeps a step that ends earlier than a previous one from moving the mark back and
    // reporting covered time as missing.
    covered = std::max(covered, step.endS);
  }
  missing(covered, axisEnd);
  std::vector<std::pair<double, double>> pixels;
  for (const auto& [from, to] : spans) {
    const double left = area.X()(from);
    const double right = area.X()(to);
    // Tested after merging, so short stretches that touch are shown once together they reach a
    // pixel.
    if (right - left >= 1.0) {
      pixels.emplace_back(left, right);
    }
  }
  return pixels;
}

void DrawMissingScores(SvgDocument& doc, const std::vector<std::pair<double, double>>& spans,
                       const Rect& frame) {
  for (const auto& [left, right] : spans) {
    // Partly transparent, so the index bands behind stay recognisable.
    DrawRect(doc, {left, frame.y, right - left, frame.height}, Fill(kNoScoreColour, 0.45));
  }
}

void DrawScore(SvgDocument& doc, const FigureData& data) {
  const PlotArea area(kScoreFrame, 0.0, TimeAxisEnd(data), -3.0, 3.0);
  const double duration = area.X().DomainHigh();
  doc.Open("g", {{"id", "score"}});
  const std::string heading = "Stress score";
  Heading(doc, kScoreFrame, heading);
  std::vector<LegendEntry> legend = {
      {LegendEntry::Kind::kLine, "score " + data.scoreCaption, Stroke(kScoreColour, 2.0)}};
  const std::vector<std::pair<double, double>> missing = MissingScoreSpans(data, area);
  if (!missing.empty()) {
    legend.push_back({LegendEntry::Kind::kSwatch, "no score (fewer than 3 intervals)",
                      Fill(kNoScoreColour, 0.45)});
  }
  if (!data.sliding.empty()) {
    legend.push_back({LegendEntry::Kind::kLine, "sliding score " + data.slidingCaption,
                      Stroke(kSlidingColour, 2.0)});
  }
  legend.push_back({LegendEntry::Kind::kSwatch, "background: stress index 1 (low) to 5 (high)",
                    Fill(kIndexColours[4])});
  DrawLegend(doc, HeadingEnd(kScoreFrame, heading), kScoreFrame.y - 12, legend, kLegendRight);
  DrawIndexBands(doc, data, area);
  DrawMissingScores(doc, missing, kScoreFrame);
  DrawAxes(doc, area, TimeAxis(duration, kRight - kLeft), {NumberTicks(-3, 3, 6), "score"});
  DrawLines(doc, ScoreLines(ScoreRuns(data, area)), Stroke(kScoreColour, 1.6), "score-line");
  if (!data.sliding.empty()) {
    DrawLines(doc, SlidingLines(data, area, [](const SlidingPoint& p) { return p.score; }),
              Stroke(kSlidingColour, 1.4), "sliding-score-line");
  }
  doc.Close();
}

// RMSSD on the left axis, LF/HF on a log axis at the right, both over the sliding window.
void DrawSlidingPanel(SvgDocument& doc, const FigureData& data) {
  double rmssdHigh = 10.0;
  double lfHfLow = 0.1;
  double lfHfHigh = 10.0;
  for (const SlidingPoint& point : data.sliding) {
    rmssdHigh = std::max(rmssdHigh, point.rmssdMs.value_or(0.0));
    if (point.lfHf && *point.lfHf > 0.0) {
      lfHfLow = std::min(lfHfLow, *point.lfHf);
      lfHfHigh = std::max(lfHfHigh, *point.lfHf);
    }
  }
  const double duration = TimeAxisEnd(data);
  const double top = std::ceil(rmssdHigh / 10.0) * 10.0;
  const PlotArea rmssd(kSlidingFrame, 0.0, duration, 0.0, top);
  const double low = std::floor(std::log10(lfHfLow));
  const double high = std::ceil(std::log10(lfHfHigh));
  const PlotArea ratio(kSlidingFrame, 0.0, duration, low, high);
  doc.Open("g", {{"id", "sliding"}});
  const std::string heading = "Sliding window " + data.slidingCaption;
  Heading(doc, kSlidingFrame, heading);
  DrawLegend(doc, HeadingEnd(kSlidingFrame, heading), kSlidingFrame.y - 12,
             {{LegendEntry::Kind::kLine, "RMSSD (ms, left)", Stroke(kSlidingColour, 2.0)},
              {LegendEntry::Kind::kLine, "LF/HF (log scale, right)", Stroke(kLfHfColour, 2.0)}},
             kLegendRight);
  DrawAxes(doc, rmssd, TimeAxis(duration, kRight - kLeft), {NumberTicks(0, top, 5), "RMSSD (ms)"});
  for (double decade = low; decade <= high; decade += 1.0) {
    doc.Text("text",
             TextAt(kSlidingFrame.x + kSlidingFrame.width + 6, ratio.Y()(decade) + 4, "tick"),
             decade >= 0 ? std::to_string(static_cast<long long>(std::pow(10.0, decade)))
                         : "0." + std::string(static_cast<std::size_t>(-decade - 1), '0') + "1");
  }
  DrawLines(doc, SlidingLines(data, rmssd, [](const SlidingPoint& p) { return p.rmssdMs; }),
            Stroke(kSlidingColour, 1.4), "sliding-rmssd-line");
  DrawLines(doc,
            SlidingLines(data, ratio,
                         [](const SlidingPoint& p) -> std::optional<double> {
                           if (!p.lfHf || !(*p.lfHf > 0.0)) {
                             return std::nullopt;
                           }
                           return std::log10(*p.lfHf);
                         }),
            Stroke(kLfHfColour, 1.4), "sliding-lf-hf-line");
  doc.Close();
}

// ---- ECG strip ------------------------------------------------------------------------------

double StripBand(const FigureData& data) {
  return data.strip.values.empty() ? 0.0 : kStripBand;
}

// The lead's samples as a line (broken at missing ones), each beat a marker on it.
void DrawStrip(SvgDocument& doc, const FigureData& data) {
  const EcgStrip& strip = data.strip;
  const Rect frame{kLeft, kHeight + ShiftOf(data) + 40, kRight - kLeft, kStripPanelHeight};
  double low = 0.0;
  double high = 0.0;
  for (const double value : strip.values) {
    if (std::isfinite(value)) {
      low = std::min(low, value);
      high = std::max(high, value);
    }
  }
  const double margin = std::max(0.05 * (high - low), 1e-9);
  const double duration = static_cast<double>(strip.values.size()) / strip.rateHz;
  const PlotArea area(frame, 0.0, duration, low - margin, high + margin);
  doc.Open("g", {{"id", "ecg-strip"}});
  const std::string heading = "ECG, " + strip.caption + ", with the detected beats";
  Heading(doc, frame, heading);
  DrawAxes(doc, area, TimeAxis(duration, frame.width),
           {NumberTicks(low - margin, high + margin, 5),
            "ECG" + (strip.unit.empty() ? std::string() : " (" + strip.unit + ")")});
  std::vector<std::vector<Point>> runs(1);
  for (std::size_t i = 0; i < strip.values.size(); ++i) {
    if (!std::isfinite(strip.values[i])) {
      runs.emplace_back();
      continue;
    }
    runs.back().push_back(area.ToPixel(static_cast<double>(i) / strip.rateHz, strip.values[i]));
  }
  DrawLines(doc, runs, Stroke(kStripColour, 1.0), "ecg-line");
  std::vector<Point> beats;
  for (const double seconds : strip.beatsS) {
    const auto sample = static_cast<std::size_t>(std::llround(seconds * strip.rateHz));
    if (sample < strip.values.size() && std::isfinite(strip.values[sample])) {
      beats.push_back(area.ToPixel(seconds, strip.values[sample]));
    }
  }
  DrawMarkers(doc, beats, MarkerShape::kTriangleDown, kStripBeatRadius,
              MarkerStyle(kStripBeatColour), "ecg-beat");
  doc.Close();
}

// ---- Poincaré -------------------------------------------------------------------------------

std::pair<double, double> PoincareDomain(const std::vector<double>& intervals) {
  if (intervals.empty()) {
    return {300.0, 1600.0};
  }
  const auto [low, high] = std::minmax_element(intervals.begin(), intervals.end());
  // Adds 20 ms on each side and rounds outwards to whole hundreds: 612 to 1043 ms becomes 500 to
  // 1100. Equal intervals still give a range, 700 to 900 for 800 ms.
  return {std::floor((*low - 20.0) / 100.0) * 100.0, std::ceil((*high + 20.0) / 100.0) * 100.0};
}

// Pixels per side of a density cell: wider than the 7.8 ms step of 128 Hz recordings at this
// scale, so quantised values leave no empty stripes in the cloud.
constexpr double kCell = 3.0;

// Pairs binned into cells of a few pixels; each occupied cell is drawn once, darker the more
// pairs fall in it, so the cloud of 100,000 pairs costs what a screen can show.
void DrawDensity(SvgDocument& doc, const PoincareData& poincare, const PlotArea& area) {
  const std::vector<double>& x = poincare.intervalsMs;
  const std::vector<bool>& breaks = poincare.breaksBefore;
  std::vector<std::uint64_t> cells;
  cells.reserve(x.size());
  // Written as i + 1 < size because size - 1 would wrap round for an empty list.
  for (std::size_t i = 0; i + 1 < x.size(); ++i) {
    // A break before the later interval means the two are not a pair. The length test lets the
    // list of breaks be shorter than the intervals; those past its end count as unbroken.
    if (i + 1 < breaks.size() && breaks[i + 1]) {
      continue;
    }
    const Point p = area.ToPixel(x[i], x[i + 1]);
    // Negative positions are raised to 0 first, since converting a negative double to an unsigned
    // integer is undefined.
    const auto column = static_cast<std::uint64_t>(std::max(0.0, std::floor(p.x / kCell)));
    const auto row = static_cast<std::uint64_t>(std::max(0.0, std::floor(p.y / kCell)));
    // Column in the upper 32 bits and row in the lower, so one integer sort brings equal cells
    // together. A point at (100.5, 800) falls in column 33, row 266, and is drawn as the cell at
    // (99, 798).
    cells.push_back(column << 32 | row);
  }
  std::sort(cells.begin(), cells.end());
  // Cells holding 1-2, 3-9, 10-29 and 30 or more pairs get the four opacities in turn.
  static constexpr std::size_t kLevelFloor[] = {1, 3, 10, 30};
  static constexpr double kLevelOpacity[] = {0.5, 0.65, 0.82, 1.0};
  // One path per opacity, so the whole cloud takes at most four elements.
  std::string paths[4];
  for (std::size_t i = 0; i < cells.size();) {
    std::size_t j = i;
    // Measures the run of equal cells from i; it covers at least cell i itself, so the outer loop
    // moves on each time.
    while (j < cells.size() && cells[j] == cells[i]) {
      ++j;
    }
    const std::size_t count = j - i;
    std::size_t level = 0;
    while (level + 1 < 4 && count >= kLevelFloor[level + 1]) {
      ++level;
    }
    const double px = static_cast<double>(cells[i] >> 32) * kCell;
    const double py = static_cast<double>(cells[i] & 0xFFFFFFFFu) * kCell;
    paths[level] += "M" + FormatNumber(px) + " " + FormatNumber(py) + "h" + FormatNumber(kCell) +
                    "v" + FormatNumber(kCell) + "h" + FormatNumber(-kCell) + "z";
    i = j;
  }
  for (std::size_t level = 0; level < 4; ++level) {
    if (!paths[level].empty()) {
      doc.Element("path", {{"class", "pairs"},
                           {"fill", kKeptColour},
                           {"opacity", FormatNumber(kLevelOpacity[level], 2)},
                           {"d", paths[level]}});
    }
  }
}

void DrawEllipse(SvgDocument& doc, const PoincareData& data, const PlotArea& area) {
  // The ellipse needs all three values; without one of them nothing is drawn, while the key still
  // prints "none" for a missing SD1 or SD2.
  if (!data.sd1Ms || !data.sd2Ms || !data.meanMs) {
    return;
  }
  const Point centre = area.ToPixel(*data.meanMs, *data.meanMs);
  // One factor serves both radii because frame and domain are the same on both axes. With 340 px
  // for 600 ms it is 0.567 px per ms, so an SD2 of 60 ms is drawn as 34 px.
  const double perMs = area.Frame().width / (area.X().DomainHigh() - area.X().DomainLow());
  const std::string cx = FormatNumber(centre.x);
  const std::string cy = FormatNumber(centre.y);
  // SD2 is the radius along the identity line. SVG's positive angles turn clockwise on the page,
  // so -45 degrees points the long axis up to the right, where that line runs.
  doc.Element("ellipse", {{"cx", cx},
                          {"cy", cy},
                          {"rx", FormatNumber(*data.sd2Ms * perMs)},
                          {"ry", FormatNumber(*data.sd1Ms * perMs)},
                          {"transform", "rotate(-45 " + cx + " " + cy + ")"},
                          {"fill", "none"},
                          {"stroke", kEllipseColour},
                          {"stroke-width", "2"}});
}

std::string Milliseconds(const std::optional<double>& value) {
  return value ? FormatNumber(*value, 1) + " ms" : "none";
}

void DrawPoincareKey(SvgDocument& doc, const PoincareData& data, const Rect& frame) {
  DrawRect(doc, {frame.x + 6, frame.y + 6, 196, 66}, Fill("#ffffff", 0.85));
  const double x = frame.x + 12;
  doc.Text("text", TextAt(x, frame.y + 23, "legend"),
           "SD1 " + Milliseconds(data.sd1Ms) + ", SD2 " + Milliseconds(data.sd2Ms));
  DrawLegend(doc, x, frame.y + 43,
             {{LegendEntry::Kind::kLine, "SD1/SD2 ellipse", Stroke(kEllipseColour, 2.0)}},
             kLegendRight);
  DrawLegend(doc, x, frame.y + 63,
             {{LegendEntry::Kind::kLine, "identity line", Stroke("#666666", 1.0, "5 4")}},
             kLegendRight);
}

void DrawPoincare(SvgDocument& doc, const FigureData& data) {
  const auto [low, high] = PoincareDomain(data.poincare.intervalsMs);
  const Rect frame = Below(kPoincareFrame, data);
  const PlotArea area(frame, low, high, low, high);
  doc.Open("g", {{"id", "poincare"}});
  Heading(doc, frame, "Poincaré plot of accepted intervals");
  DrawAxes(doc, area, {NumberTicks(low, high, 8), "RR(n) (ms)"},
           {NumberTicks(low, high, 8), "RR(n+1) (ms)"});
  DrawLine(doc, {area.ToPixel(low, low), area.ToPixel(high, high)}, Stroke("#666666", 1.0, "5 4"));
  // The panel is still completed after the note: DrawDensity finds no pair in fewer than two
  // intervals and adds nothing.
  if (data.poincare.intervalsMs.size() < 2) {
    Note(doc, frame, "fewer than 2 accepted intervals");
  }
  DrawDensity(doc, data.poincare, area);
  DrawEllipse(doc, data.poincare, area);
  // After the cloud and the ellipse, so that the key's box covers them.
  DrawPoincareKey(doc, data.poincare, frame);
  doc.Close();
}

// ---- spectrum -------------------------------------------------------------------------------

constexpr const char* kBandColours[] = {"#e6e0f0", "#dbe9f6", "#e0f2e0"};

// Decades of the densities to show: from the highest one down to the lowest value inside the
// bands, at most six decades, so the high-frequency structure shows under a large slow peak.
std::pair<double, double> DensityDecades(const SpectrumData& spectrum) {
  double high = 0.0;
  double low = 0.0;
  // Takes the first band's lower edge as the start of the banded range, so the bands must be in
  // rising order of frequency.
  const double bandsLow = spectrum.bands.empty() ? 0.0 : spectrum.bands.front().low;
  for (std::size_t i = 0; i < spectrum.psd.size(); ++i) {
    const double f = spectrum.frequencyHz[i];
    const double psd = spectrum.psd[i];
    if (f <= kSpectrumTopHz && psd > 0.0) {
      high = std::max(high, psd);
      // Zero means that no value was found yet, which is unambiguous because only positive
      // densities get here.
      if (f >= bandsLow && (low == 0.0 || psd < low)) {
        low = psd;
      }
    }
  }
  // Without a positive density there is no logarithm to take; one decade keeps the scale valid.
  if (high <= 0.0) {
    return {0.0, 1.0};
  }
  // A highest density of 48,000 gives 5 and a lowest of 0.002 gives -3; the limit of six decades
  // then raises the bottom to -1, so the axis runs from 0.1 to 100,000.
  const double top = std::ceil(std::log10(high));
  const double bottom = low > 0.0 ? std::floor(std::log10(low)) : top - 1.0;
  // The second maximum keeps at least one decade: if the highest and lowest densities are both
  // 100, top and bottom are both 2 and the axis runs from 2 to 3.
  return {std::max(bottom, top - 6.0), std::max(top, bottom + 1.0)};
}

std::string Power(const std::optional<double>& power) {
  // Two decimals below 10, none from there on, so small powers do not round to a bare digit.
  return power ? FormatNumber(*power, *power < 10 ? 2 : 0) + " ms²" : "none";
}

void DrawBands(SvgDocument& doc, const SpectrumData& data, const PlotArea& area) {
  const Rect& frame = area.Frame();
  for (std::size_t i = 0; i < data.bands.size(); ++i) {
    const Band& band = data.bands[i];
    const double left = area.X()(band.low);
    // Cut at the axis' end, so a band reaching beyond it stays inside the frame.
    const double right = area.X()(std::min(band.high, area.X().DomainHigh()));
    DrawRect(doc, {left, frame.y, right - left, frame.height}, Fill(kBandColours[i % 3]));
    doc.Text("text", TextAt((left + right) / 2, frame.Bottom() - 8, "note", "middle"), band.name);
  }
}

void DrawBandPowers(SvgDocument& doc, const SpectrumData& data, const Rect& frame) {
  const double width = 236;
  const double height = 20.0 * static_cast<double>(data.bands.size()) + 10;
  const double left = frame.Right() - width - 8;
  DrawRect(doc, {left, frame.y + 8, width, height}, Fill("#ffffff", 0.85));
  for (std::size_t i = 0; i < data.bands.size(); ++i) {
    const Band& band = data.bands[i];
    const double y = frame.y + 28 + 20.0 * static_cast<double>(i);
    Style swatch = Fill(kBandColours[i % 3]);
    swatch.stroke = "#999999";
    DrawLegend(doc, left + 8, y,
               {{LegendEntry::Kind::kSwatch,
                 band.name + " " + FormatNumber(band.low, 4) + "-" + FormatNumber(band.high, 2) +
                     " Hz: " + Power(band.power),
                 swatch}},
               kLegendRight);
  }
}

void DrawSpectrum(SvgDocument& doc, const FigureData& data) {
  const SpectrumData& spectrum = data.spectrum;
  const auto [bottom, top] = DensityDecades(spectrum);
  const Rect frame = Below(kSpectrumFrame, data);
  // The y domain holds powers of ten, so densities must be passed as log10.
  const PlotArea area(frame, 0.0, kSpectrumTopHz, bottom, top);
  doc.Open("g", {{"id", "spectrum"}});
  Heading(doc, frame, "Lomb-Scargle spectrum of accepted intervals");
  DrawBands(doc, spectrum, area);
  // Without a spectrum the y axis gets no ticks, since its decades are then just the fallback
  // range.
  DrawAxes(doc, area, {NumberTicks(0, kSpectrumTopHz, 10), "frequency (Hz)"},
           {spectrum.psd.empty() ? std::vector<Tick>{} : PowerOfTenTicks(bottom, top),
            "PSD (ms²/Hz, log scale)"});
  std::vector<Point> curve;
  for (std::size_t i = 0; i < spectrum.psd.size() && i < spectrum.frequencyHz.size(); ++i) {
    if (spectrum.frequencyHz[i] <= kSpectrumTopHz) {
      // A density of zero has no logarithm and goes to the bottom. Values below the drawn decades
      // are raised there too, so the curve runs along the frame's lower edge instead of leaving
      // it.
      const double decade = spectrum.psd[i] > 0.0 ? std::log10(spectrum.psd[i]) : bottom;
      curve.push_back(area.ToPixel(spectrum.frequencyHz[i], std::max(decade, bottom)));
    }
  }
  DrawLine(doc, curve, Stroke(kKeptColour, 1.4), "psd");
  // The curve is also empty if no frequency lies within the axis; the reason supplied with the
  // data is then written in the frame.
  if (curve.empty()) {
    Note(doc, frame, spectrum.missingReason);
  }
  // Placed after the curve, so that the box with the powers stays readable over a tall peak.
  DrawBandPowers(doc, spectrum, frame);
  doc.Close();
}

}  // namespace

std::string DrawFigure(const FigureData& data) {
  const double height = kHeight + ShiftOf(data) + StripBand(data);
  SvgDocument doc(kWidth, height);
  doc.Text("title", {}, data.title);
  doc.Text("style", {}, kStyleSheet);
  DrawRect(doc, {0, 0, kWidth, height}, Fill("#ffffff"));
  doc.Text("text", TextAt(kLeft, 32, "title"), data.title);
  doc.Text("text", TextAt(kLeft, 56, "subtitle"), data.subtitle);
  DrawTachogram(doc, data);
  DrawScore(doc, data);
  if (!data.sliding.empty()) {
    DrawSlidingPanel(doc, data);
  }
  DrawPoincare(doc, data);
  DrawSpectrum(doc, data);
  if (!data.strip.values.empty()) {
    DrawStrip(doc, data);
  }
  return doc.Finish();
}

// Gives the tachogram's frame in pixels and the time and value ranges it spans, so that a caller
// can convert between page positions and data. The braces fill the result by position, so their
// order must match the struct's fields; the 0.0 is the start of the time axis.
TachogramGeometry TachogramLayout(const FigureData& data) {
  const PlotArea area = TachogramArea(data);
  const Rect& frame = area.Frame();
  return {frame.x,
          frame.y,
          frame.width,
          frame.height,
          0.0,
          area.X().DomainHigh(),
          area.Y().DomainLow(),
          area.Y().DomainHigh()};
}

}  // namespace kep::plot
