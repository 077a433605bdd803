/*
 * Feeds the readings of a recording one by one to a live monitor and turns the figures it gives
 * into CSV rows. Slide drives the loop: SlidingFeed decides after each reading whether a row is
 * due, and the observer receives that row while the feed's state still describes it. SlidingWriter
 * formats rows into a buffer that goes either to a file or, for a table of several inputs, to
 * TakeRows. The header functions and the writer must agree on columns, since rows carry only
 * positions and commas.
 */
#include "analysis/sliding.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/correction.h"
#include "analysis/number_text.h"
#include "analysis/report.h"
#include "analysis/schema.h"
#include "analysis/table.h"

namespace kep::analysis {

std::optional<double> SlidingValue(const monitor::NamedFigure& figure,
                                   const monitor::Figures& figures) {
  if (std::string_view(figure.name) == "index" && !figures.score) {
    return std::nullopt;  // the engine's marker, not an index
  }
  return figure.value;
}

SlidingFeed::SlidingFeed(const SlidingSettings& settings)
    : m_monitor(settings.monitor), m_everyMs(settings.everyMs) {}

// Updates the counts for every reading, but refreshes the figures only when it returns true. Call
// Row right after that, before the next Feed, because the row refers to the feed's own members.
bool SlidingFeed::Feed(const Reading& reading) {
  const std::uint64_t tookMs =
      readers::SaturatingAdd(reading.leftOutMs, reading.Value().Duration());
  // A value the engine cannot take (negative, beyond 32 bits) is rejected with its time.
  m_accepted = m_monitor.Add(reading.rri.value_or(0), tookMs) != monitor::kRejected;
  ++m_fed;
  m_rejected += m_accepted ? 0 : 1;
  if (m_everyMs > 0) {
    const std::uint64_t timeMs = m_monitor.TimeMs();
    if (timeMs < m_nextRowMs) {
      return false;
    }
    // Rounds down to a multiple and adds one step: with everyMs 5000 and a time of 12300, the next
    // row waits for 15000, so skipped multiples give no extra rows. The threshold starts at 0, so
    // the first reading always gives a row.
    m_nextRowMs = readers::SaturatingAdd(timeMs - timeMs % m_everyMs, m_everyMs);
  }
  m_figures = m_monitor.Current();
  return true;
}

namespace {

SlidingCounts SlideSeries(readers::ReadingSource& source, const SlidingSettings& settings,
                          const SlidingObserver& observe, const CorrectedSeries* correction) {
  SlidingFeed feed(settings);
  SlidingCounts counts;
  for (Reading reading; source.Next(reading); ++counts.read) {
    if (feed.Feed(reading)) {
      observe(feed.Row(reading, correction));
    }
  }
  counts.rejected = feed.Rejected();
  return counts;
}

}  // namespace

SlidingCounts Slide(readers::ReadingSource& source, const SlidingSettings& settings,
                    const SlidingObserver& observe) {
  if (!settings.correct) {
    return SlideSeries(source, settings, observe, nullptr);
  }
  // Rows carry this object's address, so an observer must not keep the pointer after Slide
  // returns.
  const CorrectedSeries corrected(source);
  CorrectedSource list(corrected);
  SlidingCounts counts = SlideSeries(list, settings, observe, &corrected);
  // The loop counted the corrected readings it fed; rejected still refers to those.
  counts.read = corrected.ReadCount();
  return counts;
}

SlidingWriter::SlidingWriter(std::FILE* out, readers::Location::Kind positions, bool immediate,
                             bool withArtefacts)
    : m_out(out),
      m_immediate(immediate),
      m_withArtefacts(withArtefacts),
      m_buffer(CsvHeaderOf(SlidingFields(), {false, withArtefacts,
                                             positions == readers::Location::Kind::kAnnotation})) {
  // The header goes out before the first row exists.
  if (m_immediate) {
    (void)Flush();
  }
}

SlidingWriter::SlidingWriter(const std::string& source, bool withArtefacts)
    : m_out(nullptr),
      m_source(CsvLine({TextCell(source), Cell{}})),
      m_immediate(false),
      m_withArtefacts(withArtefacts) {
  // For a source named a, CsvLine gives "a," and a line end, which becomes "a,,".
  m_source.back() = ',';  // the line's end: the position columns follow
}

// The result is lost here: a caller that must know of a failed write calls Flush first, while the
// file is still open.
SlidingWriter::~SlidingWriter() {
  (void)Flush();
}

void SlidingWriter::Row(const SlidingRow& row, std::string_view artefactColumns) {
  if (m_out == nullptr) {
    // Both position columns, line and annotation, the other kind's empty: "12,,time" or
    // ",12,time".
    const bool line = row.reading.at.kind == readers::Location::Kind::kLine;
    std::string position;
    AppendTracePosition(position, row.reading, row.figures.timeMs);
    position.insert(line ? position.find(',') : 0, ",");
    m_buffer += m_source;
    m_buffer += position;
  } else {
    AppendTracePosition(m_buffer, row.reading, row.figures.timeMs);
  }
  m_buffer += ',';
  m_buffer += row.reading.ms;
  m_buffer += row.accepted ? ",accepted" : ",rejected";
  for (const monitor::NamedFigure& figure : monitor::NamedFigures(row.figures)) {
    const std::optional<double> value = SlidingValue(figure, row.figures);
    if (std::string_view(figure.name) == kMonitorTimeFigure) {
      continue;  // time_s gives it
    }
    // Written before the value is tested, so a missing figure leaves an empty cell and later
    // columns stay aligned.
    m_buffer += ',';
    if (figure.whole) {
      m_buffer += std::to_string(*figure.whole);
    } else if (value && WholeFigure(figure.name)) {
      m_buffer += std::to_string(static_cast<long long>(*value));  // the index
    } else if (value) {
      AppendReal(m_buffer, *value);
    }
  }
  if (m_withArtefacts) {
    m_buffer += ',';
    m_buffer += artefactColumns;
  }
  m_buffer += '\n';
  if (m_immediate || m_buffer.size() >= kTraceBlockBytes) {
    (void)Flush();
  }
}

bool SlidingWriter::Flush() {
  if (m_out == nullptr) {
    return true;  // the rows are kept for TakeRows
  }
  if (!m_buffer.empty() &&
      std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out) != m_buffer.size()) {
    m_failed = true;
  }
  // Cleared even after a failed write, so those rows are not retried; m_failed keeps the failure
  // for later calls.
  m_buffer.clear();
  if (m_immediate && std::fflush(m_out) != 0) {
    m_failed = true;
  }
  return !m_failed;
}

}  // namespace kep::analysis

namespace kep::analysis {

std::string SlidingTableHeader(bool corrected) {
  Shape shape;
  shape.corrected = corrected;
  shape.manyInputs = true;
  return CsvHeaderOf(SlidingFields(), shape);
}

std::string SlidingErrorRow(const std::string& source, const std::string& message, bool corrected) {
  Shape shape;
  shape.corrected = corrected;
  shape.manyInputs = true;
  // Sized from the same shape as the header, so the row has as many cells.
  Row row(ColumnNames(SlidingFields(), shape).size());
  row[0] = TextCell(source);
  row[1] = TextCell(message);
  return CsvLine(row);
}

}  // namespace kep::analysis
