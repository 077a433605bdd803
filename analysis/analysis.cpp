#include "analysis/analysis.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "engine/front_end.h"
#include "engine/stress_analyzer.h"
#include "readers/text.h"

namespace kep::analysis {
namespace {

// One measurement: an analyzer from Initialize on, with its counts.
class Measurement {
 public:
  explicit Measurement(const Settings& settings)
      : m_engine(std::make_unique<CKEPStressAnalyzer>()), m_hrv(settings.hrv) {
    Restart(settings.windowMs);
  }

  void Restart(int windowMs) {
    m_engine->Initialize(windowMs);
    m_total.Restart(*m_engine);
    m_tally = Tally{};
    m_accepted.Clear();
  }

  // A value without a 32-bit form (negative or too large) is rejected here, as the engine would
  // reject it, instead of being wrapped into some plausible interval. endMs: when the value ended,
  // for the HRV measures.
  ValueOutcome Feed(const Reading& reading, std::uint64_t endMs) {
    ValueOutcome outcome;
    ++m_tally.read;
    if (reading.rri) {
      const std::size_t before = m_engine->m_rris.size();
      outcome.accepted = m_total.Add(*m_engine, *reading.rri) != CKEPStressAnalyzer::kRejected;
      if (outcome.accepted) {
        if (m_hrv) {
          m_accepted.Append(*reading.rri, endMs);
        }
        outcome.removed = before + 1 - m_engine->m_rris.size();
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

  // The counts so far with the result scored now.
  Tally Result(const Settings& settings) {
    Tally tally = m_tally;
    tally.stress = Score(settings);
    if (m_hrv) {
      tally.hrv = kep::hrv::Analyze(m_accepted).measures;
    }
    return tally;
  }

  [[nodiscard]] bool Empty() const { return m_tally.read == 0; }
  [[nodiscard]] const std::vector<unsigned>& Stored() const { return m_engine->m_rris; }

  std::string DatabaseName(int selector) {
    const std::unique_ptr<CStressDB> db(m_engine->GetStressDB(selector));
    return db->m_name;
  }

 private:
  std::unique_ptr<CKEPStressAnalyzer> m_engine;
  kep::engine::StoredTotal m_total;  // exact, also beyond the engine's 2147483647
  Tally m_tally;
  bool m_hrv;
  kep::hrv::IntervalSeries m_accepted;
};

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// Cuts the values into segments and analyses each from a fresh analyzer.
class Segmenter {
 public:
  explicit Segmenter(const Settings& settings) : m_settings(settings), m_measurement(settings) {}

  // Feeds a value that starts `startMs` into the recording and ends at `endMs`.
  ValueOutcome Feed(const Reading& reading, std::uint64_t startMs, std::uint64_t endMs) {
    const std::uint64_t number = startMs / m_settings.segmentMs;
    if (!m_measurement.Empty() && number != m_current) {
      Close(std::numeric_limits<std::uint64_t>::max());
      m_measurement.Restart(m_settings.windowMs);
    }
    m_current = number;
    ValueOutcome outcome = m_measurement.Feed(reading, endMs);
    outcome.segment = number;
    return outcome;
  }

  StressResult Score() { return m_measurement.Score(m_settings); }
  [[nodiscard]] const std::vector<unsigned>& Stored() const { return m_measurement.Stored(); }

  // Ends the last segment, at the end of the recording if that is before its own end.
  std::vector<Segment> Finish(std::uint64_t endMs) {
    if (!m_measurement.Empty()) {
      Close(endMs);
    }
    return std::move(m_segments);
  }

 private:
  void Close(std::uint64_t recordingEndMs) {
    Segment segment;
    static_cast<Tally&>(segment) = m_measurement.Result(m_settings);
    segment.number = m_current;
    segment.startMs = m_current * m_settings.segmentMs;
    segment.endMs = std::min(SaturatingAdd(segment.startMs, m_settings.segmentMs), recordingEndMs);
    m_segments.push_back(segment);
  }

  const Settings& m_settings;
  Measurement m_measurement;
  std::uint64_t m_current = 0;
  std::vector<Segment> m_segments;
};

}  // namespace

Summary Analyze(ReadingSource& source, const Settings& settings, const ValueObserver& observer) {
  Measurement whole(settings);
  std::unique_ptr<Segmenter> segmenter;
  if (settings.segmentMs > 0) {
    segmenter = std::make_unique<Segmenter>(settings);
  }
  std::uint64_t elapsedMs = 0;  // end of the latest value
  for (Reading reading; source.Next(reading);) {
    const std::uint64_t startMs = SaturatingAdd(elapsedMs, reading.leftOutMs);
    const std::uint64_t endMs = SaturatingAdd(startMs, DurationMs(reading));
    ValueOutcome outcome = whole.Feed(reading, endMs);
    if (segmenter) {
      const ValueOutcome inSegment = segmenter->Feed(reading, startMs, endMs);
      if (observer) {
        outcome = inSegment;
        outcome.after = segmenter->Score();
        outcome.stored = &segmenter->Stored();
      }
    } else if (observer) {
      outcome.after = whole.Score(settings);
      outcome.stored = &whole.Stored();
    }
    if (observer) {
      outcome.startMs = startMs;
      outcome.endMs = endMs;
      observer(reading, outcome);
    }
    elapsedMs = endMs;
  }
  Summary summary;
  static_cast<Tally&>(summary) = whole.Result(settings);
  summary.dbName = whole.DatabaseName(settings.dbSelector);
  summary.durationMs = elapsedMs;
  if (segmenter) {
    summary.segments = segmenter->Finish(elapsedMs);
  }
  return summary;
}

std::uint64_t DurationMs(const Reading& reading) {
  if (reading.rri) {
    return *reading.rri;
  }
  if (reading.ms.empty() || reading.ms.front() == '-') {
    return 0;
  }
  std::uint64_t ms = 0;
  for (const char digit : reading.ms) {
    const auto value = static_cast<std::uint64_t>(digit - '0');
    if (ms > (std::numeric_limits<std::uint64_t>::max() - value) / 10) {
      return std::numeric_limits<std::uint64_t>::max();
    }
    ms = ms * 10 + value;
  }
  return ms;
}

std::optional<std::uint64_t> ParseSegmentLength(std::string_view text) {
  constexpr std::size_t kMostDigits = 12;  // keeps the length in ms far inside 64 bits
  std::string_view digits = text;
  std::uint64_t unitMs = 1000;
  if (!digits.empty() && (digits.back() == 's' || digits.back() == 'm' || digits.back() == 'h')) {
    unitMs = digits.back() == 'h' ? 3600000 : digits.back() == 'm' ? 60000 : 1000;
    digits.remove_suffix(1);
  }
  if (!kep::readers::AllDigits(digits) || digits.size() > kMostDigits) {
    return std::nullopt;
  }
  const std::uint64_t count = std::stoull(std::string(digits));
  if (count == 0) {
    return std::nullopt;
  }
  return count * unitMs;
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
