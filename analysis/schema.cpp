/*
 * Keeps one ordered table of field descriptions for each kind of output (the report, a segment, a
 * trace row, a sliding row) and derives the column names and the JSON Schema text from them. The
 * Make functions assemble the tables from shared parts, and the public accessors build each table
 * on first use. ColumnNames then filters a table by Present for the shape of one output, while
 * ReportJsonSchema turns the report's dotted names into nested objects and keeps the columns of
 * rows flat. The order, name and null text of a field thus reach both the columns and the schema,
 * and have to agree with what the writers put out.
 */
#include "analysis/schema.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string_view>
#include <utility>

#include "analysis/artefact_screen.h"
#include "analysis/number_text.h"
#include "artefacts/artefacts.h"
#include "hrv/hrv.h"
#include "monitor/monitor.h"
#include "readers/format.h"
#include "readers/message_text.h"

namespace kep::analysis {
namespace {

using Json = nlohmann::ordered_json;

// The share from which the correction is advised, as the text outputs write a real.
std::string AdvisedShareText() {
  std::string text;
  // The text is made from the constant, so the description of correct_advised in the schema
  // follows when the threshold changes.
  AppendReal(text, kCorrectionAdvisedShare);
  return text;
}
using T = FieldType;
using P = Presence;

// These phrases, down to kWindow, serve as a field's series. PropertyOf puts them after "; over ",
// so a new one has to read well there. MakeSegmentFields also compares with the text of kAccepted.
constexpr const char* kValuesRead = "the values read";
constexpr const char* kStoredSeries =
    "the analyzer's stored series: accepted intervals after the three-sigma outlier passes";
constexpr const char* kAccepted = "every accepted interval (350..1550 ms) of the measurement";
constexpr const char* kWindow =
    "the live monitor's window: accepted intervals that ended in "
    "(t - window, t]";
// This one and kNoMeasure serve as nullWhen, which PropertyOf puts after "; null when ". A
// nullWhen that is not empty also makes TypeOf add "null" to the field's types, so the text is
// more than documentation.
constexpr const char* kNoScore = "fewer than 3 intervals are stored";
constexpr const char* kNoMeasure =
    "the measure does not exist: fewer than 3 intervals (pairs and successive differences: "
    "fewer than 2 pairs), spectral measures under 120 s of intervals (VLF under 300 s), "
    "histogram measures with too few intervals";

// What each HRV measure and monitor figure is, by the name both give it.
const std::map<std::string_view, const char*>& MeasureMeanings() {
  // The keys are views of string literals, which live as long as the program, so the map may keep
  // them without copies. A measure and a monitor figure of the same name share one entry, so its
  // wording has to suit both.
  static const std::map<std::string_view, const char*> meanings = {
      {"mean_rr_ms", "mean interval"},
      {"sdnn_ms", "standard deviation of the intervals"},
      {"rmssd_ms", "root mean square of successive differences"},
      {"sdsd_ms", "standard deviation of successive differences"},
      {"pairs", "successive pairs of intervals"},
      {"pnn50_pct", "share of successive differences above 50 ms"},
      {"pnn20_pct", "share of successive differences above 20 ms"},
      {"mean_hr_bpm", "mean heart rate"},
      {"sd1_ms", "Poincare SD1"},
      {"sd2_ms", "Poincare SD2"},
      {"sd1_sd2", "SD1 / SD2"},
      {"triangular_index", "HRV triangular index (intervals / modal bin of 1/128 s)"},
      {"baevsky_si", "Baevsky stress index"},
      {"baevsky_si_sqrt", "square root of the Baevsky stress index"},
      {"vlf_ms2", "Lomb-Scargle power 0.0033..0.04 Hz"},
      {"lf_ms2", "Lomb-Scargle power 0.04..0.15 Hz"},
      {"hf_ms2", "Lomb-Scargle power 0.15..0.4 Hz"},
      {"lf_nu", "LF in normalised units, 100 LF / (LF + HF)"},
      {"hf_nu", "HF in normalised units, 100 HF / (LF + HF)"},
      {"lf_hf", "LF / HF"},
      {"lf_peak_hz", "frequency of the largest LF power"},
      {"hf_peak_hz", "frequency of the largest HF power"},
      {"time_ms", "t: the time of every value so far"},
      {"count", "intervals in the window"},
      {"covered_ms", "sum of the window's intervals"},
      {"coverage", "covered_ms / window; a little above 1 when the first began before t - window"},
      {"score", "stress score of the window's RMSSD, clamped to [-3, 3]"},
      {"raw_score", "stress score before clamping"},
      {"index", "stress index 1 (low) to 5 (high)"},
      {"coherence", "(peak / (total - peak))^2 of the spectrum"},
  };
  return meanings;
}

// The unit a figure's name ends in.
std::string UnitOf(std::string_view name) {
  const std::pair<std::string_view, const char*> suffixes[] = {{"_ms2", "ms^2"}, {"_ms", "ms"},
                                                               {"_pct", "%"},    {"_bpm", "1/min"},
                                                               {"_hz", "Hz"},    {"_nu", "n.u."}};
  // The size test keeps the subtraction from wrapping round for a name shorter than the suffix.
  // For "rmssd_ms", 8 - 3 = 5 and the text from index 5 is "_ms", so the unit is "ms". "_ms2" and
  // "_ms" cannot match the same name, so their order does not matter. A name with none of the
  // endings, such as "pairs", gets an empty unit, which PropertyOf leaves out.
  for (const auto& [suffix, unit] : suffixes) {
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
      return unit;
    }
  }
  return "";
}

std::string MeaningOf(std::string_view name) {
  // A name missing from the map gives an empty meaning, not an error, and its schema description
  // then lacks that part. A new measure or figure therefore needs an entry in MeasureMeanings.
  const auto found = MeasureMeanings().find(name);
  return found == MeasureMeanings().end() ? std::string() : found->second;
}

// The counts, stored series and result of one measurement: the whole recording's or a segment's.
void AddTally(std::vector<Field>& fields) {
  // The names are dotted paths: SchemaOf makes the objects `intervals` and `stored` from them, and
  // a table uses them whole as column names. The report and the segments both call this, so a
  // field added here appears in both.
  const std::vector<Field> tally = {
      {"intervals.read", T::kInteger, "", "values read", kValuesRead, ""},
      {"intervals.accepted", T::kInteger, "",
       "values accepted as intervals (350..1550 ms); with correction, corrected intervals",
       kValuesRead, ""},
      {"intervals.rejected", T::kInteger, "",
       "values rejected as implausible; with correction, corrected intervals", kValuesRead, ""},
      {"intervals.removed_as_outliers", T::kInteger, "",
       "accepted intervals removed by the three-sigma passes over the stored series", kStoredSeries,
       ""},
      {"stored.count", T::kInteger, "", "intervals in the stored series at the end", kStoredSeries,
       ""},
      {"stored.total_ms", T::kInteger, "ms", "sum of the stored series (exact)", kStoredSeries, ""},
      {"stored.rmssd_ms", T::kReal, "ms", "RMSSD of the stored series, the one the score uses",
       kStoredSeries, kNoScore},
      {"score", T::kReal, "", "stress score, clamped to [-3, 3]", kStoredSeries, kNoScore},
      {"raw_score", T::kReal, "", "stress score before clamping", kStoredSeries, kNoScore},
      {"index", T::kInteger, "", "stress index 1 (low) to 5 (high)", kStoredSeries, kNoScore},
  };
  fields.insert(fields.end(), tally.begin(), tally.end());
  // Only the names and the count flags are used, so default-constructed Measures will do. A
  // measure added to NamedMeasures gets its field here without further change. The ending about
  // the whole object is there because `hrv` itself may be null, which SchemaOf allows for.
  for (const hrv::NamedMeasure& measure : hrv::NamedMeasures(hrv::Measures{})) {
    fields.push_back({std::string("hrv.") + measure.name, measure.count ? T::kInteger : T::kReal,
                      UnitOf(measure.name), MeaningOf(measure.name), kAccepted,
                      std::string(kNoMeasure) + "; the whole object with the HRV measures off"});
  }
}

void AddArtefacts(std::vector<Field>& fields) {
  // This has to stay kCorrected like the rest: Place looks at the first field of `artefacts` to
  // decide whether the report must contain that object, and without the correction it is absent.
  fields.push_back({"artefacts.intervals", T::kInteger, "",
                    "intervals of the corrected series, which intervals.accepted and "
                    "intervals.rejected divide",
                    "the corrected series", "", P::kCorrected});
  // Each reported kind gives two fields one level deeper, artefacts.<kind>.found and
  // artefacts.<kind>.corrected, in the order of kReportedKinds.
  for (const artefacts::Kind kind : kReportedKinds) {
    const std::string name = std::string("artefacts.") + artefacts::KindName(kind);
    fields.push_back({name + ".found", T::kInteger, "",
                      std::string("values read classed ") + artefacts::KindName(kind), kValuesRead,
                      "", P::kCorrected});
    fields.push_back({name + ".corrected", T::kInteger, "",
                      std::string("of those, the ones the correction mended"), kValuesRead, "",
                      P::kCorrected});
  }
  fields.push_back({"artefacts.irregular_ms", T::kInteger, "ms",
                    "time of the values read that lie in stretches of irregular rhythm (atrial "
                    "fibrillation, kind irregular), passed on as read",
                    kValuesRead, "", P::kCorrected});
  fields.push_back({"artefacts.score_meaningful", T::kBoolean, "",
                    "false where any value read lies in irregular rhythm: a stress score over "
                    "atrial fibrillation is not meaningful, since its intervals do not follow "
                    "the nervous system's balance",
                    kValuesRead, "", P::kCorrected});
}

// The names of the formats that the report's `input` describes (all but lists and tables), as
// prose: "\"wfdb\" or \"hrm\"".
std::string InputFormatNames() {
  std::vector<std::string> names;
  // The formats are walked from last to first, so the prose names them in the reverse of the order
  // in which Formats() lists them. Since the names come from that list, a format added there
  // appears in the description of input.format unless it is excluded below.
  const auto& formats = readers::Formats();
  for (auto d = formats.rbegin(); d != formats.rend(); ++d) {
    if (d->format != readers::Format::kList && d->format != readers::Format::kTable) {
      names.push_back("\"" + std::string(d->name) + "\"");
    }
  }
  return readers::JoinAsProse(names, "or");
}

std::vector<Field> MakeReportFields() {
  // The order is that of the schema's properties and of the columns ColumnNames gives. Fields of
  // one object may have different presences: settings.segment_ms exists only with segments, while
  // the other settings do not depend on them.
  std::vector<Field> fields = {
      {"source", T::kText, "", "the input's name as given", "", ""},
      {"version", T::kText, "", "version of the library that made the report", "", ""},
      {"input.format", T::kText, "",
       InputFormatNames() + "; \"values\" for values handed over as numbers (the Python package)",
       "", "", P::kInput},
      {"input.frequency_hz", T::kReal, "Hz", "the annotations' sampling frequency", "", "",
       P::kWfdb},
      {"input.frequency_from", T::kText, "",
       "where the frequency came from: the record header's path, \"--fs\" (the tool's option; "
       "the Python package says \"fs\") or \"the file's time resolution\"",
       "", "", P::kWfdb},
      {"input.beats", T::kText, "", "\"all\" or \"normal\" (normal-to-normal intervals only)", "",
       "", P::kWfdb},
      {"input.left_out", T::kInteger, "", "intervals left out by the beat selection", "", "",
       P::kWfdb},
      {"input.end_of_file_word", T::kBoolean, "",
       "whether the file ends with its end word (false: it may be cut short)", "", "", P::kWfdb},
      {"input.lead", T::kText, "", "the label of the lead the beats were detected in", "", "",
       P::kSignal},
      {"input.lead_index", T::kInteger, "", "the lead's index among the record's signals, from 0",
       "", "", P::kSignal},
      {"input.rate_hz", T::kReal, "Hz", "the lead's sampling rate", "", "", P::kSignal},
      {"input.beats_detected", T::kInteger, "", "beats detected in the lead", "", "", P::kSignal},
      {"input.signal_s", T::kReal, "s", "duration of the lead's signal", "", "", P::kSignal},
      {"input.unusable_s", T::kReal, "s",
       "of it, stretches without usable signal (flat, saturated or missing samples), where no "
       "beat is looked for",
       "", "", P::kSignal},
      {"input.rounded", T::kInteger, "",
       "values handed over as numbers that had a fraction of a ms, rounded to whole ms as the "
       "text reader rounds a decimal",
       "", "", P::kPythonOnly},
      {"settings.age", T::kInteger, "years", "age the score is normed for", "", ""},
      {"settings.db", T::kText, "", "name of the norm database", "", ""},
      {"settings.db_selector", T::kInteger, "", "norm selector: 1 HeartMath, others KEP", "", ""},
      {"settings.window_ms", T::kInteger, "ms", "the analyzer's window", "", ""},
      {"settings.unit", T::kText, "", "\"ms\" or \"s\": the values' unit", "", ""},
      {"settings.unit_detected", T::kBoolean, "",
       "whether the unit was found from the values (most below 10: seconds)", "", ""},
      {"settings.column", T::kIndexOrName, "", "the table column read, by index or name", "",
       "a list or a table of one column"},
      {"settings.segment_ms", T::kInteger, "ms", "segment length", "", "", P::kSegments},
  };
  AddTally(fields);
  AddArtefacts(fields);
  // The two uncorrected fields and the `artefacts` ones exclude each other: Present tests the same
  // flag, once negated, so a shape has one group or the other.
  fields.push_back({"artefact_share", T::kReal, "",
                    "share of the values read that one round of the artefact detection flags "
                    "(ectopic, missed, extra, long or short), without the correction",
                    kValuesRead, "no value was read", P::kUncorrected});
  fields.push_back({"correct_advised", T::kBoolean, "",
                    "whether artefact_share is " + AdvisedShareText() +
                        " or more: the correction would change the result; the results are of "
                        "the values as read all the same",
                    kValuesRead, "", P::kUncorrected});
  return fields;
}

std::vector<Field> MakeSegmentFields() {
  std::vector<Field> fields = {
      {"segment", T::kInteger, "", "the segment's number, floor(start / segment length)", "", "",
       P::kSegments},
      {"start_ms", T::kInteger, "ms", "when the segment starts", "", "", P::kSegments},
      {"end_ms", T::kInteger, "ms", "when it ends (the recording's end if earlier)", "", "",
       P::kSegments},
  };
  // The tally is added before the loop below, which has to see its fields too.
  AddTally(fields);
  for (Field& field : fields) {
    // Presences set by AddTally are overwritten, since a segment's fields exist only where there
    // are segments.
    field.presence = P::kSegments;
    // The texts are compared, so this matches just the fields whose series is kAccepted, the HRV
    // measures. Giving those another series in AddTally without changing this test would leave the
    // whole measurement's wording in the segments.
    if (field.series == kAccepted) {
      field.series = "every accepted interval of the segment";
    }
  }
  return fields;
}

// The columns that say which value a row is and when it ended, first in the trace and the
// sliding rows.
std::vector<Field> ValueColumns() {
  // `line` and `annotation` are alternatives for one input: Present chooses by the shape's
  // annotations flag. A table of several inputs has both, and MakeSlidingFields then gives each a
  // null case.
  return {
      {"line", T::kInteger, "", "the value's line (its position for values given directly)", "", "",
       P::kLines},
      {"annotation", T::kInteger, "", "the index of the annotation that ends the value", "", "",
       P::kAnnotations},
      {"time_s", T::kReal, "s",
       "when the value ended: the annotation's own time, or the sum of the values so far with "
       "the time the reader left out (rejected values take their time too)",
       kValuesRead, ""},
      {"value_ms", T::kInteger, "ms", "the value as read, in whole ms", kValuesRead, ""},
      {"status", T::kText, "", "\"accepted\" or \"rejected\"", kValuesRead, ""},
  };
}

// The corrected interval's origin, last with the correction.
void AddArtefactColumns(std::vector<Field>& fields) {
  fields.push_back({"artefact", T::kText, "",
                    "the kind of the values read the corrected interval came from (the first not "
                    "normal; \"normal\" where all are)",
                    kValuesRead, "", P::kCorrected});
  fields.push_back({"read_ms", T::kText, "ms", "those values read, space-separated", kValuesRead,
                    "", P::kCorrected});
}

std::vector<Field> MakeTraceFields() {
  std::vector<Field> fields = ValueColumns();
  // The names with a dot stay whole in a row: RowSchema does not split them, so "stored.count" is
  // one property of the trace row, whereas the report has `count` inside `stored`.
  const std::vector<Field> after = {
      {"removed", T::kInteger, "", "intervals the outlier pass after this value removed",
       kStoredSeries, ""},
      {"stored.count", T::kInteger, "", "intervals in the stored series after the value",
       kStoredSeries, ""},
      {"stored.total_ms", T::kInteger, "ms", "their sum", kStoredSeries, ""},
      {"stored.rmssd_ms", T::kReal, "ms", "RMSSD of the stored series after the value",
       kStoredSeries, kNoScore},
      {"score", T::kReal, "", "stress score after the value, clamped to [-3, 3]", kStoredSeries,
       kNoScore},
      {"index", T::kInteger, "", "stress index 1 (low) to 5 (high) after the value", kStoredSeries,
       kNoScore},
      {"segment", T::kInteger, "", "the value's segment, whose fresh analyzer the row shows", "",
       "", P::kSegments},
  };
  fields.insert(fields.end(), after.begin(), after.end());
  AddArtefactColumns(fields);
  // This comes after the artefact columns but is present only in the Python shape, so in a
  // corrected trace without it the artefact columns are still the last two. An interval that was
  // never removed has -1, not null, so the column keeps a single integer type.
  fields.push_back({"removed_by", T::kInteger, "",
                    "the row whose outlier pass removed this interval, -1 if none did (the tool "
                    "streams its rows, and a row is written before a later pass removes it)",
                    kStoredSeries, "", P::kPythonOnly});
  return fields;
}

std::vector<Field> MakeSlidingFields() {
  std::vector<Field> fields = {
      {"source", T::kText, "", "the input's name as given", "", "", P::kManyInputs},
      {"error", T::kText, "",
       "why the input could not be read, on a row of its own after the rows read before the "
       "fault (every other column of that row but source empty)",
       "", "the input was read", P::kManyInputs},
  };
  // Each field is taken by value, so it can be given a null case here and then moved into the
  // result. The trace builds its own set of these columns, where they stay without one.
  for (Field field : ValueColumns()) {
    if (field.presence == P::kLines || field.presence == P::kAnnotations) {
      // With several inputs, a row fills the position column that fits its input and leaves the
      // other empty. So `line` is null for an input of annotations, and `annotation` for an input
      // of lines.
      field.nullWhen = "in a table of several inputs, the rows of an input whose values are " +
                       std::string(field.presence == P::kLines ? "annotations" : "lines");
    }
    fields.push_back(std::move(field));
  }
  for (const monitor::NamedFigure& figure : monitor::NamedFigures(monitor::Figures{})) {
    const std::string_view name = figure.name;
    if (name == kMonitorTimeFigure) {
      continue;  // time_s gives it
    }
    // `index` is both whole and scored. The choice of the null text below therefore tests whole &&
    // !scored first: `count` and `covered_ms` are never null, while `index` goes on to the scored
    // case and is null with fewer than 3 intervals.
    const bool whole = WholeFigure(name);
    const bool scored = name == "score" || name == "raw_score" || name == "index";
    // The column gets the "window." prefix, but unit and meaning are looked up by the bare figure
    // name, which is how MeasureMeanings is keyed.
    fields.push_back({WindowColumn(figure.name), whole ? T::kInteger : T::kReal,
                      name == "covered_ms" ? "ms" : UnitOf(name), MeaningOf(name), kWindow,
                      whole && !scored ? std::string()
                      : scored         ? "fewer than 3 intervals in the window"
                                       : kNoMeasure});
  }
  AddArtefactColumns(fields);
  return fields;
}

// --- The JSON Schema ---

Json TypeOf(const Field& field) {
  Json types = Json::array();
  // There is no default case, so a compiler that checks switches over enumerations can point out a
  // FieldType added without a JSON type here.
  switch (field.type) {
    case T::kText:
      types.push_back("string");
      break;
    case T::kInteger:
      types.push_back("integer");
      break;
    case T::kReal:
      types.push_back("number");
      break;
    case T::kBoolean:
      types.push_back("boolean");
      break;
    // Such a value may be a number or a text, so it takes two types. For settings.column, which
    // can also be null, the result is ["integer", "string", "null"].
    case T::kIndexOrName:
      types.push_back("integer");
      types.push_back("string");
      break;
  }
  if (!field.nullWhen.empty()) {
    types.push_back("null");
  }
  // JSON Schema allows a plain string or an array as `type`; a single type is written as the
  // string, so `source` has "string" and not ["string"].
  return types.size() == 1 ? types[0] : types;
}

Json PropertyOf(const Field& field) {
  Json property = {{"type", TypeOf(field)}};
  // The parts are joined in a fixed order. For stored.total_ms this gives "sum of the stored
  // series (exact) [ms]; over the analyzer's stored series: ...", with nothing about null since
  // its nullWhen is empty.
  std::string description = field.meaning;
  if (!field.unit.empty()) {
    description += " [" + field.unit + "]";
  }
  if (!field.series.empty()) {
    description += "; over " + field.series;
  }
  if (!field.nullWhen.empty()) {
    description += "; null when " + field.nullWhen;
  }
  property["description"] = description;
  return property;
}

// Whether a field is in every object that holds it.
bool Required(const Field& field) {
  // Being required is about the key, not its value: a field that is always present but may be null
  // is still required, with "null" among its types. A field with any other presence is left
  // optional, since one schema serves all shapes.
  return field.presence == P::kAlways;
}

Json ObjectSchema() {
  // Each inner list is a pair that starts with a string, so nlohmann-json builds an object and not
  // an array. With additionalProperties false, a key in the output without a field in these tables
  // does not validate. Place relies on `properties` and `required` being there from the start.
  return {{"type", "object"},
          {"properties", Json::object()},
          {"required", Json::array()},
          {"additionalProperties", false}};
}

// Places a field under its dotted path, making the objects on the way.
void Place(Json& object, const Field& field, const std::string& path) {
  const std::size_t dot = path.find('.');
  if (dot == std::string::npos) {
    object["properties"][path] = PropertyOf(field);
    if (Required(field)) {
      object["required"].push_back(path);
    }
    return;
  }
  const std::string head = path.substr(0, dot);
  // An ordered_json object keeps its members in a vector, so inserting a key may move the others
  // and leave this reference dangling. It stays valid because ObjectSchema has already made
  // `required`, and the access to it below adds no key.
  Json& properties = object["properties"];
  if (!properties.contains(head)) {
    properties[head] = ObjectSchema();
    // This is decided once, when the first field under the head creates the object; later fields
    // of the same object do not change it. The head `input` is entered whatever its field's
    // presence, and SchemaOf takes it out again.
    if (field.presence == P::kAlways || head == "input") {
      object["required"].push_back(head);
    }
  }
  // The rest of the path is placed one level down. For "artefacts.intervals" the dot is at 9, so
  // the head is "artefacts" and the call goes on with "intervals", which has no dot and ends the
  // recursion.
  Place(properties[head], field, path.substr(dot + 1));
}

Json SchemaOf(const std::vector<Field>& fields) {
  Json object = ObjectSchema();
  for (const Field& field : fields) {
    Place(object, field, field.name);
  }
  // The report's `input` is there only for WFDB and HRM files; nothing in it is always there.
  if (object["properties"].contains("input")) {
    auto& required = object["required"];
    // The loop has to stop after the erase, which invalidates the iterator. One removal is enough,
    // as Place enters the name only when it creates the object.
    for (auto at = required.begin(); at != required.end(); ++at) {
      if (*at == "input") {
        required.erase(at);
        break;
      }
    }
    // The fields under `input` have presences other than kAlways, so Place has required none of
    // them. `format` is present whenever `input` is, and is therefore set by hand.
    object["properties"]["input"]["required"] = Json::array({"format"});
  }
  // The HRV measures are one object, or null with them off.
  if (object["properties"].contains("hrv")) {
    // This replaces the "object" that ObjectSchema set. It applies to the report and to a segment,
    // since both hold `hrv` through AddTally.
    object["properties"]["hrv"]["type"] = Json::array({"object", "null"});
  }
  return object;
}

// Columns, in their order, as the properties of one row.
Json RowSchema(const std::vector<Field>& fields, const char* description) {
  Json row = ObjectSchema();
  row["description"] = description;
  // Unlike SchemaOf, this uses the name as the key without splitting it at dots, because a row is
  // flat. The properties keep the order of the columns, as ordered_json keeps insertion order.
  for (const Field& field : fields) {
    row["properties"][field.name] = PropertyOf(field);
    if (Required(field)) {
      row["required"].push_back(field.name);
    }
  }
  return row;
}

}  // namespace

const std::vector<Field>& ReportFields() {
  // A function-local static is built on the first call, by one thread even if several call at
  // once, and the reference stays valid until the program ends. The three accessors below work the
  // same way.
  static const std::vector<Field> fields = MakeReportFields();
  return fields;
}

const std::vector<Field>& SegmentFields() {
  static const std::vector<Field> fields = MakeSegmentFields();
  return fields;
}

const std::vector<Field>& TraceFields() {
  static const std::vector<Field> fields = MakeTraceFields();
  return fields;
}

const std::vector<Field>& SlidingFields() {
  static const std::vector<Field> fields = MakeSlidingFields();
  return fields;
}

bool Present(const Field& field, const Shape& shape) {
  switch (field.presence) {
    case P::kAlways:
      return true;
    case P::kInput:
      return shape.input;
    case P::kWfdb:
      // The flag for the kind of input counts only together with `input`, so a shape without an
      // input description has none of its fields, whatever the other flags say.
      return shape.input && shape.wfdb;
    case P::kSignal:
      return shape.input && shape.signal;
    case P::kSegments:
      return shape.segments;
    case P::kCorrected:
      return shape.corrected;
    case P::kUncorrected:
      return !shape.corrected;
    case P::kLines:
      // For one input exactly one of kLines and kAnnotations holds. With manyInputs both do, since
      // the inputs of one table may differ in this and its columns have to suit them all.
      return !shape.annotations || shape.manyInputs;
    case P::kAnnotations:
      return shape.annotations || shape.manyInputs;
    case P::kPythonOnly:
      return shape.python;
    case P::kManyInputs:
      return shape.manyInputs;
  }
  // The switch returns for each presence it names; this is reached only by a value outside them,
  // which counts as absent.
  return false;
}

std::vector<std::string> ColumnNames(const std::vector<Field>& fields, const Shape& shape) {
  std::vector<std::string> names;
  // The names keep the order of the fields, so values written beside them have to follow the same
  // order and leave out the same fields, by Present with the same shape.
  for (const Field& field : fields) {
    if (Present(field, shape)) {
      names.push_back(field.name);
    }
  }
  return names;
}

bool WholeFigure(std::string_view figure) {
  // The bare figure name is expected, as NamedFigures gives it; a column name such as
  // "window.count" would not match and would count as real.
  return figure == "count" || figure == "covered_ms" || figure == "index";
}

std::string WindowColumn(const char* figure) {
  return std::string("window.") + figure;
}

std::string ReportJsonSchema() {
  Json schema = {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
                 {"$id", "report.schema.json"},
                 {"title", "stressanalyzer report"},
                 {"description",
                  "One JSON object per input (the tool's --json, kepstress.analyze, the web "
                  "page). The table (--table, kepstress.analyze_many) has a column per field, "
                  "named by its path joined with '.', after source and error. Null (an empty "
                  "cell) where a value does not exist; generated from analysis/schema.cpp."}};
  // SchemaOf returns a complete object schema, from which the properties and the required list are
  // lifted to the top level, so that they stand beside `$schema` and `$defs`.
  Json report = SchemaOf(ReportFields());
  schema["type"] = "object";
  schema["properties"] = report["properties"];
  // The array of segments is not a field of the table, so it is added by hand; without it,
  // additionalProperties false would reject a report with segments. It is not put in `required`,
  // as a report without a segment length has none. The double braces round `$ref` make an object,
  // where single ones would make an array of two strings.
  schema["properties"]["segments"] = {
      {"type", "array"},
      {"description", "with a segment length: each segment's measurement from a fresh analyzer"},
      {"items", {{"$ref", "#/$defs/segment"}}}};
  schema["required"] = report["required"];
  schema["additionalProperties"] = false;
  // The key `segment` has to match the `$ref` above. The two row schemas describe outputs of their
  // own and are not referred to from the report's properties.
  schema["$defs"] = {
      {"segment", SchemaOf(SegmentFields())},
      {"trace_row",
       RowSchema(TraceFields(), "a row of the trace (--trace, kepstress.trace), columns in order")},
      {"sliding_row", RowSchema(SlidingFields(),
                                "a row of the sliding figures (--sliding, kepstress.sliding), "
                                "columns in order")}};
  return schema.dump(2) + "\n";
}

FieldType ColumnType(FieldType type) {
  // A column of a typed table holds one type, and text can hold both a name and an index, so
  // kIndexOrName becomes text. Other types pass unchanged.
  return type == FieldType::kIndexOrName ? FieldType::kText : type;
}

const char* ColumnTypeName(FieldType type) {
  // ColumnType has already turned kIndexOrName into kText; its case is listed so that the switch
  // names each type. Both leave the switch and give "text", as would a value outside the
  // enumeration.
  switch (ColumnType(type)) {
    case FieldType::kInteger:
      return "integer";
    case FieldType::kReal:
      return "real";
    case FieldType::kBoolean:
      return "boolean";
    case FieldType::kText:
    case FieldType::kIndexOrName:
      break;
  }
  return "text";
}

}  // namespace kep::analysis
