#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/recording.h"
#include "analysis/report.h"
#include "analysis/schema.h"

namespace kep::analysis {

// One table for many recordings: a row per recording (with segments, a row per segment), its
// columns the JSON report's fields flattened with '.' ("intervals.read", "hrv.rmssd_ms"), after
// `source` and `error`. The tool writes it as CSV, the Python package as a DataFrame.

struct Column {
  std::string name;
  FieldType type = FieldType::kText;  // what it holds, whatever the row (ColumnType of a field's)
};

// A cell: empty (JSON's null, a field the input has not or a failed input's), or a value.
struct Cell {
  enum class Kind { kEmpty, kInteger, kUnsigned, kReal, kBoolean, kText };
  Kind kind = Kind::kEmpty;
  std::int64_t integer = 0;
  std::uint64_t whole = 0;  // kUnsigned
  double real = 0;
  bool boolean = false;
  std::string text;  // valid UTF-8, as the JSON report writes it
};

using Row = std::vector<Cell>;

// A text cell, as the JSON report would write the text (invalid UTF-8 replaced).
[[nodiscard]] Cell TextCell(const std::string& text);

// The columns, in their fixed order: `source`, `error`, the `input` fields of a WFDB or HRM file,
// `settings`, with segments `segment`, `start_ms` and `end_ms`, then the results (`intervals`,
// `stored`, `rmssd_ms`, `score`, `raw_score`, `index`, `hrv`), and for corrected recordings last
// the whole recording's `artefacts` (on every segment's row too). They depend on the settings'
// segments and correction only: the same for every input, also with the HRV measures left out
// (empty then).
[[nodiscard]] std::vector<Column> TableColumns(const Settings& settings);

// The rows of one analysed recording, in the columns' order: one, or one per segment with
// segments (one row with empty segment columns for a recording without any value).
[[nodiscard]] std::vector<Row> TableRows(const Source& source, const Settings& settings,
                                         const Summary& summary,
                                         const std::optional<RecordingInput>& recording,
                                         const ReportWords& words = {});

// The row of an input that failed: its name and the front end's message, nothing else.
[[nodiscard]] Row ErrorRow(const Settings& settings, const std::string& name,
                           const std::string& message);

// CSV, one line ending in '\n': numbers in the shortest form that reads back as the same value,
// true and false, nothing for an empty cell; a field that holds a comma, a quote or a line break
// is quoted, its quotes doubled.
[[nodiscard]] std::string CsvHeader(const std::vector<Column>& columns);
[[nodiscard]] std::string CsvLine(const Row& row);

}  // namespace kep::analysis
