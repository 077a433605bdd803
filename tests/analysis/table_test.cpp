/*
 * Holds the table form of a result against the JSON report made from the same arguments, so that
 * the two can't drift apart. Small builders layer summaries and settings: segments on a scored
 * summary, artefact counts on either. FieldAt finds the report's field for a column, CellJson
 * turns a cell into JSON, and ExpectRowIsReport compares the two. Columns follow from the settings
 * alone, so a corrected summary has to be paired with correcting settings. The remaining tests pin
 * column names and order, cell kinds, error rows and the CSV text.
 */
#include "analysis/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/report.h"
#include "tests/analysis/summaries.h"

namespace kep::analysis {
namespace {

using Json = nlohmann::json;

Summary Scored() {
  Summary summary = test::ScoredSummary();
  summary.hrv.meanRrMs = 812.25;
  // Two thirds of 100 has no exact binary form, so a cell that lost digits on the way would differ
  // from the report.
  summary.hrv.lfNu = 200.0 / 3;
  return summary;
}

// Segment 1 is left out on purpose-built data: the numbers run 0, 2, so a segment's number is not
// its position in the list. The first segment has no score while the whole recording has one, and
// the last ends early, at 612345 ms.
Summary WithSegments() {
  Summary summary = Scored();
  Segment first;
  first.number = 0;
  first.endMs = 300000;
  first.read = 2;
  first.accepted = 2;
  Segment third;
  third.number = 2;
  third.startMs = 600000;
  third.endMs = 612345;
  third.read = 30;
  third.stress = StressResult{30, 24000, true, 1.0 / 3, -0.5, -0.5, 2};
  summary.segments = {first, third};
  return summary;
}

// The settings of a corrected analysis.
Settings Correcting(Settings settings) {
  settings.correct = true;
  return settings;
}

// As the analysis of a corrected series leaves the summary.
Summary Corrected(Summary summary) {
  Summary::Artefacts artefacts;
  // For the scored summary this is 38 + 2 = 40, the rejected values included.
  artefacts.intervals = summary.accepted + summary.rejected;
  artefacts.counts[static_cast<std::size_t>(artefacts::Kind::kMissed)] = {2, 2};
  // Found and corrected differ here, 5 against 4, so a table that swapped the two would not match
  // the report. The kinds not set keep their default counts.
  artefacts.counts[static_cast<std::size_t>(artefacts::Kind::kEctopic)] = {5, 4};
  summary.artefacts = artefacts;
  return summary;
}

RecordingInput Wfdb() {
  RecordingInput input;
  input.format = readers::Format::kWfdb;
  input.frequency = *readers::ParseFrequency("360").frequency;
  input.headerPath = "100.hea";
  input.normalBeatsOnly = true;
  input.leftOut = 5;
  return input;
}

// The JSON value that a column stands for: the report's field at the column's '.' path.
const Json* FieldAt(const Json& report, const std::string& column) {
  const Json* at = &report;
  std::size_t from = 0;
  // For "hrv.rmssd_ms" the first pass takes the key "hrv" up to the dot at 3 and steps into that
  // object. The second starts at 4, finds no further dot and returns the field. If the path meets
  // a null or a plain value before its last key, the loop ends and the column counts as having no
  // field.
  while (at->is_object()) {
    const std::size_t dot = column.find('.', from);
    const std::string key = column.substr(from, dot == std::string::npos ? dot : dot - from);
    // The report is const, and operator[] on a const JSON object must not be given a missing key,
    // so the key is looked up first.
    if (!at->contains(key)) {
      return nullptr;
    }
    at = &(*at)[key];
    if (dot == std::string::npos) {
      return at;
    }
    from = dot + 1;
  }
  return nullptr;
}

// A cell's value as JSON, to compare with the report's.
Json CellJson(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::kInteger:
      return cell.integer;
    case Cell::Kind::kUnsigned:
      return cell.whole;
    case Cell::Kind::kReal:
      return cell.real;
    case Cell::Kind::kBoolean:
      return cell.boolean;
    case Cell::Kind::kText:
      return cell.text;
    case Cell::Kind::kEmpty:
      break;
  }
  // An empty cell becomes JSON null, the same as a field without a value.
  return nullptr;
}

// Every cell of a row holds the JSON report's field of its column (of the segment's object for
// a segment row), and every field of the report has its column.
void ExpectRowIsReport(const std::vector<Column>& columns, const Row& row, const Json& report,
                       const Json* segment) {
  ASSERT_EQ(row.size(), columns.size());
  // The first two columns, source and error, are not looked up in the report; the caller checks
  // them.
  for (std::size_t at = 2; at < columns.size(); ++at) {
    const std::string& name = columns[at].name;
    // The segment's own field wins over the whole recording's. A field that is present but null in
    // the segment is still found, so it does not fall back to the report and the cell has to be
    // empty.
    const Json* field = segment != nullptr ? FieldAt(*segment, name) : nullptr;
    if (field == nullptr) {
      field = FieldAt(report, name);
    }
    const Json cell = CellJson(row[at]);
    if (field == nullptr || field->is_null()) {
      EXPECT_TRUE(cell.is_null()) << name;
    } else if (field->is_number()) {
      // Both sides are read as double, so a signed, unsigned or real number compares by value
      // whatever type the JSON parser chose.
      EXPECT_EQ(cell.get<double>(), field->get<double>()) << name;
    } else {
      EXPECT_EQ(cell, *field) << name;
    }
  }
}

TEST(Table, RowsHoldTheJsonReportsFieldsFlattened) {
  Settings segmented;
  segmented.segmentMs = 300000;
  Settings noHrv;
  noHrv.hrv = false;
  Source source;
  // The comma and quotes must reach the cell unchanged, since quoting belongs to the CSV text and
  // not to the row.
  source.name = "a, \"b\".txt";
  const struct {
    Settings settings;
    Summary summary;
    std::optional<RecordingInput> input;
    std::size_t rows;
  } cases[] = {
      {Settings{}, Scored(), std::nullopt, 1},
      {Settings{}, Summary{}, Wfdb(), 1},
      {noHrv, Scored(), std::nullopt, 1},
      {segmented, WithSegments(), Wfdb(), 2},
      {segmented, Summary{}, std::nullopt, 1},  // no values, so no segment: one row
      {Correcting(Settings{}), Corrected(Scored()), Wfdb(), 1},
      {Correcting(segmented), Corrected(WithSegments()), std::nullopt, 2},
      {Correcting(segmented), Corrected(Summary{}), std::nullopt, 1},
  };
  for (const auto& c : cases) {
    const std::vector<Column> columns = TableColumns(c.settings);
    const std::vector<Row> rows = TableRows(source, c.settings, c.summary, c.input);
    const Json report = Json::parse(JsonReport(source, c.settings, c.summary, c.input));
    // Rows are paired with segments by position below, so their number has to be right before
    // either is indexed.
    ASSERT_EQ(rows.size(), c.rows);
    for (std::size_t at = 0; at < rows.size(); ++at) {
      EXPECT_EQ(rows[at][0].text, source.name);
      EXPECT_EQ(rows[at][1].kind, Cell::Kind::kEmpty);
      // Without segments, or with an empty list, the single row is compared with the report as a
      // whole.
      const Json* segment = report.contains("segments") && !report["segments"].empty()
                                ? &report["segments"][at]
                                : nullptr;
      ExpectRowIsReport(columns, rows[at], report, segment);
    }
  }
}

TEST(Table, ColumnsAreFixedWhateverTheInput) {
  Settings segmented;
  segmented.segmentMs = 60000;
  for (const Settings& settings : {Settings{}, segmented}) {
    const std::vector<Column> columns = TableColumns(settings);
    Settings noHrv = settings;
    noHrv.hrv = false;
    // Switching HRV off may empty cells but must not remove columns, so tables made with either
    // setting line up.
    EXPECT_EQ(TableColumns(noHrv).size(), columns.size());
    // Without correction the advice to correct comes last; correction puts the artefact counts
    // in its place, in the reports' order, and changes nothing else.
    constexpr std::size_t kScreenColumns = 2;
    ASSERT_GT(columns.size(), kScreenColumns);
    // The number of columns before the last two, which are the only ones that correction replaces.
    const std::size_t shared = columns.size() - kScreenColumns;
    EXPECT_EQ(columns[shared].name, "artefact_share");
    EXPECT_EQ(columns[shared].type, FieldType::kReal);
    EXPECT_EQ(columns[shared + 1].name, "correct_advised");
    EXPECT_EQ(columns[shared + 1].type, FieldType::kBoolean);
    const std::vector<Column> corrected = TableColumns(Correcting(settings));
    ASSERT_GT(corrected.size(), shared);
    for (std::size_t at = 0; at < shared; ++at) {
      EXPECT_EQ(corrected[at].name, columns[at].name);
    }
    std::vector<std::string> added;
    for (std::size_t at = shared; at < corrected.size(); ++at) {
      added.push_back(corrected[at].name);
      const bool flag = corrected[at].name == "artefacts.score_meaningful";
      EXPECT_EQ(corrected[at].type, flag ? FieldType::kBoolean : FieldType::kInteger)
          << corrected[at].name;
    }
    // Thirteen names: the interval count, found and corrected for five kinds, the irregular time
    // and the flag. The order is part of what is checked.
    const std::vector<std::string> artefactColumns{
        "artefacts.intervals",       "artefacts.ectopic.found",    "artefacts.ectopic.corrected",
        "artefacts.missed.found",    "artefacts.missed.corrected", "artefacts.extra.found",
        "artefacts.extra.corrected", "artefacts.long.found",       "artefacts.long.corrected",
        "artefacts.short.found",     "artefacts.short.corrected",  "artefacts.irregular_ms",
        "artefacts.score_meaningful"};
    EXPECT_EQ(added, artefactColumns);
    ASSERT_GE(columns.size(), 2u);
    EXPECT_EQ(columns[0].name, "source");
    EXPECT_EQ(columns[1].name, "error");
    std::vector<std::string> names;
    for (const Column& column : columns) {
      names.push_back(column.name);
    }
    for (const char* name : {"input.frequency_hz", "settings.column", "intervals.read",
                             "hrv.rmssd_ms", "score", "index"}) {
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    const bool hasSegment = std::find(names.begin(), names.end(), "segment") != names.end();
    // The segment column is the one that depends on segmentation, and it is absent when segmentMs
    // is 0.
    EXPECT_EQ(hasSegment, settings.segmentMs > 0);
  }
}

TEST(Table, CellsTakeTheKindOfTheirColumn) {
  Source byIndex;
  byIndex.name = "t.csv";
  byIndex.column.kind = readers::ColumnChoice::Kind::kIndex;
  // The column is chosen by index here, yet its cell has to be text, because a table column can't
  // hold a number in one row and a name in another.
  byIndex.column.index = 2;
  const std::vector<Column> columns = TableColumns(Correcting(Settings{}));
  // The row is copied out, since the vector that front() refers to is gone after this statement.
  const Row row = TableRows(byIndex, Correcting(Settings{}), Corrected(Scored()), Wfdb()).front();
  for (std::size_t at = 0; at < columns.size(); ++at) {
    // A column of any type may lack a value, so an empty cell says nothing about its kind.
    if (row[at].kind == Cell::Kind::kEmpty) {
      continue;
    }
    switch (columns[at].type) {
      case FieldType::kText:
        EXPECT_EQ(row[at].kind, Cell::Kind::kText) << columns[at].name;
        break;
      case FieldType::kReal:
        EXPECT_EQ(row[at].kind, Cell::Kind::kReal) << columns[at].name;
        break;
      case FieldType::kInteger:
        EXPECT_TRUE(row[at].kind == Cell::Kind::kInteger || row[at].kind == Cell::Kind::kUnsigned)
            << columns[at].name;
        break;
      case FieldType::kBoolean:
        EXPECT_EQ(row[at].kind, Cell::Kind::kBoolean) << columns[at].name;
        break;
      case FieldType::kIndexOrName:
        ADD_FAILURE() << columns[at].name << ": a column holds text for an index or a name";
        break;
    }
  }
}

TEST(Table, ErrorRowHasNameAndMessageOnly) {
  for (const Settings& settings : {Settings{}, Correcting(Settings{})}) {
    const Row row = ErrorRow(settings, "x.txt", "x.txt: cannot read: No such file");
    ASSERT_EQ(row.size(), TableColumns(settings).size());
    // A row of n cells has n - 1 commas. One stands in the literal between name and message, which
    // leaves n - 2 for the empty cells: with 5 cells, 1 + 3.
    EXPECT_EQ(CsvLine(row),
              "x.txt,x.txt: cannot read: No such file" + std::string(row.size() - 2, ',') + "\n");
  }
}

Cell Real(double value) {
  Cell cell;
  cell.kind = Cell::Kind::kReal;
  cell.real = value;
  return cell;
}

TEST(Csv, RealsAreShortestAndReadBackExactly) {
  // The values cover sums and fractions that need many digits, a whole number, a negative one and
  // a very small exponent.
  for (const double value : {0.1 + 0.2, 1.0 / 3, 3.0, -0.5, 1e-300, 123456789.125, 200.0 / 3}) {
    const std::string line = CsvLine({Real(value)});
    ASSERT_EQ(line.back(), '\n');
    const std::string text = line.substr(0, line.size() - 1);
    // Exact equality is meant: the printed digits have to give back the same double, not a near
    // one.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    EXPECT_LE(text.size(), Json(value).dump().size()) << text;
  }
  EXPECT_EQ(CsvLine({Real(3.0)}), "3.0\n");  // a real reads as a real, as in JSON
}

TEST(Csv, QuotesOnlyFieldsThatNeedIt) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"plain.txt", "plain.txt"},       {"a,b", "\"a,b\""},   {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""}, {"cr\r", "\"cr\r\""},
  };
  for (const auto& c : cases) {
    Cell cell;
    cell.kind = Cell::Kind::kText;
    cell.text = c.text;
    // The empty second cell leaves nothing after its comma, so the expected line ends in a comma
    // and a newline.
    EXPECT_EQ(CsvLine({cell, Cell{}}), std::string(c.field) + ",\n");
    // Column names go through the same quoting as cells.
    EXPECT_EQ(CsvHeader({{c.text, FieldType::kText}}), std::string(c.field) + "\n");
  }
}

}  // namespace
}  // namespace kep::analysis
