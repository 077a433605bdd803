#pragma once

// One description of every output field: the JSON report's (and so the table's, whose columns
// are the report's fields flattened with '.'), the trace's and the sliding rows' columns. The
// writers take their names and order from here, the Python frames the same names, and
// docs/report.schema.json (a JSON Schema, draft 2020-12) is this description written out
// (ReportJsonSchema), checked against the file by a test.

#include <string>
#include <string_view>
#include <vector>

namespace kep::analysis {

enum class FieldType {
  kText,
  kInteger,
  kReal,
  kBoolean,
  kIndexOrName,  // a 1-based column index or a header name (text in the table)
};

// The type a table column of the field holds: kIndexOrName is text there.
[[nodiscard]] FieldType ColumnType(FieldType type);
// The column type's name in tables and frames: "text", "integer", "real" or "boolean".
[[nodiscard]] const char* ColumnTypeName(FieldType type);

// When a field is there at all (a field that is there may still be null, see Field::nullWhen).
enum class Presence {
  kAlways,
  kInput,        // a WFDB or Polar HRM file (the report's `input`)
  kWfdb,         // a WFDB annotation file
  kSignal,       // a signal record, whose beats were detected
  kSegments,     // with a segment length
  kCorrected,    // with the correction
  kUncorrected,  // without the correction
  kLines,        // rows of a file read by lines (the position is the line)
  kAnnotations,  // rows of a WFDB annotation file (the position is the annotation)
  kPythonOnly,   // in the Python package's frames only (see the field's meaning)
  kManyInputs,   // rows of several inputs in one table (the sliding rows' source and error)
};

struct Field {
  std::string name;  // the JSON path joined with '.', the column's name
  FieldType type;
  std::string unit;      // empty for none
  std::string meaning;   // what it is, in a sentence
  std::string series;    // which series it is computed over; empty for a fact of the input
  std::string nullWhen;  // when it is null (an empty cell); empty: never
  Presence presence = Presence::kAlways;
};

// The JSON report's fields in order (objects' fields by their dotted path). `segments` is an
// array: its elements' fields are SegmentFields.
[[nodiscard]] const std::vector<Field>& ReportFields();
[[nodiscard]] const std::vector<Field>& SegmentFields();

// The trace's columns (one row per value; in the tool's --trace and kepstress.trace).
[[nodiscard]] const std::vector<Field>& TraceFields();

// The sliding rows' columns (the tool's --sliding and kepstress.sliding): the value's columns,
// then each figure of the live monitor over its window, named `window.` and the figure's name;
// in a table of several inputs (--sliding with --table or several inputs, analyze_many's
// sliding) after the input's source and error.
[[nodiscard]] const std::vector<Field>& SlidingFields();

// The names of the fields present for a front end: with or without segments, correction and
// the Python-only columns, for a file read by lines or annotations.
struct Shape {
  bool segments = false;
  bool corrected = false;
  bool annotations = false;
  bool wfdb = false;    // the input is a WFDB file (else `input` is an HRM file's, or absent)
  bool signal = false;  // the input is a signal record
  bool input = false;
  bool python = false;
  // Rows of several inputs in one table: their source and error first, and both position
  // columns (each row fills the one of its input).
  bool manyInputs = false;
};
[[nodiscard]] bool Present(const Field& field, const Shape& shape);
[[nodiscard]] std::vector<std::string> ColumnNames(const std::vector<Field>& fields,
                                                   const Shape& shape);

// The description as a JSON Schema (draft 2020-12) of the report, with the trace's and the
// sliding rows' columns under $defs, as text ending in a newline.
[[nodiscard]] std::string ReportJsonSchema();

// The monitor's figure of time, which the sliding rows give as time_s instead.
inline constexpr const char* kMonitorTimeFigure = "time_ms";

// Whether a monitor figure is a whole number (count, covered_ms, index), written as one.
[[nodiscard]] bool WholeFigure(std::string_view figure);

// The sliding column of a monitor figure: "window." and its name.
[[nodiscard]] std::string WindowColumn(const char* figure);

}  // namespace kep::analysis
