#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/artefact_screen.h"
#include "artefacts/artefacts.h"
#include "engine/stress_analyzer.h"
#include "hrv/hrv.h"
#include "readers/reading.h"

namespace kep::analysis {

using kep::readers::Reading;
using kep::readers::ReadingList;
using kep::readers::ReadingSource;

class CorrectedSeries;

struct Settings {
  int age = 35;
  int dbSelector = 0;  // 1 HeartMath, any other value the KEP norms
  int windowMs = CKEPStressAnalyzer::kDefaultWindowMs;
  std::uint64_t segmentMs = 0;  // length of a measurement segment; 0 for one measurement
  bool hrv = true;  // form the HRV measures; off where nothing shows them (they cost ~1 us a beat)
  // Without the correction: count the values the artefact detection flags (Summary::screen), for
  // the reports' advice to correct; off where nothing shows it (about 0.1 us a value).
  bool screenArtefacts = true;
  // For a trace or a figure: name, with each value observed, the values whose intervals its
  // outlier pass removed (ValueOutcome::removedValues).
  bool nameRemovals = false;
  // For a figure: keep the whole recording's accepted intervals, its HRV measures and spectrum
  // in the summary, whether or not the reports show the measures.
  bool keepAccepted = false;
  // Mend ectopic, missed, extra and misplaced beats first (CorrectedSeries) and analyse the
  // corrected series; the summary then reports what was found (Summary::artefacts).
  bool correct = false;
};

// The analyzer's results at one moment. Without a score (fewer than three stored intervals)
// hasScore is false and rmssd, score, rawScore and index hold the engine's markers.
struct StressResult {
  std::size_t storedCount = 0;
  std::uint64_t storedTotalMs = 0;  // exact, also beyond the engine's 2147483647
  bool hasScore = false;
  double rmssd = CKEPStressAnalyzer::kNoRMSSD;
  double score = CKEPStressAnalyzer::kNoScore;     // clamped to [-3, 3]
  double rawScore = CKEPStressAnalyzer::kNoScore;  // before clamping
  int index = CKEPStressAnalyzer::kNoValidScore;

  // The engine scores an RMSSD below 1 ms as 1 ms.
  [[nodiscard]] bool RmssdRaised() const { return hasScore && rmssd < 1.0; }
  [[nodiscard]] bool ScoreClamped() const { return hasScore && score != rawScore; }
};

// What one input value did to the analyzer.
struct ValueOutcome {
  bool accepted = false;
  std::size_t removed = 0;    // intervals the outlier pass after this value removed
  StressResult after;         // state after the value, scored with the settings
  std::uint64_t segment = 0;  // with segments: the value's segment, whose analyzer `after` shows
  // When the value began and ended in the recording, in ms from the start (see MsValue::Duration).
  std::uint64_t startMs = 0;
  std::uint64_t endMs = 0;
  // With Settings::nameRemovals: the values, numbered from 0 in the order read, whose intervals
  // the pass after this value removed from the analyzer that `after` shows.
  std::vector<std::size_t> removedValues;
  // With Settings::correct: the whole recording's correction, in which this value is corrected
  // reading `number` (its values read, their kinds: ArtefactColumns, KindOf, Mended).
  const CorrectedSeries* correction = nullptr;
  std::size_t number = 0;  // the value's number among those analysed, from 0
};

// Counts and result of one measurement.
struct Tally {
  // Values read. With Settings::correct, accepted and rejected count the corrected series'
  // intervals (Summary::Artefacts::intervals), and a value read counts where the first interval
  // formed from it is.
  std::size_t read = 0;
  std::size_t accepted = 0;
  std::size_t rejected = 0;
  std::size_t removed = 0;  // removed as outliers by the passes over the stored series
  StressResult stress;
  kep::hrv::Measures hrv;  // of the accepted intervals, each at the time it ended
};

// A stretch of the recording analysed from a fresh analyzer, as one measurement of the app.
struct Segment : Tally {
  std::uint64_t number = 0;   // floor(start / segment length)
  std::uint64_t startMs = 0;  // number * segment length
  std::uint64_t endMs = 0;    // startMs + segment length, or the recording's end if earlier
};

struct Summary : Tally {
  std::string dbName;             // name the engine gives the selected norm database
  std::uint64_t durationMs = 0;   // when the last value ended, time left out before it included
  std::vector<Segment> segments;  // with segments: those that hold values, in order
  // With Settings::keepAccepted: every accepted interval at the time it ended, and the spectrum
  // that the HRV measures (in `hrv`) were formed from.
  kep::hrv::IntervalSeries acceptedSeries;
  std::optional<kep::hrv::Spectrum> spectrum;
  // With Settings::correct: the corrected series' intervals (accepted or rejected above), and of
  // each kind how many were found and corrected.
  struct Artefacts {
    std::size_t intervals = 0;
    kep::artefacts::Counts counts{};
    std::uint64_t irregularMs = 0;  // the values read classed irregular rhythm, summed
  };
  std::optional<Artefacts> artefacts;
  // Without the correction: how many values read the artefact detection flags, for the reports'
  // advice to correct them (the counts and results above are of the values as read).
  std::optional<ScreenResult> screen;
};

using ValueObserver = std::function<void(const Reading&, const ValueOutcome&)>;

// Feeds every reading of the source, in order, to a freshly initialised engine exactly as the Java
// bridge would and scores the result; with a segment length, each segment also goes to a fresh
// analyzer of its own. A value belongs to the segment in which it starts: the sum of the values
// before it, rejected ones included (a negative value takes no time), and of the time the reader
// left out before it (Reading::leftOutMs), which goes to no analyzer. The HRV measures of each
// measurement take its accepted intervals at the times they ended. With an observer, the score
// is also formed after every value and passed on with it and the value's times. Memory holds the
// stored series and no more of the input than the source does. Stops at the source's end or error.
// With Settings::correct the whole source is read and corrected first, and the corrected series is
// analysed in its place (a source that ends at a fault then gives no value to the analysis).
[[nodiscard]] Summary Analyze(ReadingSource& source, const Settings& settings,
                              const ValueObserver& observer = nullptr);

// A segment length in ms from a whole, positive number of seconds, minutes or hours: "300",
// "300s", "5m", "1h", at most kLongestSegmentMs; nothing for any other text.
inline constexpr std::uint64_t kLongestSegmentMs = UINT64_MAX;
[[nodiscard]] std::optional<std::uint64_t> ParseSegmentLength(std::string_view text);

// The engine's demonstration set 0, one reading per interval, positions as line numbers.
[[nodiscard]] std::vector<Reading> DemonstrationReadings();

}  // namespace kep::analysis
