#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/recording.h"
#include "analysis/schema.h"
#include "readers/frequency.h"
#include "readers/input_reader.h"

namespace kep::analysis {

using kep::readers::ColumnChoice;

inline constexpr std::size_t kTraceBlockBytes = 1 << 16;  // rows are written in blocks of this
// The first two columns of the trace and the sliding rows: where a value was (its line, or its
// annotation's index) and when it ended in s (an annotation's own time, else endMs).
void AppendTracePosition(std::string& out, const Reading& reading, std::uint64_t endMs);
// A CSV header of the fields present in the shape, ending in a newline.
[[nodiscard]] std::string CsvHeaderOf(const std::vector<Field>& fields, const Shape& shape);

// A segment length in its largest whole unit, "5 min", "1 h", "90 s", or in seconds with as many
// decimals as it has, "1.5 s", as the reports and the figure write it.
[[nodiscard]] std::string SegmentLengthText(std::uint64_t ms);

// How a front end names what the reports mention of its options: the one that gives a WFDB
// file's sampling frequency ("--fs" for the tool and the page, "fs" for Python).
struct ReportWords {
  std::string fsOption = "--fs";
  std::string correctOption = "--correct";
};

// Where a WFDB file's sampling frequency came from, as the reports say it: the front end's
// option, the record header's path, or "the file's time resolution".
[[nodiscard]] std::string FrequencyFromText(const RecordingInput& recording,
                                            const ReportWords& words);

// The human-readable report, several lines ending in a newline; with segments, a table of them
// comes first.
[[nodiscard]] std::string TextReport(const Source& source, const Settings& settings,
                                     const Summary& summary,
                                     const std::optional<RecordingInput>& recording = std::nullopt,
                                     const ReportWords& words = {});

// The same as one JSON object on one line (no newline): doubles in full precision, null for
// result that do not exist, the unclamped score and the settings used; with segments, an array
// `segments` of the same result per segment.
[[nodiscard]] std::string JsonReport(const Source& source, const Settings& settings,
                                     const Summary& summary,
                                     const std::optional<RecordingInput>& recording = std::nullopt,
                                     const ReportWords& words = {});

// CSV, one row per input value after a header row, in the columns of TraceFields; results that
// do not exist yet are empty. Rows are buffered and written in large blocks.
class TraceWriter {
 public:
  // withArtefacts: two last columns, the kind of the values read a corrected interval came from
  // and those values.
  explicit TraceWriter(std::FILE* out, bool withSegment = false,
                       kep::readers::Location::Kind positions = kep::readers::Location::Kind::kLine,
                       bool withArtefacts = false);
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;
  ~TraceWriter();

  // artefactColumns: with artefacts, the two last columns' text, comma-separated.
  void Row(const Reading& reading, const ValueOutcome& outcome,
           std::string_view artefactColumns = {});
  // Drops what is buffered and not yet written (the header too, before any block went out).
  void Discard() { m_buffer.clear(); }
  // Writes what is buffered; false if the output failed.
  bool Flush();

 private:
  std::FILE* m_out;
  bool m_withSegment;
  bool m_withArtefacts;
  std::string m_buffer;
};

}  // namespace kep::analysis
