#include "analysis/analysis.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/correction.h"
#include "analysis/removal_tracker.h"
#include "engine/front_end.h"
#include "engine/stress_analyzer.h"
#include "engine/stress_score.h"
#include "readers/text.h"

namespace kep::analysis {
namespace {

// What a measurement forms beside the engine's figures.
struct MeasurementKeeps {
  bool hrv = false;            // the accepted intervals, for the HRV measures
  bool removedValues = false;  // which values each outlier pass removed
};

// One measurement: an analyzer from Initialize on, with its counts.
class Measurement {
 public:
  Measurement(const Settings& settings, MeasurementKeeps keeps)
      : m_engine(std::make_unique<CKEPStressAnalyzer>()), m_keeps(keeps) {
    Restart(settings.windowMs);
  }

  void Restart(int windowMs) {
    m_engine->Initialize(windowMs);
    m_total.Restart(*m_engine);
    m_tally = Tally{};
    m_accepted.Clear();
    m_tracker.Reset();
  }

  // A value without a 32-bit form (negative or too large) is rejected here, as the engine would
  // reject it, instead of being wrapped into some plausible interval. endMs: when the value ended,
  // for the HRV measures; position: the value's number in the recording, from 0; valuesRead: the
  // values read that it brings (ValuesRead).
  ValueOutcome Feed(const Reading& reading, std::uint64_t endMs, std::size_t position,
                    std::size_t valuesRead) {
    ValueOutcome outcome;
    m_tally.read += valuesRead;
    if (reading.rri) {
      const std::size_t before = m_engine->m_rris.size();
      outcome.accepted = m_total.Add(*m_engine, *reading.rri) != CKEPStressAnalyzer::kRejected;
      if (outcome.accepted) {
        if (m_keeps.hrv) {
          m_accepted.Append(*reading.rri, endMs);
        }
        outcome.removed = before + 1 - m_engine->m_rris.size();
        if (m_keeps.removedValues) {
          outcome.removedValues =
              m_tracker.Accepted(position, *reading.rri, outcome.removed, m_engine->m_rris);
        }
      }
    }
    ++(outcome.accepted ? m_tally.accepted : m_tally.rejected);
    m_tally.removed += outcome.removed;
    return outcome;
  }

  StressResult Score(const Settings& settings) {
    StressResult result;
    result.storedCount = m_engine->m_rris.size();
    result.storedTotalMs = m_total.Ms();
    result.rmssd = m_engine->CalcRMSSD();
    result.score = m_engine->CalcStressScore(settings.age, settings.dbSelector);
    result.rawScore = m_engine->m_rawScore;
    result.hasScore = m_engine->m_scoreValid;
    result.index = m_engine->GetStressIndex();
    return result;
  }

  // The counts so far with the result scored now, without the HRV measures.
  Tally ResultWithoutHrv(const Settings& settings) {
    Tally tally = m_tally;
    tally.stress = Score(settings);
    return tally;
  }

  // The accepted intervals so far, for HRV measures formed elsewhere; none are left here.
  kep::hrv::IntervalSeries TakeAccepted() { return std::exchange(m_accepted, {}); }

  // The counts, the figures and the HRV analysis with the accepted intervals it was formed from,
  // which the measurement gives up.
  void Finish(const Settings& settings, Summary& summary) {
    static_cast<Tally&>(summary) = m_tally;
    summary.stress = Score(settings);
    if (m_keeps.hrv) {
      kep::hrv::Analysis hrv = kep::hrv::Analyze(m_accepted);
      summary.hrv = hrv.measures;
      if (settings.keepAccepted) {
        summary.spectrum = std::move(hrv.spectrum);
        summary.acceptedSeries = std::move(m_accepted);
      }
    }
  }

  [[nodiscard]] bool Empty() const { return m_tally.accepted + m_tally.rejected == 0; }

  static std::string DatabaseName(int selector) {
    return kep::engine::WithStressDB(selector,
                                     [](CStressDB& db) { return std::string(db.m_name); });
  }

 private:
  std::unique_ptr<CKEPStressAnalyzer> m_engine;
  kep::engine::StoredTotal m_total;  // exact, also beyond the engine's 2147483647
  Tally m_tally;
  MeasurementKeeps m_keeps;
  kep::hrv::IntervalSeries m_accepted;
  RemovalTracker m_tracker;
};

// Cuts the values into segments and analyses each from a fresh analyzer.
class Segmenter {
 public:
  Segmenter(const Settings& settings, bool observed)
      : m_settings(settings),
        m_measurement(settings, {settings.hrv, observed && settings.nameRemovals}) {}

  // Feeds a value that starts `startMs` into the recording and ends at `endMs`.
  ValueOutcome Feed(const Reading& reading, std::uint64_t startMs, std::uint64_t endMs,
                    std::size_t position, std::size_t valuesRead) {
    const std::uint64_t number = startMs / m_settings.segmentMs;
    if (!m_measurement.Empty() && number != m_current) {
      Close(std::numeric_limits<std::uint64_t>::max());
      m_measurement.Restart(m_settings.windowMs);
    }
    m_current = number;
    ValueOutcome outcome = m_measurement.Feed(reading, endMs, position, valuesRead);
    outcome.segment = number;
    return outcome;
  }

  StressResult Score() { return m_measurement.Score(m_settings); }

  // Ends the last segment, at the end of the recording if that is before its own end.
  std::vector<Segment> Finish(std::uint64_t endMs) {
    if (!m_measurement.Empty()) {
      Close(endMs);
    }
    AddPendingHrv();
    return std::move(m_segments);
  }

 private:
  // Segments whose HRV measures are formed together, one a thread.
  static constexpr std::size_t kHrvAtOnce = 64;

  void Close(std::uint64_t recordingEndMs) {
    Segment segment;
    static_cast<Tally&>(segment) = m_measurement.ResultWithoutHrv(m_settings);
    segment.number = m_current;
    segment.startMs = m_current * m_settings.segmentMs;
    segment.endMs =
        std::min(readers::SaturatingAdd(segment.startMs, m_settings.segmentMs), recordingEndMs);
    m_segments.push_back(segment);
    if (m_settings.hrv) {
      m_pendingHrv.push_back(m_measurement.TakeAccepted());
      if (m_pendingHrv.size() == kHrvAtOnce) {
        AddPendingHrv();
      }
    }
  }

  // The HRV measures of the last segments closed, which are waiting for them.
  void AddPendingHrv() {
    std::vector<const kep::hrv::IntervalSeries*> series;
    series.reserve(m_pendingHrv.size());
    for (const kep::hrv::IntervalSeries& pending : m_pendingHrv) {
      series.push_back(&pending);
    }
    const std::vector<kep::hrv::Analysis> analyses = kep::hrv::AnalyzeEach(series);
    const std::size_t first = m_segments.size() - analyses.size();
    for (std::size_t i = 0; i < analyses.size(); ++i) {
      m_segments[first + i].hrv = analyses[i].measures;
    }
    m_pendingHrv.clear();
  }

  const Settings& m_settings;
  Measurement m_measurement;
  std::uint64_t m_current = 0;
  std::vector<Segment> m_segments;
  std::vector<kep::hrv::IntervalSeries> m_pendingHrv;  // of the last segments, in order
};

// How many values read each analysed value brings to the counts: one, or with a correction those
// of the values read it came from that no interval before it came from (a value split in two
// counts with its first half), so that `read` counts values read with correction too.
class ValuesRead {
 public:
  explicit ValuesRead(const CorrectedSeries* correction) : m_correction(correction) {}

  std::size_t Of(std::size_t number) {
    if (m_correction == nullptr) {
      return 1;
    }
    const artefacts::Origin& origin = m_correction->Origins()[number];
    const std::size_t end = origin.first + origin.count;
    const std::size_t brought = end > m_counted ? end - m_counted : 0;
    m_counted = std::max(m_counted, end);
    return brought;
  }

 private:
  const CorrectedSeries* m_correction;
  std::size_t m_counted = 0;  // the values read counted so far
};

// Analyze's work on the series it analyses: the source's, or with a correction the corrected.
Summary AnalyzeSeries(ReadingSource& source, const Settings& settings,
                      const ValueObserver& observer, const CorrectedSeries* correction,
                      ArtefactScreen* screen = nullptr) {
  // The values observed are those of the segment's analyzer when there are segments.
  const bool segmented = settings.segmentMs > 0;
  const bool observed = observer != nullptr;
  Measurement whole(settings, {settings.hrv || settings.keepAccepted,
                               observed && !segmented && settings.nameRemovals});
  std::unique_ptr<Segmenter> segmenter;
  if (segmented) {
    segmenter = std::make_unique<Segmenter>(settings, observed);
  }
  std::uint64_t elapsedMs = 0;  // end of the latest value
  std::size_t position = 0;
  ValuesRead valuesRead(correction);
  for (Reading reading; source.Next(reading); ++position) {
    if (screen != nullptr) {
      screen->Add(reading);
    }
    const std::uint64_t startMs = readers::SaturatingAdd(elapsedMs, reading.leftOutMs);
    const std::uint64_t endMs = readers::SaturatingAdd(startMs, reading.Value().Duration());
    const std::size_t brought = valuesRead.Of(position);
    ValueOutcome outcome = whole.Feed(reading, endMs, position, brought);
    if (segmenter) {
      ValueOutcome inSegment = segmenter->Feed(reading, startMs, endMs, position, brought);
      if (observed) {
        outcome = std::move(inSegment);
        outcome.after = segmenter->Score();
      }
    } else if (observed) {
      outcome.after = whole.Score(settings);
    }
    if (observed) {
      outcome.startMs = startMs;
      outcome.endMs = endMs;
      outcome.correction = correction;
      outcome.number = position;
      observer(reading, outcome);
    }
    elapsedMs = endMs;
  }
  Summary summary;
  whole.Finish(settings, summary);
  summary.dbName = whole.DatabaseName(settings.dbSelector);
  summary.durationMs = elapsedMs;
  if (segmenter) {
    summary.segments = segmenter->Finish(elapsedMs);
  }
  return summary;
}

}  // namespace

Summary Analyze(ReadingSource& source, const Settings& settings, const ValueObserver& observer) {
  if (!settings.correct) {
    if (!settings.screenArtefacts) {
      return AnalyzeSeries(source, settings, observer, nullptr);
    }
    ArtefactScreen screen;
    Summary summary = AnalyzeSeries(source, settings, observer, nullptr, &screen);
    summary.screen = screen.Finish();
    return summary;
  }
  const CorrectedSeries corrected(source);
  CorrectedSource list(corrected);
  Summary summary = AnalyzeSeries(list, settings, observer, &corrected);
  summary.artefacts = ArtefactsOf(corrected);
  return summary;
}

std::optional<std::uint64_t> ParseSegmentLength(std::string_view text) {
  std::string_view digits = text;
  std::uint64_t unitMs = 1000;
  if (!digits.empty() && (digits.back() == 's' || digits.back() == 'm' || digits.back() == 'h')) {
    unitMs = digits.back() == 'h' ? 3600000 : digits.back() == 'm' ? 60000 : 1000;
    digits.remove_suffix(1);
  }
  if (!kep::readers::AllDigits(digits)) {
    return std::nullopt;
  }
  // One rule by value: the length in ms must fit in 64 bits, however many digits say it.
  std::uint64_t count = 0;
  for (const char digit : digits) {
    if (__builtin_mul_overflow(count, 10, &count) ||
        __builtin_add_overflow(count, static_cast<std::uint64_t>(digit - '0'), &count)) {
      return std::nullopt;
    }
  }
  std::uint64_t ms = 0;
  if (count == 0 || __builtin_mul_overflow(count, unitMs, &ms)) {
    return std::nullopt;
  }
  return ms;
}

std::vector<Reading> DemonstrationReadings() {
  const auto& set = kep::engine::kDemonstrationSet;
  std::vector<Reading> readings;
  readings.reserve(set.size());
  for (std::size_t i = 0; i < set.size(); ++i) {
    readings.push_back(
        Reading{kep::readers::Location::Line(i + 1), std::to_string(set[i]), set[i]});
  }
  return readings;
}

}  // namespace kep::analysis
