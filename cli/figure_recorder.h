#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/report.h"
#include "hrv/hrv.h"
#include "monitor/monitor.h"
#include "plot/figure.h"
#include "readers/input_reader.h"

namespace kep::cli {

// Collects, value by value, what the figure of one input shows: each value with its time and
// what became of it (kept, rejected, or removed by a later outlier pass), and the score after each
// value. The Poincaré plot and the spectrum come from the analysis's summary.
class FigureRecorder {
 public:
  // The settings the analysis must run with for the figure: the removed values named, and the
  // accepted intervals and their spectrum kept in the summary.
  [[nodiscard]] static analysis::Settings SettingsFor(analysis::Settings settings);

  // Called for every value with what the analysis made of it; `corrected` for an interval that a
  // correction of the values read formed.
  void Observe(const readers::Reading& reading, const analysis::ValueOutcome& outcome,
               bool corrected = false);
  // With a sliding window: its figures after a value that Observe has seen, of a window of
  // windowMs.
  void ObserveSliding(const monitor::Figures& figures, std::int64_t windowMs);

  // The figure, with the settings and the whole-file result in its title lines.
  [[nodiscard]] kep::plot::FigureData Finish(const analysis::Source& source,
                                             const analysis::Settings& settings,
                                             const analysis::Summary& summary) const;

 private:
  // The score after each value, held until the next value ends.
  [[nodiscard]] std::vector<kep::plot::ScoreStep> StepsAfterEachValue() const;

  std::vector<kep::plot::TachogramPoint> m_beats;
  std::vector<std::optional<double>> m_scoreAfter;  // parallel to m_beats
  std::uint64_t m_endMs = 0;                        // end of the latest value
  std::vector<kep::plot::SlidingPoint> m_sliding;
  std::int64_t m_slidingWindowMs = 0;
};

}  // namespace kep::cli
