/*
 * Reads a whole source into memory, corrects it stretch by stretch and hands the result out as
 * readings. The constructor does all the work: it stores the values with their places, unusual
 * texts and left-out times, then corrects each run between left-out times and appends what comes
 * of it. Origins tie a corrected interval to the values read it came from, and the later queries
 * for its kind, text or reading go through them. The list form made by CorrectReadings answers the
 * same queries through overloads that share the templates here.
 */
#include "analysis/correction.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "engine/stress_analyzer.h"

namespace kep::analysis {
namespace {

constexpr artefacts::AcceptedRange kEngineRange{CKEPStressAnalyzer::kMinRRI,
                                                CKEPStressAnalyzer::kMaxRRI};

// The entry for index i of a list sorted by index, or nullptr.
template <typename Value>
const Value* Find(const std::vector<std::pair<std::size_t, Value>>& list, std::size_t i) {
  // A binary search, so the list must be in ascending index order; Keep ensures this by appending
  // each entry with the index of the value it is storing.
  const auto at =
      std::lower_bound(list.begin(), list.end(), i,
                       [](const auto& entry, std::size_t index) { return entry.first < index; });
  return at != list.end() && at->first == i ? &at->second : nullptr;
}

// What the three summaries of a correction share: of corrected reading k, the values read it came
// from, through `findingOf(i)`.
template <typename FindingOf>
artefacts::Kind KindFrom(const artefacts::Origin& origin, FindingOf findingOf) {
  // The first finding that is not normal decides, so an interval merged from a normal value and an
  // extra one is reported as extra.
  for (std::size_t i = origin.first; i < origin.first + origin.count; ++i) {
    if (findingOf(i).kind != artefacts::Kind::kNormal) {
      return findingOf(i).kind;
    }
  }
  return artefacts::Kind::kNormal;
}

// Joins the texts with single spaces: an origin with first 4 and count 2 gives the texts of values
// 4 and 5.
template <typename TextOf>
std::string ValuesText(const artefacts::Origin& origin, TextOf textOf) {
  std::string values;
  for (std::size_t i = origin.first; i < origin.first + origin.count; ++i) {
    values += (i == origin.first ? "" : " ") + textOf(i);
  }
  return values;
}

// Two comma-separated columns; the values read stay within the second because they are joined by
// spaces.
template <typename TextOf>
std::string Columns(artefacts::Kind kind, const artefacts::Origin& origin, TextOf textOf) {
  return std::string(artefacts::KindName(kind)) + "," + ValuesText(origin, textOf);
}

}  // namespace

// A value with no exact millisecond form becomes -1, so the series keeps one entry per reading and
// indexes stay aligned.
std::int64_t ReadValueMs(const readers::Reading& reading) {
  return reading.Value().Exact().value_or(-1);
}

// True when the kind and the numbers stored for that kind are enough for At to rebuild the
// location without loss. It reads m_kind, so Add must have set that first.
bool CorrectedSeries::Places::Compact(const readers::Location& at) const {
  if (at.kind != *m_kind) {
    return false;
  }
  return at.kind == readers::Location::Kind::kLine ? at.annotation == 0 && at.timeMs == 0
                                                   : at.line == 0;
}

void CorrectedSeries::Places::Add(const readers::Location& at) {
  if (!m_kind) {
    m_kind = at.kind;
  }
  // The first location that does not fit moves all earlier ones to the full form, once and for
  // good. At(i) still has to decode the compact lists here, so they are emptied and m_full is set
  // only after the copy is complete.
  if (!m_full && !Compact(at)) {
    std::vector<readers::Location> whole;
    for (std::size_t i = 0; i < m_numbers.size(); ++i) {
      whole.push_back(At(i));
    }
    m_whole = std::move(whole);
    m_numbers = {};
    m_timesMs = {};
    m_full = true;
  }
  if (m_full) {
    m_whole.push_back(at);
  } else if (at.kind == readers::Location::Kind::kLine) {
    m_numbers.push_back(at.line);
  } else {
    m_numbers.push_back(at.annotation);
    m_timesMs.push_back(at.timeMs);
  }
}

readers::Location CorrectedSeries::Places::At(std::size_t i) const {
  if (m_full) {
    return m_whole[i];
  }
  readers::Location at;
  at.kind = *m_kind;
  if (at.kind == readers::Location::Kind::kLine) {
    at.line = m_numbers[i];
  } else {
    at.annotation = m_numbers[i];
    at.timeMs = m_timesMs[i];
  }
  return at;
}

CorrectedSeries::CorrectedSeries(readers::ReadingSource& source) {
  for (readers::Reading reading; source.Next(reading);) {
    Keep(reading);
  }
  // An error does not stop the correction of the values read before it; it is kept for
  // CorrectedSource, which then gives out nothing.
  m_error = source.Error();
  m_valuesMs.shrink_to_fit();
  std::size_t first = 0;
  // Runs one step past the last value to close the final stretch. With five values and time left
  // out before value 3, the stretches are 0 to 2 and 3 to 4. Time before value 0 splits nothing,
  // and an empty series skips the loop.
  for (std::size_t i = 1; i <= m_valuesMs.size(); ++i) {
    if (i == m_valuesMs.size() || LeftOutBefore(i) > 0) {
      CorrectStretch(first, i);
      first = i;
    }
  }
}

void CorrectedSeries::Keep(const readers::Reading& reading) {
  const std::size_t i = m_valuesMs.size();
  const std::int64_t value = ReadValueMs(reading);
  m_valuesMs.push_back(value);
  m_places.Add(reading.at);
  // The text is stored only where the number would not give it back: "800" is dropped for the
  // value 800, while "0800" would be kept. Negative values always keep theirs, since -1 may stand
  // for a text with no exact value.
  if (value < 0 || std::to_string(value) != reading.ms) {
    m_texts.emplace_back(i, reading.ms);
  }
  if (reading.leftOutMs > 0) {
    m_leftOutMs.emplace_back(i, reading.leftOutMs);
  }
}

std::uint64_t CorrectedSeries::LeftOutBefore(std::size_t i) const {
  const std::uint64_t* ms = Find(m_leftOutMs, i);
  return ms != nullptr ? *ms : 0;
}

// Corrects the values first .. end - 1 and appends what comes of them; the whole series, the
// common case, without a copy of its values.
void CorrectedSeries::CorrectStretch(std::size_t first, std::size_t end) {
  const bool whole = first == 0 && end == m_valuesMs.size();
  artefacts::Correction correction =
      whole ? artefacts::Correct(m_valuesMs, kEngineRange)
            : artefacts::Correct(
                  std::vector<std::int64_t>(m_valuesMs.begin() + static_cast<std::ptrdiff_t>(first),
                                            m_valuesMs.begin() + static_cast<std::ptrdiff_t>(end)),
                  kEngineRange);
  for (std::size_t kind = 0; kind < artefacts::kKindCount; ++kind) {
    m_counts[kind].found += correction.counts[kind].found;
    m_counts[kind].corrected += correction.counts[kind].corrected;
  }
  for (std::size_t i = 0; i < correction.findings.size(); ++i) {
    if (correction.findings[i].kind == artefacts::Kind::kIrregular) {
      // Findings are numbered within the stretch, so first is added to reach the value read.
      m_irregularMs += static_cast<std::uint64_t>(m_valuesMs[first + i]);
    }
  }
  // A whole-series stretch is the only one, so its lists can be moved in, and its origins already
  // count from the first value read.
  if (whole) {
    m_findings = std::move(correction.findings);
    m_intervalsMs = std::move(correction.intervalsMs);
    m_origins = std::move(correction.origins);
    return;
  }
  m_findings.insert(m_findings.end(), correction.findings.begin(), correction.findings.end());
  m_intervalsMs.insert(m_intervalsMs.end(), correction.intervalsMs.begin(),
                       correction.intervalsMs.end());
  for (const artefacts::Origin& origin : correction.origins) {
    // Shifts the origin from the stretch's numbering to the recording's: in a stretch starting at
    // value 3, first 1 with count 2 becomes first 4 with count 2.
    m_origins.push_back({first + origin.first, origin.count});
  }
}

std::string CorrectedSeries::ReadText(std::size_t i) const {
  const std::string* text = Find(m_texts, i);
  return text != nullptr ? *text : std::to_string(m_valuesMs[i]);
}

// Rebuilds a reading from what Keep stored, with its text as it was read.
readers::Reading CorrectedSeries::Read(std::size_t i) const {
  readers::Reading reading;
  reading.at = m_places.At(i);
  readers::SetMilliseconds(reading, ReadText(i));
  reading.leftOutMs = LeftOutBefore(i);
  return reading;
}

readers::Reading CorrectedSeries::Corrected(std::size_t k) const {
  const artefacts::Origin& origin = m_origins[k];
  // An interval that is one uncorrected value is returned as read, original text included; others
  // get the text of their corrected length.
  if (origin.count == 1 && !m_findings[origin.first].corrected) {
    return Read(origin.first);
  }
  readers::Reading reading;
  reading.at = m_places.At(origin.first);
  // Time left out before a stretch stays before its first interval: only a stretch's first value
  // has some, and the first interval that came from it is the first with that origin.
  const bool first = k == 0 || m_origins[k - 1].first != origin.first;
  // If a value with 5000 ms left out before it was split in two, the halves carry 5000 and 0, so
  // the gap enters the elapsed time once.
  reading.leftOutMs = first ? LeftOutBefore(origin.first) : 0;
  readers::SetMilliseconds(reading, std::to_string(m_intervalsMs[k]));
  return reading;
}

bool CorrectedSource::Next(readers::Reading& reading) {
  // The error is checked before the first reading is given, so a faulty source yields no corrected
  // values at all instead of a partial series.
  if (m_series.Error() || m_next == m_series.Size()) {
    return false;
  }
  reading = m_series.Corrected(m_next++);
  return true;
}

CorrectedReadings CorrectReadings(readers::ReadingSource& source) {
  CorrectedSeries series(source);
  CorrectedReadings out;
  out.readings.reserve(series.Size());
  for (std::size_t k = 0; k < series.Size(); ++k) {
    out.readings.push_back(series.Corrected(k));
  }
  out.read.reserve(series.ReadCount());
  for (std::size_t i = 0; i < series.ReadCount(); ++i) {
    out.read.push_back(series.Read(i));
  }
  out.counts = series.Counts();
  out.irregularMs = series.IrregularMs();
  out.error = series.Error();
  // Corrected reads both the origins and the findings, so they are taken out of the series only
  // after the loops above are done.
  out.origins = series.TakeOrigins();
  out.findings = series.TakeFindings();
  return out;
}

Summary::Artefacts ArtefactsOf(const CorrectedSeries& corrected) {
  return {corrected.Size(), corrected.Counts(), corrected.IrregularMs()};
}

Summary::Artefacts ArtefactsOf(const CorrectedReadings& corrected) {
  // There is one origin per corrected interval, so their number is the interval count.
  return {corrected.origins.size(), corrected.counts, corrected.irregularMs};
}

// Asks only the first value read of the origin, unlike KindOf, which looks through them until one
// is not normal.
bool Mended(const CorrectedSeries& corrected, std::size_t k) {
  return corrected.Findings()[corrected.Origins()[k].first].corrected;
}

bool Mended(const CorrectedReadings& corrected, std::size_t k) {
  return corrected.findings[corrected.origins[k].first].corrected;
}

artefacts::Kind KindOf(const CorrectedSeries& corrected, std::size_t k) {
  return KindFrom(corrected.Origins()[k],
                  [&corrected](std::size_t i) { return corrected.Findings()[i]; });
}

artefacts::Kind KindOf(const CorrectedReadings& corrected, std::size_t k) {
  return KindFrom(corrected.origins[k],
                  [&corrected](std::size_t i) { return corrected.findings[i]; });
}

// Here k numbers corrected intervals, while the i passed to the lambda numbers values read; the
// two drift apart once a beat is split or merged.
std::string ArtefactColumns(const CorrectedSeries& corrected, std::size_t k) {
  return Columns(KindOf(corrected, k), corrected.Origins()[k],
                 [&corrected](std::size_t i) { return corrected.ReadText(i); });
}

std::string ArtefactColumns(const CorrectedReadings& corrected, std::size_t k) {
  return Columns(KindOf(corrected, k), corrected.origins[k],
                 [&corrected](std::size_t i) { return corrected.read[i].ms; });
}

// The second column of ArtefactColumns alone, without the kind.
std::string ReadValuesText(const CorrectedSeries& corrected, std::size_t k) {
  return ValuesText(corrected.Origins()[k],
                    [&corrected](std::size_t i) { return corrected.ReadText(i); });
}

std::string ReadValuesText(const CorrectedReadings& corrected, std::size_t k) {
  return ValuesText(corrected.origins[k],
                    [&corrected](std::size_t i) { return corrected.read[i].ms; });
}

}  // namespace kep::analysis
