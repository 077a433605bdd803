#pragma once

// A recording through the live monitor: every reading fed in order at the time the analysis gives
// it, and the monitor's figures after each value (or after the first value of each `every`), as
// rows for the front ends: the tool's CSV, kepstress.sliding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "monitor/monitor.h"
#include "readers/reading.h"

namespace kep::analysis {

class CorrectedSeries;

struct SlidingSettings {
  monitor::Settings monitor;
  // 0: a row after every value; otherwise a row after the first value whose time reaches each
  // multiple of everyMs (a value that passes several multiples gives one row).
  std::uint64_t everyMs = 0;
  // Feed the monitor the corrected series (CorrectedSeries) in place of the values read.
  bool correct = false;
};

struct SlidingRow {
  const readers::Reading& reading;
  bool accepted;
  const monitor::Figures& figures;
  // The reading's number among those fed, from 0: for a caller that holds facts of each reading
  // (which values read a corrected interval came from).
  std::size_t number;
  // With SlidingSettings::correct: the whole recording's correction, in which this row's reading
  // is corrected reading `number` (ArtefactColumns, KindOf).
  const CorrectedSeries* correction = nullptr;
};
using SlidingObserver = std::function<void(const SlidingRow&)>;

// A monitor fed reading by reading, as Slide feeds it, for a caller that has its own loop over
// the readings (the tool's figure, which the analysis also observes).
class SlidingFeed {
 public:
  explicit SlidingFeed(const SlidingSettings& settings);
  // Feeds one reading; true if its row is due, which Row then describes.
  bool Feed(const readers::Reading& reading);
  // The readings fed so far that the monitor rejected.
  [[nodiscard]] std::uint64_t Rejected() const { return m_rejected; }
  [[nodiscard]] SlidingRow Row(const readers::Reading& reading,
                               const CorrectedSeries* correction = nullptr) const {
    return {reading, m_accepted, m_figures, m_fed - 1, correction};
  }

 private:
  monitor::Monitor m_monitor;
  std::uint64_t m_everyMs;
  std::uint64_t m_nextRowMs = 0;  // with everyMs: the multiple the next row waits for
  bool m_accepted = false;
  std::size_t m_fed = 0;
  std::uint64_t m_rejected = 0;
  monitor::Figures m_figures;
};

// What a slide read and how much of what it fed the monitor was rejected.
struct SlidingCounts {
  std::uint64_t read = 0;
  std::uint64_t rejected = 0;
};

// Feeds every reading of the source to a monitor with the settings (assumed to pass
// monitor::CheckSettings): a value takes the time the reader left out before it and its own
// duration (MsValue::Duration), an interval goes in if the engine would take it. Calls observe for
// every row due. Stops at the source's end or error. With SlidingSettings::correct the whole source
// is read and corrected first, and the corrected series is fed (none of it where the source ended
// at a fault).
SlidingCounts Slide(readers::ReadingSource& source, const SlidingSettings& settings,
                    const SlidingObserver& observe);

// The figure's value in a sliding row: none where it does not exist, the index too without a
// score (the monitor gives the engine's marker -3 then).
[[nodiscard]] std::optional<double> SlidingValue(const monitor::NamedFigure& figure,
                                                 const monitor::Figures& figures);
// The tool's CSV of the rows, in the columns of SlidingFields (empty where a figure does not
// exist). With
// `immediate`, each row is written and flushed as it comes, for a reader at the other end of a
// pipe; otherwise rows go out in blocks.
class SlidingWriter {
 public:
  SlidingWriter(std::FILE* out, readers::Location::Kind positions, bool immediate,
                bool withArtefacts = false);
  // The rows of one input of several in one table (SlidingTableHeader): after its `source` and
  // an empty `error`, in both position columns; kept, without a header, for TakeRows.
  SlidingWriter(const std::string& source, bool withArtefacts);
  SlidingWriter(const SlidingWriter&) = delete;
  SlidingWriter& operator=(const SlidingWriter&) = delete;
  ~SlidingWriter();

  // artefactColumns: with artefacts, the two last columns' text, comma-separated.
  void Row(const SlidingRow& row, std::string_view artefactColumns = {});
  // Drops what is buffered and not yet written (the header too, before any block went out).
  void Discard() { m_buffer.clear(); }
  // Writes what is buffered; false if the output failed at any time. Rows kept for TakeRows stay.
  bool Flush();
  // The rows kept, for a table of several inputs.
  [[nodiscard]] std::string TakeRows() { return std::exchange(m_buffer, {}); }

 private:
  std::FILE* m_out;
  std::string m_source;  // in a table of several inputs: the source and error cells, and a comma
  bool m_immediate;
  bool m_withArtefacts;
  bool m_failed = false;
  std::string m_buffer;
};

// The header of a table of several inputs' sliding rows, and the row of an input that failed: its
// name and the front end's message, every other cell empty.
[[nodiscard]] std::string SlidingTableHeader(bool corrected);
[[nodiscard]] std::string SlidingErrorRow(const std::string& source, const std::string& message,
                                          bool corrected);

}  // namespace kep::analysis
