/*
 * Turns one analysed input into the data of its figure. The analysis has to run with the settings
 * from SettingsFor; Observe then takes its values in order, growing m_beats and m_scoreAfter in
 * step, and ObserveSliding adds the points of a sliding window. Finish changes no state: it joins
 * these lists with the whole-file summary, from which the local helpers derive spectrum, Poincaré
 * data and title lines. Times arrive in milliseconds and leave in seconds.
 */
#include "cli/figure_recorder.h"

#include <cstdlib>
#include <string>

#include "engine/stress_analyzer.h"
#include "engine/stress_index.h"
#include "plot/svg_document.h"

namespace kep::cli {
namespace {

using analysis::Segment;
using analysis::Settings;
using analysis::Source;
using analysis::StressResult;
using analysis::Summary;
using analysis::ValueOutcome;
using readers::Reading;

constexpr double kLowestMs = CKEPStressAnalyzer::kMinRRI;  // the engine's accepted range
constexpr double kHighestMs = CKEPStressAnalyzer::kMaxRRI;

// Bands of the stress index over the score axis, each including its lower edge: the engine's
// edges between the ends of its clamped range.
std::vector<kep::plot::Band> IndexBands() {
  // N edges make N + 1 bands, as the last one is added after the loop. Each label is the number of
  // bands already in the list plus one, so they count from "1". The power stays empty here.
  std::vector<kep::plot::Band> bands;
  double low = -kep::engine::kScoreLimit;
  for (const double edge : kep::engine::kIndexBandEdges) {
    bands.push_back({std::to_string(bands.size() + 1), low, edge, {}});
    low = edge;
  }
  bands.push_back({std::to_string(bands.size() + 1), low, kep::engine::kScoreLimit, {}});
  return bands;
}

kep::plot::Band PlotBand(const kep::hrv::FrequencyBand& band, std::optional<double> power) {
  return {band.name, band.LowHz(), band.HighHz(), power};
}

// The frequency bands of the spectrum, each including its lower edge, with their powers.
std::vector<kep::plot::Band> FrequencyBands(const kep::hrv::Measures& measures) {
  return {PlotBand(kep::hrv::kVlfBand, measures.vlfMs2),
          PlotBand(kep::hrv::kLfBand, measures.lfMs2), PlotBand(kep::hrv::kHfBand, measures.hfMs2)};
}

kep::plot::SpectrumData SpectrumOf(const kep::hrv::Measures& measures,
                                   const std::optional<kep::hrv::Spectrum>& formed,
                                   std::size_t accepted) {
  kep::plot::SpectrumData spectrum;
  spectrum.bands = FrequencyBands(measures);
  // The bands are set before this test, so they are there even without a spectrum. The count picks
  // the reason: 2 accepted intervals give the first text, while 3 or more without a spectrum are
  // put down to the time they cover.
  if (formed) {
    spectrum.frequencyHz = formed->frequencyHz;
    spectrum.psd = formed->psdMs2PerHz;
  } else if (accepted < 3) {
    spectrum.missingReason = "no spectrum: fewer than 3 accepted intervals";
  } else {
    spectrum.missingReason = "no spectrum: the accepted intervals cover less than 120 s";
  }
  return spectrum;
}

kep::plot::PoincareData PoincareOf(const kep::hrv::Measures& measures,
                                   const kep::hrv::IntervalSeries& accepted) {
  kep::plot::PoincareData poincare;
  poincare.intervalsMs.assign(accepted.IntervalsMs().begin(), accepted.IntervalsMs().end());
  const std::vector<bool> follows = accepted.FollowsDirectly();
  // The new entries start as false and the loop begins at 1, so the first interval never has a
  // break before it. A follows of {false, true, false} gives {false, false, true}.
  poincare.breaksBefore.resize(follows.size());
  for (std::size_t i = 1; i < follows.size(); ++i) {
    poincare.breaksBefore[i] = !follows[i];
  }
  poincare.sd1Ms = measures.sd1Ms;
  poincare.sd2Ms = measures.sd2Ms;
  poincare.meanMs = measures.meanRrMs;
  return poincare;
}

std::string ResultText(const Summary& summary) {
  const StressResult& result = summary.stress;
  std::string text = "whole file: ";
  if (result.hasScore) {
    text += "score " + kep::plot::FormatNumber(result.score, 2) + ", index " +
            std::to_string(result.index) + ", RMSSD " + kep::plot::FormatNumber(result.rmssd, 1) +
            " ms";
  } else {
    text += "no score (fewer than 3 intervals stored)";
  }
  return text + "; " + std::to_string(summary.read) + " values, " +
         std::to_string(summary.rejected) + " rejected";
}

std::string SubtitleText(const Settings& settings, const Summary& summary) {
  std::string text = "age " + std::to_string(settings.age) + ", " + summary.dbName + ", window " +
                     std::to_string(settings.windowMs) + " ms";
  if (settings.segmentMs > 0) {
    text += ", segments of " + analysis::SegmentLengthText(settings.segmentMs);
  }
  return text + " | " + ResultText(summary);
}

// The score of each segment, held over its time.
std::vector<kep::plot::ScoreStep> SegmentSteps(const Summary& summary) {
  std::vector<kep::plot::ScoreStep> steps;
  for (const Segment& segment : summary.segments) {
    // A segment without a score still gets its step, with an empty value, so its stretch of time
    // is not lost from the list.
    const StressResult& result = segment.stress;
    steps.push_back({static_cast<double>(segment.startMs) / 1000.0,
                     static_cast<double>(segment.endMs) / 1000.0,
                     result.hasScore ? std::optional<double>(result.score) : std::nullopt});
  }
  return steps;
}

}  // namespace

analysis::Settings FigureRecorder::SettingsFor(analysis::Settings settings) {
  // Observe marks beats from removedValues, and Finish reads acceptedSeries and spectrum; these
  // two switches supply them. The argument is a copy, so the caller's settings stay as they were.
  settings.nameRemovals = true;
  settings.keepAccepted = true;
  return settings;
}

void FigureRecorder::Observe(const Reading& reading, const ValueOutcome& outcome, bool corrected) {
  const auto valueMs = static_cast<double>(reading.Value().Clamped());
  m_endMs = outcome.endMs;  // the analysis's time, so that the axis agrees with the segments
  const auto status =
      outcome.accepted ? kep::plot::BeatStatus::kKept : kep::plot::BeatStatus::kRejected;
  m_beats.push_back({static_cast<double>(m_endMs) / 1000.0, valueMs, status, corrected});
  m_scoreAfter.push_back(outcome.after.hasScore ? std::optional<double>(outcome.after.score)
                                                : std::nullopt);
  // removedValues holds positions in m_beats, so Observe must see every value from the first,
  // rejected ones included; a skipped one would shift later marks to the wrong beat. Scores
  // already in m_scoreAfter are not revised by a removal.
  for (const std::size_t gone : outcome.removedValues) {
    m_beats[gone].status = kep::plot::BeatStatus::kRemoved;
  }
}

std::vector<kep::plot::ScoreStep> FigureRecorder::StepsAfterEachValue() const {
  std::vector<kep::plot::ScoreStep> steps;
  double start = 0.0;
  for (std::size_t i = 0; i < m_beats.size(); ++i) {
    // The score after value i - 1 holds until value i ends. With values ending at 0.8 s and 1.6 s,
    // the steps are 0 to 0.8 without a score, then 0.8 to 1.6 with the first value's score. The
    // test for 0 also keeps i - 1 from wrapping.
    steps.push_back({start, m_beats[i].timeS, i == 0 ? std::nullopt : m_scoreAfter[i - 1]});
    start = m_beats[i].timeS;
  }
  return steps;
}

void FigureRecorder::ObserveSliding(const monitor::Figures& figures, std::int64_t windowMs) {
  m_slidingWindowMs = windowMs;
  m_sliding.push_back({static_cast<double>(figures.timeMs) / 1000.0, figures.score,
                       figures.hrv.rmssdMs, figures.hrv.lfHf});
}

kep::plot::FigureData FigureRecorder::Finish(const Source& source, const Settings& settings,
                                             const Summary& summary) const {
  kep::plot::FigureData data;
  data.title = source.name;
  data.subtitle = SubtitleText(settings, summary);
  data.durationS = static_cast<double>(m_endMs) / 1000.0;
  data.beats = m_beats;
  data.correctedShown = summary.artefacts.has_value();
  data.rangeLowMs = kLowestMs;
  data.rangeHighMs = kHighestMs;
  data.indexBands = IndexBands();
  // A segmentMs of 0 means no segments. Caption and steps are chosen together, so that the caption
  // matches what the steps show.
  if (settings.segmentMs > 0) {
    data.scoreCaption = "of each " + analysis::SegmentLengthText(settings.segmentMs) + " segment";
    data.scores = SegmentSteps(summary);
  } else {
    data.scoreCaption = "after every value";
    data.scores = StepsAfterEachValue();
  }
  data.poincare = PoincareOf(summary.hrv, summary.acceptedSeries);
  data.spectrum = SpectrumOf(summary.hrv, summary.spectrum, summary.acceptedSeries.Size());
  if (const auto& detection = source.detection) {
    data.strip.values = detection->stripValues;
    data.strip.rateHz = detection->rateHz;
    data.strip.unit = detection->unit;
    data.strip.caption =
        "lead " + detection->lead + " at " + analysis::RateText(detection->rateHz) + " Hz";
    data.strip.beatsS = detection->stripBeatsS;
  }
  // Without a call of ObserveSliding both sliding fields keep their defaults. One caption covers
  // all points, with the window length of the latest call.
  if (!m_sliding.empty()) {
    data.sliding = m_sliding;
    data.slidingCaption = "over the last " + analysis::SegmentLengthText(
                                                 static_cast<std::uint64_t>(m_slidingWindowMs));
  }
  return data;
}

}  // namespace kep::cli
