#include "figure_recorder.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "svg_document.h"

namespace kep_cli {
namespace {

constexpr double kLowestMs = 350.0;  // the engine's accepted range
constexpr double kHighestMs = 1550.0;

// Bands of the stress index over the score axis, each including its lower edge.
std::vector<kep_plot::Band> IndexBands() {
  return {{"1", -3.0, -2.0, {}},
          {"2", -2.0, -1.0, {}},
          {"3", -1.0, 1.0, {}},
          {"4", 1.0, 2.0, {}},
          {"5", 2.0, 3.0, {}}};
}

std::string ResultText(const Summary& summary) {
  const Figures& figures = summary.figures;
  std::string text = "whole file: ";
  if (figures.hasScore) {
    text += "score " + kep_plot::FormatNumber(figures.score, 2) + ", index " +
            std::to_string(figures.index) + ", RMSSD " + kep_plot::FormatNumber(figures.rmssd, 1) +
            " ms";
  } else {
    text += "no score (fewer than 3 intervals stored)";
  }
  return text + "; " + std::to_string(summary.read) + " values, " +
         std::to_string(summary.rejected) + " rejected, " + std::to_string(summary.removed) +
         " removed";
}

std::string SubtitleText(const Settings& settings, const Summary& summary) {
  return "age " + std::to_string(settings.age) + ", " + summary.dbName + ", window " +
         std::to_string(settings.windowMs) + " ms | " + ResultText(summary);
}

}  // namespace

void FigureRecorder::Observe(const Reading& reading, const Beat& beat) {
  // Every value took its time, a rejected one too; a negative one cannot turn the clock back.
  const double valueMs = std::strtod(reading.ms.c_str(), nullptr);
  m_clockMs += std::max(0.0, valueMs);
  const std::size_t position = m_beats.size();
  const auto status = beat.accepted ? kep_plot::BeatStatus::kKept : kep_plot::BeatStatus::kRejected;
  m_beats.push_back({m_clockMs / 1000.0, valueMs, status});
  m_scoreAfter.push_back(beat.after.hasScore ? std::optional<double>(beat.after.score)
                                             : std::nullopt);
  if (!beat.accepted || !reading.rri || beat.stored == nullptr) {
    return;
  }
  m_acceptedMs.push_back(valueMs);
  m_acceptedTimeS.push_back(m_clockMs / 1000.0);
  for (const std::size_t gone :
       m_tracker.Accepted(position, *reading.rri, beat.removed, *beat.stored)) {
    m_beats[gone].status = kep_plot::BeatStatus::kRemoved;
  }
}

kep_plot::FigureData FigureRecorder::Finish(const Source& source, const Settings& settings,
                                            const Summary& summary) const {
  kep_plot::FigureData data;
  data.title = source.name;
  data.subtitle = SubtitleText(settings, summary);
  data.durationS = m_clockMs / 1000.0;
  data.beats = m_beats;
  data.rangeLowMs = kLowestMs;
  data.rangeHighMs = kHighestMs;
  data.indexBands = IndexBands();
  data.scoreCaption = "after every value";
  double start = 0.0;
  for (std::size_t i = 0; i < m_beats.size(); ++i) {
    data.scores.push_back({start, m_beats[i].timeS, i == 0 ? std::nullopt : m_scoreAfter[i - 1]});
    start = m_beats[i].timeS;
  }
  data.poincare.intervalsMs = m_acceptedMs;
  return data;
}

}  // namespace kep_cli
