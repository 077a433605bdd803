#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kep::plot {

// What became of one input value.
enum class BeatStatus {
  kKept,      // accepted and still in the stored series at the end of its measurement
  kRejected,  // outside the accepted range, never stored
  kRemoved,   // accepted, then removed by an outlier pass
};

struct TachogramPoint {
  double timeS = 0.0;  // end of the interval, from the start of the recording
  double valueMs = 0.0;
  BeatStatus status = BeatStatus::kKept;
  bool corrected = false;  // an interval that a correction of the values read formed
};

// A score held from startS to endS; no score (too few intervals) leaves a gap.
struct ScoreStep {
  double startS = 0.0;
  double endS = 0.0;
  std::optional<double> score;
};

// A horizontal band of the score axis (a stress index) or a frequency band of the spectrum.
struct Band {
  std::string name;
  double low = 0.0;
  double high = 0.0;
  std::optional<double> power;  // spectrum bands only, in ms²
};

struct PoincareData {
  std::vector<double> intervalsMs;  // in order; plotted as pairs (x[i], x[i+1])
  // breaksBefore[i]: x[i-1] and x[i] are no neighbours in the recording (a value left out
  // between them), so not plotted as a pair; empty: every pair is plotted.
  std::vector<bool> breaksBefore;
  std::optional<double> sd1Ms;
  std::optional<double> sd2Ms;
  std::optional<double> meanMs;
};

struct SpectrumData {
  std::vector<double> frequencyHz;
  std::vector<double> psd;  // ms²/Hz at each frequency; empty when no spectrum exists
  std::vector<Band> bands;
  std::string missingReason;  // shown instead of the curve when psd is empty
};

// The live monitor's figures over a sliding window after one value, at the value's end.
struct SlidingPoint {
  double timeS = 0.0;
  std::optional<double> score;
  std::optional<double> rmssdMs;
  std::optional<double> lfHf;
};

// A strip of the ECG the beats were detected in, with the beats marked.
struct EcgStrip {
  std::vector<double> values;  // from the lead's first sample, in `unit`; NaN where missing
  double rateHz = 0.0;
  std::string unit;
  std::string caption;         // "lead MLII at 360 Hz"
  std::vector<double> beatsS;  // the beats' times within the strip, in s
};

struct FigureData {
  std::string title;     // the recording's name
  std::string subtitle;  // settings and the whole-file result
  double durationS = 0.0;
  std::vector<TachogramPoint> beats;
  double rangeLowMs = 350.0;  // the limits drawn as guide lines
  double rangeHighMs = 1550.0;
  bool correctedShown = false;  // the values were corrected: corrected intervals marked
  std::vector<ScoreStep> scores;
  std::string scoreCaption;  // what one step is: "of each 5 min segment", "after every value"
  std::vector<Band> indexBands;
  PoincareData poincare;
  SpectrumData spectrum;
  // With a sliding window: its score as a line in the score panel, and its RMSSD and LF/HF in a
  // panel of their own below it. Empty: neither.
  std::vector<SlidingPoint> sliding;
  std::string slidingCaption;  // the window, e.g. "over the last 5 min"
  // A signal record's: the first seconds of its lead below the other panels. Empty: none.
  EcgStrip strip;
};

// The whole figure as a self-contained SVG document (no script, no external reference).
[[nodiscard]] std::string DrawFigure(const FigureData& data);

// Where the tachogram's values lie on the page, for checking a rendering.
struct TachogramGeometry {
  double frameX = 0.0, frameY = 0.0, frameWidth = 0.0, frameHeight = 0.0;
  double timeLowS = 0.0, timeHighS = 0.0, valueLowMs = 0.0, valueHighMs = 0.0;
};
[[nodiscard]] TachogramGeometry TachogramLayout(const FigureData& data);

}  // namespace kep::plot
