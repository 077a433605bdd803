#include "analysis/table.h"

#include <unordered_map>
#include <utility>

#include "analysis/number_text.h"
#include "analysis/report_json.h"
#include "analysis/schema.h"

namespace kep::analysis {
namespace {

using Json = ReportJson;
using JsonLeaf = std::pair<std::string, const Json*>;

constexpr const char* kSourceColumn = "source";
constexpr const char* kErrorColumn = "error";
constexpr std::size_t kSourceAt = 0;
constexpr std::size_t kErrorAt = 1;
constexpr std::size_t kFirstSegmentTally = 3;  // after segment, start_ms and end_ms

// The leaves of a JSON object in order, named by their path joined with '.'. A null where an
// object may stand (`hrv` without the measures) is a leaf too, and matches no column.
void Flatten(const Json& object, const std::string& prefix, std::vector<JsonLeaf>& fields) {
  for (auto item = object.begin(); item != object.end(); ++item) {
    const std::string name = prefix + item.key();
    if (item.value().is_object()) {
      Flatten(item.value(), name + ".", fields);
    } else {
      fields.emplace_back(name, &item.value());
    }
  }
}

// The report's objects of one row: the head, and the whole recording's or a segment's results.
struct RowJson {
  Json head;
  Json results;
};

std::vector<JsonLeaf> FieldsOf(const RowJson& row) {
  std::vector<JsonLeaf> fields;
  Flatten(row.head, "", fields);
  Flatten(row.results, "", fields);
  return fields;
}

// After the results, as in the JSON report: what the correction found in the whole recording,
// or without it what the screen of the values found.
void AddArtefacts(RowJson& row, const Summary& summary) {
  if (summary.artefacts) {
    row.results["artefacts"] = ArtefactsJson(*summary.artefacts);
  }
  AddScreenJson(row.results, summary);
}

RowJson WholeRecording(const Source& source, const Settings& settings, const Summary& summary,
                       const std::optional<RecordingInput>& recording, const ReportWords& words) {
  RowJson row{ReportHeadJson(source, settings, summary, recording, words), Json::object()};
  AddTallyJson(row.results, summary, settings.hrv);
  AddArtefacts(row, summary);
  return row;
}

RowJson SegmentRow(const Json& head, const Segment& segment, const Summary& summary, bool hrv) {
  RowJson row{head, SegmentJson(segment, hrv)};
  AddArtefacts(row, summary);
  return row;
}

Cell CellOf(const Json& value) {
  Cell cell;
  switch (value.type()) {
    case Json::value_t::string:
      cell.kind = Cell::Kind::kText;
      cell.text = JsonText(value.get<std::string>());
      break;
    case Json::value_t::boolean:
      cell.kind = Cell::Kind::kBoolean;
      cell.boolean = value.get<bool>();
      break;
    case Json::value_t::number_integer:
      cell.kind = Cell::Kind::kInteger;
      cell.integer = value.get<std::int64_t>();
      break;
    case Json::value_t::number_unsigned:
      cell.kind = Cell::Kind::kUnsigned;
      cell.whole = value.get<std::uint64_t>();
      break;
    case Json::value_t::number_float:
      cell.kind = Cell::Kind::kReal;
      cell.real = value.get<double>();
      break;
    default:
      break;
  }
  return cell;
}

// A cell in the kind of its column, whatever the input wrote: a whole frequency in a column of
// frequencies with decimals is a real, a column index in the column of column names is text.
Cell InKind(Cell cell, FieldType type) {
  const bool whole = cell.kind == Cell::Kind::kInteger || cell.kind == Cell::Kind::kUnsigned;
  if (!whole) {
    return cell;
  }
  if (type == FieldType::kReal) {
    cell.real = cell.kind == Cell::Kind::kInteger ? static_cast<double>(cell.integer)
                                                  : static_cast<double>(cell.whole);
    cell.kind = Cell::Kind::kReal;
  } else if (type == FieldType::kText) {
    cell.text = cell.kind == Cell::Kind::kInteger ? std::to_string(cell.integer)
                                                  : std::to_string(cell.whole);
    cell.kind = Cell::Kind::kText;
  }
  return cell;
}

// Places a row's fields in their columns; a field without a column (a null object) is left out.
class RowMaker {
 public:
  explicit RowMaker(const Settings& settings) : m_columns(TableColumns(settings)) {
    for (std::size_t at = 0; at < m_columns.size(); ++at) {
      m_positions.emplace(m_columns[at].name, at);
    }
  }

  Row Make(const RowJson& json) const {
    Row row(m_columns.size());
    for (const auto& [name, value] : FieldsOf(json)) {
      if (const auto found = m_positions.find(name); found != m_positions.end()) {
        row[found->second] = InKind(CellOf(*value), m_columns[found->second].type);
      }
    }
    return row;
  }

 private:
  std::vector<Column> m_columns;
  std::unordered_map<std::string, std::size_t> m_positions;
};

void AppendNumber(std::string& out, double value) {
  AppendReal(out, value);
}

void AppendText(std::string& out, const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    out += c == '"' ? "\"\"" : std::string(1, c);
  }
  out += '"';
}

void AppendCell(std::string& out, const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::kInteger:
      out += std::to_string(cell.integer);
      break;
    case Cell::Kind::kUnsigned:
      out += std::to_string(cell.whole);
      break;
    case Cell::Kind::kReal:
      AppendNumber(out, cell.real);
      break;
    case Cell::Kind::kBoolean:
      out += cell.boolean ? "true" : "false";
      break;
    case Cell::Kind::kText:
      AppendText(out, cell.text);
      break;
    case Cell::Kind::kEmpty:
      break;
  }
}

}  // namespace

Cell TextCell(const std::string& text) {
  Cell cell;
  cell.kind = Cell::Kind::kText;
  cell.text = JsonText(text);
  return cell;
}

std::vector<Column> TableColumns(const Settings& settings) {
  std::vector<Column> columns{{kSourceColumn, FieldType::kText}, {kErrorColumn, FieldType::kText}};
  // Every input's fields, a WFDB file's `input` too; with segments, each segment's fields in
  // place of the whole recording's results.
  Shape shape;
  shape.segments = settings.segmentMs > 0;
  shape.corrected = settings.correct;
  shape.input = shape.wfdb = shape.signal = true;
  const std::vector<Field>& segment = SegmentFields();
  bool results = false;
  for (const Field& field : ReportFields()) {
    const bool tally = field.name == segment[kFirstSegmentTally].name;
    if (tally && shape.segments && !results) {
      for (const Field& own : segment) {
        columns.push_back({own.name, ColumnType(own.type)});
      }
    }
    results = results || tally;
    const bool replaced = shape.segments && results && field.presence == Presence::kAlways;
    if (field.name != kSourceColumn && Present(field, shape) && !replaced) {
      columns.push_back({field.name, ColumnType(field.type)});
    }
  }
  return columns;
}

std::vector<Row> TableRows(const Source& source, const Settings& settings, const Summary& summary,
                           const std::optional<RecordingInput>& recording,
                           const ReportWords& words) {
  const RowMaker maker(settings);
  if (settings.segmentMs == 0 || summary.segments.empty()) {
    return {maker.Make(WholeRecording(source, settings, summary, recording, words))};
  }
  const Json head = ReportHeadJson(source, settings, summary, recording, words);
  std::vector<Row> rows;
  rows.reserve(summary.segments.size());
  for (const Segment& segment : summary.segments) {
    rows.push_back(maker.Make(SegmentRow(head, segment, summary, settings.hrv)));
  }
  return rows;
}

Row ErrorRow(const Settings& settings, const std::string& name, const std::string& message) {
  Row row(TableColumns(settings).size());
  row[kSourceAt] = TextCell(name);
  row[kErrorAt] = TextCell(message);
  return row;
}

std::string CsvHeader(const std::vector<Column>& columns) {
  std::string line;
  for (const Column& column : columns) {
    line += line.empty() ? "" : ",";
    AppendText(line, column.name);
  }
  return line + "\n";
}

std::string CsvLine(const Row& row) {
  std::string line;
  for (std::size_t at = 0; at < row.size(); ++at) {
    if (at > 0) {
      line += ',';
    }
    AppendCell(line, row[at]);
  }
  return line + "\n";
}

}  // namespace kep::analysis
