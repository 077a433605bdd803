#include "analysis/schema.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/report.h"
#include "analysis/sliding.h"
#include "analysis/table.h"
#include "tests/analysis/summaries.h"

namespace kep::analysis {
namespace {

using Json = nlohmann::ordered_json;

// The leaves of a report in order by their dotted path; `segments` left out, an object that is
// null (hrv without the measures) a leaf.
void Leaves(const Json& object, const std::string& prefix, std::vector<std::string>& names) {
  for (auto item = object.begin(); item != object.end(); ++item) {
    if (prefix.empty() && item.key() == "segments") {
      continue;
    }
    if (item.value().is_object()) {
      Leaves(item.value(), prefix + item.key() + ".", names);
    } else {
      names.push_back(prefix + item.key());
    }
  }
}

std::vector<std::string> LeavesOf(const Json& object) {
  std::vector<std::string> names;
  Leaves(object, "", names);
  return names;
}

// The report's fields present in a shape, with `hrv` one leaf where the measures are off.
std::vector<std::string> Expected(const std::vector<Field>& fields, const Shape& shape, bool hrv) {
  std::vector<std::string> names;
  for (const std::string& name : ColumnNames(fields, shape)) {
    if (name.rfind("hrv.", 0) != 0) {
      names.push_back(name);
    } else if (!hrv && (names.empty() || names.back() != "hrv")) {
      names.push_back("hrv");
    } else if (hrv) {
      names.push_back(name);
    }
  }
  return names;
}

// The JSON writer writes the fields of the description, in its order, for every shape.
TEST(ReportSchema, JsonReportWritesTheDescribedFieldsInOrder) {
  const struct {
    const char* name;
    bool wfdb;
    bool segments;
    bool corrected;
    bool hrv;
  } cases[] = {
      {"list", false, false, false, true},    {"wfdb", true, false, false, true},
      {"segments", false, true, false, true}, {"corrected", true, true, true, true},
      {"no hrv", false, true, false, false},
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.hrv = c.hrv;
    settings.segmentMs = c.segments ? 300000 : 0;
    Summary summary = test::ScoredSummary();
    if (c.segments) {
      summary.segments.resize(2);
    }
    if (c.corrected) {
      summary.artefacts = Summary::Artefacts{};
    } else {
      summary.screen = ScreenResult{40, 1};  // as the analysis screens an uncorrected recording
    }
    std::optional<RecordingInput> recording;
    if (c.wfdb) {
      recording.emplace();
      recording->format = readers::Format::kWfdb;
    }
    Source source;
    source.name = "x";
    const Json report = Json::parse(JsonReport(source, settings, summary, recording));
    Shape shape;
    shape.segments = c.segments;
    shape.corrected = c.corrected;
    shape.input = shape.wfdb = c.wfdb;
    EXPECT_EQ(LeavesOf(report), Expected(ReportFields(), shape, c.hrv)) << c.name;
    if (c.segments) {
      ASSERT_EQ(report["segments"].size(), 2u) << c.name;
      EXPECT_EQ(LeavesOf(report["segments"][0]), Expected(SegmentFields(), shape, c.hrv)) << c.name;
    }
  }
}

// Every table column is a described field, of the kind the description gives.
TEST(ReportSchema, DescribesEveryTableColumn) {
  std::set<std::string> described{"error"};  // the table's own column: a failed input's message
  for (const auto* fields : {&ReportFields(), &SegmentFields()}) {
    for (const Field& field : *fields) {
      described.insert(field.name);
    }
  }
  for (const bool corrected : {false, true}) {
    for (const std::uint64_t segmentMs : {0, 300000}) {
      Settings settings;
      settings.segmentMs = segmentMs;
      settings.correct = corrected;
      for (const Column& column : TableColumns(settings)) {
        EXPECT_EQ(described.count(column.name), 1u) << column.name;
      }
    }
  }
}

std::string WrittenBy(const std::function<void(std::FILE*)>& write) {
  std::FILE* file = std::tmpfile();
  write(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    text += static_cast<char>(c);
  }
  std::fclose(file);
  return text;
}

std::string HeaderOf(const std::vector<std::string>& names) {
  std::string header;
  for (const std::string& name : names) {
    header += (header.empty() ? "" : ",") + name;
  }
  return header + "\n";
}

// The trace's and the sliding rows' headers are the described columns, by lines or annotations,
// with and without segments and correction; the Python-only column is not in the tool's.
TEST(ReportSchema, TraceAndSlidingHeadersAreTheDescribedColumns) {
  using Kind = readers::Location::Kind;
  for (const Kind positions : {Kind::kLine, Kind::kAnnotation}) {
    for (const bool segments : {false, true}) {
      for (const bool corrected : {false, true}) {
        Shape shape;
        shape.segments = segments;
        shape.corrected = corrected;
        shape.annotations = positions == Kind::kAnnotation;
        const std::string trace = WrittenBy([&](std::FILE* out) {
          TraceWriter writer(out, segments, positions, corrected);
          (void)writer.Flush();
        });
        EXPECT_EQ(trace, HeaderOf(ColumnNames(TraceFields(), shape)));
        EXPECT_EQ(trace.find("removed_by"), std::string::npos);
        shape.segments = false;
        const std::string sliding = WrittenBy([&](std::FILE* out) {
          SlidingWriter writer(out, positions, false, corrected);
          (void)writer.Flush();
        });
        EXPECT_EQ(sliding, HeaderOf(ColumnNames(SlidingFields(), shape)));
      }
    }
  }
}

// Each field says what it is, and each monitor figure but the time has its sliding column.
TEST(ReportSchema, EveryFieldIsDescribed) {
  for (const auto* fields : {&ReportFields(), &SegmentFields(), &TraceFields(), &SlidingFields()}) {
    std::set<std::string> names;
    for (const Field& field : *fields) {
      EXPECT_FALSE(field.meaning.empty()) << field.name;
      EXPECT_TRUE(names.insert(field.name).second) << "twice: " << field.name;
    }
  }
  EXPECT_EQ(SlidingFields().size(), 5 + monitor::kFigureCount - 1 + 2);
}

// docs/report.schema.json is the description as ReportJsonSchema writes it. KEP_WRITE_SCHEMA=1
// writes it there instead, after a change of the description.
TEST(ReportSchema, FileInTheRepositoryIsTheDescription) {
  const std::string written = ReportJsonSchema();
  if (const char* write = std::getenv("KEP_WRITE_SCHEMA"); write && std::string(write) == "1") {
    std::ofstream(KEP_SCHEMA_FILE, std::ios::binary) << written;
  }
  std::ifstream file(KEP_SCHEMA_FILE, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), written)
      << KEP_SCHEMA_FILE << " differs from the description in analysis/schema.cpp; run "
      << "KEP_WRITE_SCHEMA=1 build/tests/analysis/analysis_tests --gtest_filter='ReportSchema.*'";
  const Json schema = Json::parse(written);
  EXPECT_EQ(schema["$schema"], "https://json-schema.org/draft/2020-12/schema");
}

}  // namespace
}  // namespace kep::analysis
