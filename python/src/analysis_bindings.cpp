/*
 * Lets Python run the analysis: arguments become settings and read requests, a recording is opened
 * and streamed through the C++ code, and the outcome goes back as JSON text, lists, dicts or NumPy
 * arrays. Arguments are converted while the GIL is held, the long reading and computing runs with
 * it released, and Python objects are built once it is held again. A failure met while reading is
 * raised at that point, before results are converted. Calls share no state here, since each works
 * on its own locals. The array helpers between the two unnamed namespaces are the ones the header
 * declares.
 */
#include "python/src/analysis_bindings.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/correction.h"
#include "analysis/input_list.h"
#include "analysis/report.h"
#include "analysis/schema.h"
#include "analysis/table.h"
#include "hrv/hrv.h"
#include "python/src/arguments.h"
#include "python/src/recording.h"

namespace kep::python {
namespace {

// None, or a length as DurationArgument takes it.
std::uint64_t SegmentMsOf(py::handle segment) {
  // None becomes 0, the value that stands for no segments: Trace sets shape.segments only for a
  // length above 0.
  return segment.is_none() ? 0 : DurationArgument(segment, "segment");
}

// Fields not set here, such as hrv, screenArtefacts and nameRemovals, keep their defaults, and
// callers that need other values change them on the returned copy. It takes Python handles, so it
// must run with the GIL held.
kep::analysis::Settings SettingsOf(py::handle age, py::handle db, py::handle windowMs,
                                   py::handle segment, py::handle correct) {
  kep::analysis::Settings settings;
  settings.age = Int32Argument(age, "age");
  settings.dbSelector = Int32Argument(db, "db");
  settings.windowMs = Int32Argument(windowMs, "window_ms");
  settings.segmentMs = SegmentMsOf(segment);
  settings.correct = CorrectOf(correct);
  return settings;
}

// The summary of a recording streamed through the analysis, or kepstress.ReadError.
kep::analysis::Summary AnalyzeRecording(kep::analysis::Recording& recording,
                                        const kep::analysis::Settings& settings,
                                        const kep::analysis::ValueObserver& observer = nullptr) {
  // Declared outside the block so that it outlives the scope in which the GIL is released.
  kep::analysis::Summary summary;
  {
    // Other Python threads can run during the pass. The observer is called in this scope too, so
    // it must not touch Python objects; TraceColumns::Add keeps to plain C++ memory for that
    // reason.
    py::gil_scoped_release release;
    summary = kep::analysis::Analyze(recording.Readings(), settings, observer);
  }
  // Raising a Python exception needs the GIL, so this stands after the block. It also comes before
  // the return, so that the summary of a pass that failed partway does not reach the caller.
  RaiseIfFailed(recording);
  return summary;
}

// A recording opened from `source` and its summary (the settings checked before the recording is
// opened).
struct AnalysedSource {
  // Kept beside the summary because the reports still ask it for Describe() and Input() after the
  // analysis has finished.
  std::unique_ptr<kep::analysis::Recording> recording;
  kep::analysis::Summary summary;
};

// `found`: a path found in a folder, read only if it is a regular file.
AnalysedSource AnalyzeSource(py::handle source, const kep::analysis::Settings& settings,
                             const py::tuple& options, bool found = false) {
  ReadRequest request = RequestOf(options);
  request.regularFileOnly = found;
  // Only the recording is filled in here; the summary stays empty until the next statement has
  // streamed the readings through the analysis.
  AnalysedSource analysed{OpenSource(source, request), {}};
  analysed.summary = AnalyzeRecording(*analysed.recording, settings);
  return analysed;
}

std::string AnalyzeJson(py::handle source, py::handle age, py::handle db, py::handle windowMs,
                        py::handle segment, const py::tuple& options, py::handle correct) {
  // Settings come first, so a wrong argument raises without the source being touched.
  const kep::analysis::Settings settings = SettingsOf(age, db, windowMs, segment, correct);
  const AnalysedSource analysed = AnalyzeSource(source, settings, options);
  return kep::analysis::JsonReport(analysed.recording->Describe(), settings, analysed.summary,
                                   analysed.recording->Input(), PythonWords());
}

// Shared by trace, read and the corrected intervals of correct, so that they give one and the same
// number for a reading.
std::int64_t ValueOf(const kep::readers::Reading& reading) {
  return reading.Value().Clamped();
}

// The trace's columns, one row per value, filled as the analysis observes each value.
class TraceColumns {
 public:
  // Only the columns named in `wanted` are kept, so that a trace of a few columns takes only
  // their memory.
  explicit TraceColumns(const std::set<std::string>& wanted)
      : m_position(Wants(wanted, {"line", "annotation"})),
        m_timeS(Wants(wanted, {"time_s"})),
        m_valueMs(Wants(wanted, {"value_ms"})),
        m_status(Wants(wanted, {"status"})),
        m_removed(Wants(wanted, {"removed"})),
        m_storedCount(Wants(wanted, {"stored.count"})),
        m_storedTotalMs(Wants(wanted, {"stored.total_ms"})),
        m_rmssd(Wants(wanted, {"stored.rmssd_ms"})),
        m_score(Wants(wanted, {"score"})),
        m_index(Wants(wanted, {"index"})),
        m_removedBy(Wants(wanted, {"removed_by"})),
        m_segment(Wants(wanted, {"segment"})),
        m_artefact(Wants(wanted, {"artefact"})),
        m_readMs(Wants(wanted, {"read_ms"})) {}

  // Appends one row to the kept columns, so that they stay equally long and a row number means the
  // same value in all of them. It must therefore be called once for each value, in order. It runs
  // without the GIL.
  void Add(const kep::readers::Reading& reading, const kep::analysis::ValueOutcome& outcome) {
    const kep::analysis::StressResult& after = outcome.after;
    const double none = std::numeric_limits<double>::quiet_NaN();
    const kep::readers::Location& at = reading.at;
    // Decides both the position and the time of the row. An annotation at 1500 ms gives its
    // annotation number and 1.5 s; a line gives its line number and the end time from the outcome.
    const bool annotation = at.kind == kep::readers::Location::Kind::kAnnotation;
    PushIf(m_position, position, annotation ? at.annotation : at.line);
    // An annotation carries its own time; a line's value ends when the analysis says it does.
    PushIf(m_timeS, timeS,
           annotation ? static_cast<double>(at.timeMs) / 1000.0
                      : static_cast<double>(outcome.endMs) / 1000.0);
    PushIf(m_valueMs, valueMs, ValueOf(reading));
    PushIf(m_status, accepted, static_cast<std::uint8_t>(outcome.accepted ? 1 : 0));
    PushIf(m_removed, removed, static_cast<std::uint32_t>(outcome.removed));
    PushIf(m_storedCount, storedCount, static_cast<std::uint64_t>(after.storedCount));
    PushIf(m_storedTotalMs, storedTotalMs, static_cast<std::int64_t>(after.storedTotalMs));
    PushIf(m_rmssd, rmssd, after.hasScore ? after.rmssd : none);
    PushIf(m_score, score, after.hasScore ? after.score : none);
    // 1..5 or NaN: exact in a float.
    PushIf(m_index, index, after.hasScore ? static_cast<float>(after.index) : std::nanf(""));
    PushIf(m_segment, segment, static_cast<std::uint64_t>(outcome.segment));
    // A removal is known only when a later value is added, so rows already written are changed
    // here. If row 7 removes values 4 and 5, entries 4 and 5 turn from -1 into 7, while row 7
    // itself starts at -1.
    if (m_removedBy) {
      // The size before the push is the index of the row now being added.
      const auto row = static_cast<std::int64_t>(removedBy.size());
      // Pushed before the loop, so that the current value has an entry too if it is among those
      // removed.
      removedBy.push_back(-1);
      for (const std::size_t gone : outcome.removedValues) {
        // Values are numbered from 0 in the order they are observed, which makes the number a row
        // index. The column does not check its bounds, so a number must not lie beyond the rows
        // added so far.
        removedBy[gone] = row;
      }
    }
    // Without correction the pointer is null, and both vectors below stay empty; Trace then leaves
    // these two columns out.
    if (outcome.correction != nullptr) {
      PushIf(m_artefact, kinds,
             static_cast<std::uint8_t>(kep::analysis::KindOf(*outcome.correction, outcome.number)));
      PushIf(m_readMs, readMs, kep::analysis::ReadValuesText(*outcome.correction, outcome.number));
    }
  }

  // One column serves both "line" and "annotation", since the positions of a recording are of one
  // kind; Trace files it under the name that applies.
  GrowingColumn<std::uint64_t> position;
  GrowingColumn<double> timeS;
  GrowingColumn<std::int64_t> valueMs;
  // One byte a value while the analysis runs; StatusNames turns the codes into strings once the
  // GIL is held again.
  std::vector<std::uint8_t> accepted;
  GrowingColumn<std::uint32_t> removed;
  GrowingColumn<std::uint64_t> storedCount;
  GrowingColumn<std::int64_t> storedTotalMs;
  GrowingColumn<double> rmssd;
  GrowingColumn<double> score;
  GrowingColumn<float> index;             // NaN without a score, as the other figures
  GrowingColumn<std::int64_t> removedBy;  // the row whose outlier pass removed the interval, or -1
  GrowingColumn<std::uint64_t> segment;
  std::vector<std::uint8_t> kinds;  // with correction: of the values read each interval came from
  std::vector<std::string> readMs;  // with correction: those values, space-separated

 private:
  // True if at least one of the names is wanted. Several names are allowed because the position
  // column goes by two.
  static bool Wants(const std::set<std::string>& wanted, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](const char* name) { return wanted.count(name) > 0; });
  }
  template <typename Column, typename V>
  static void PushIf(bool wanted, Column& column, V&& value) {
    // The caller has already formed the value by this point, so an unwanted column saves its
    // memory but not the work of computing the value.
    if (wanted) {
      column.push_back(std::forward<V>(value));
    }
  }

  // Set once in the constructor. A flag that changed midway would leave its column shorter than
  // the others and its rows out of step.
  bool m_position, m_timeS, m_valueMs, m_status, m_removed, m_storedCount, m_storedTotalMs, m_rmssd,
      m_score, m_index, m_removedBy, m_segment, m_artefact, m_readMs;
};

// The columns of the trace asked for: all of them (None), or those named, each one of the
// trace's columns for this recording (ValueError naming one that is not).
std::set<std::string> WantedColumns(py::handle asked, const std::vector<std::string>& present) {
  // Serves twice: as the answer for None, and as the lookup that names are checked against below.
  std::set<std::string> wanted(present.begin(), present.end());
  if (asked.is_none()) {
    return wanted;
  }
  // A str is iterable itself, so without the first test "score" would be read letter by letter and
  // refused with a misleading message about "s".
  if (py::isinstance<py::str>(asked) || !py::isinstance<py::iterable>(asked)) {
    throw py::type_error("columns must be None or a sequence of column names");
  }
  // A set, so a name given twice counts once. An empty sequence leaves it empty, and the trace
  // then returns an empty dict.
  std::set<std::string> chosen;
  for (const py::handle name : asked) {
    const std::string text = py::str(name).cast<std::string>();
    // py::str gives the text of any object, so the type is tested as well: an object that merely
    // prints as "score" is refused.
    if (!py::isinstance<py::str>(name) || wanted.count(text) == 0) {
      std::string names;
      for (const std::string& column : present) {
        names += (names.empty() ? "" : ", ") + column;
      }
      throw py::value_error("columns: " + std::string(py::repr(name)) +
                            " is not a column of this trace (" + names + ")");
    }
    chosen.insert(text);
  }
  return chosen;
}

py::dict Trace(py::handle source, py::handle age, py::handle db, py::handle windowMs,
               py::handle segment, const py::tuple& options, py::handle correct,
               py::handle columnsAsked) {
  kep::analysis::Settings settings = SettingsOf(age, db, windowMs, segment, correct);
  settings.hrv = false;              // a trace shows no HRV measures, as the tool's
  settings.screenArtefacts = false;  // nor the advice to correct
  // Opened before the column names are checked, because only the recording tells whether its
  // positions are lines or annotations, and so which of the two names is valid.
  const std::unique_ptr<kep::analysis::Recording> recording =
      OpenSource(source, RequestOf(options));
  kep::analysis::Shape shape;
  shape.segments = settings.segmentMs > 0;
  shape.corrected = settings.correct;
  shape.annotations = recording->Positions() == kep::readers::Location::Kind::kAnnotation;
  shape.python = true;
  // The columns this recording can have, in the order of the schema; it is both the list of valid
  // names and the order of the result.
  const std::vector<std::string> present =
      kep::analysis::ColumnNames(kep::analysis::TraceFields(), shape);
  const std::set<std::string> wanted = WantedColumns(columnsAsked, present);
  // The analysis is asked to name the removed values only when the column that uses them is
  // wanted. It must be set before the analysis starts.
  settings.nameRemovals = wanted.count("removed_by") > 0;
  TraceColumns columns(wanted);
  (void)AnalyzeRecording(
      *recording, settings,
      [&](const kep::readers::Reading& reading, const kep::analysis::ValueOutcome& outcome) {
        // Both objects are used only during this pass; the columns are captured by reference and
        // are read after AnalyzeRecording has returned.
        columns.Add(reading, outcome);
      });
  py::dict made;
  // The columns give up their memory to NumPy here and are empty afterwards. A column that was not
  // wanted becomes an array of length 0, which the last loop drops.
  made[shape.annotations ? "annotation" : "line"] = std::move(columns.position).ToArray();
  made["time_s"] = std::move(columns.timeS).ToArray();
  made["value_ms"] = std::move(columns.valueMs).ToArray();
  made["status"] = StatusNames(columns.accepted);
  made["removed"] = std::move(columns.removed).ToArray();
  made["stored.count"] = std::move(columns.storedCount).ToArray();
  made["stored.total_ms"] = std::move(columns.storedTotalMs).ToArray();
  made["stored.rmssd_ms"] = std::move(columns.rmssd).ToArray();
  made["score"] = std::move(columns.score).ToArray();
  made["index"] = std::move(columns.index).ToArray();
  made["removed_by"] = std::move(columns.removedBy).ToArray();
  made["segment"] = std::move(columns.segment).ToArray();
  if (settings.correct) {
    made["artefact"] = KindNames(columns.kinds);
    made["read_ms"] = TextArray(columns.readMs);
  }
  // A dict keeps the order of insertion, so the result follows the schema whatever order the names
  // were asked in.
  py::dict ordered;
  for (const std::string& name : present) {
    if (wanted.count(name) > 0) {
      // The lookup raises KeyError for a name that was not made, so a field added to the trace's
      // schema for Python needs an entry above as well.
      ordered[py::str(name)] = made[py::str(name)];
    }
  }
  return ordered;
}

// The HRV measures of the analysis, under their report names; None where one does not exist.
py::dict MeasuresDict(const kep::hrv::Measures& hrv) {
  py::dict measures;
  for (const kep::hrv::NamedMeasure& measure : kep::hrv::NamedMeasures(hrv)) {
    // Tested first, because the two branches after it read the value and an empty optional has
    // none.
    if (!measure.value) {
      measures[measure.name] = py::none();
    } else if (measure.count) {
      // Counts share the value type of the other measures, so the cast is what makes Python show
      // 12 rather than 12.0.
      measures[measure.name] = py::int_(static_cast<std::uint64_t>(*measure.value));
    } else {
      measures[measure.name] = py::float_(*measure.value);
    }
  }
  return measures;
}

py::dict Hrv(py::handle source, const py::tuple& options, py::handle correct) {
  kep::analysis::Settings settings;
  settings.correct = CorrectOf(correct);
  // The analysed source is a temporary that lives until the end of this statement, long enough for
  // MeasuresDict to copy the measures into Python objects.
  return MeasuresDict(AnalyzeSource(source, settings, options).summary.hrv);
}

// kepstress.correct: each value read with its kind and the corrected series with, for each
// interval, the first value read it came from and how many.
py::dict Correct(py::handle source, const py::tuple& options) {
  const std::unique_ptr<kep::analysis::Recording> recording =
      OpenSource(source, RequestOf(options));
  // An optional, so that the series can be constructed inside the block without the GIL and still
  // be used after it.
  std::optional<kep::analysis::CorrectedSeries> corrected;
  {
    py::gil_scoped_release release;
    // Construction takes in the whole recording, so a read failure shows only afterwards and is
    // checked before the findings are used.
    corrected.emplace(recording->Readings());
  }
  RaiseIfFailed(*recording);
  const std::vector<kep::artefacts::Finding>& findings = corrected->Findings();
  const std::vector<kep::artefacts::Origin>& origins = corrected->Origins();
  // The values from the texts alone: a reading formed for each value (its place, its parse into
  // an interval) cost as much as the correction. A corrected reading that no correction touched
  // is the reading read (CorrectedSeries::Corrected).
  const std::size_t readCount = corrected->ReadCount();
  std::vector<std::int64_t> read(readCount);
  std::vector<std::uint8_t> kinds(readCount);
  std::vector<std::uint8_t> parts(readCount);
  // Written straight into a NumPy array because std::vector<bool> packs its bits and has no plain
  // bool memory to hand over.
  py::array_t<bool> mendedArray(static_cast<py::ssize_t>(readCount));
  bool* mended = mendedArray.mutable_data();
  for (std::size_t i = 0; i < readCount; ++i) {
    // Reads decimal digits and stops at the first character that does not belong to the number.
    read[i] = std::strtoll(corrected->ReadText(i).c_str(), nullptr, 10);
    kinds[i] = static_cast<std::uint8_t>(findings[i].kind);
    parts[i] = findings[i].parts;
    mended[i] = findings[i].corrected;
  }
  std::vector<std::int64_t> intervals(corrected->Size());
  std::vector<std::int64_t> first(corrected->Size());
  std::vector<std::int64_t> count(corrected->Size());
  for (std::size_t k = 0; k < corrected->Size(); ++k) {
    const kep::artefacts::Origin& origin = origins[k];
    // An interval counts as read only if it comes from one value and that value was left alone.
    // With first 5 and count 1, and value 5 uncorrected, it takes read[5]; with first 5 and count
    // 2, it asks Corrected(k), and the result shows from_value 5 and from_count 2.
    const bool asRead = origin.count == 1 && !findings[origin.first].corrected;
    intervals[k] = asRead ? read[origin.first] : ValueOf(corrected->Corrected(k));
    first[k] = static_cast<std::int64_t>(origin.first);
    count[k] = static_cast<std::int64_t>(origin.count);
  }
  py::dict result;
  // The move empties the vector, so it must follow the loop above, which still reads from it. This
  // array, kind, parts and corrected have one entry for each value read; the three after them have
  // one for each corrected interval.
  result["value_ms"] = ToArray(std::move(read));
  result["kind"] = KindNames(kinds);
  result["parts"] = ToArray(std::move(parts));
  result["corrected"] = mendedArray;
  result["corrected_ms"] = ToArray(std::move(intervals));
  result["from_value"] = ToArray(std::move(first));
  result["from_count"] = ToArray(std::move(count));
  return result;
}

py::array_t<std::int64_t> Read(py::handle path, const py::tuple& options) {
  // Only paths are accepted here, while the other entry points pass their source to OpenSource
  // without this test. The isinstance check against os.PathLike also accepts objects that merely
  // define __fspath__, such as pathlib paths.
  if (!py::isinstance<py::str>(path) && !py::isinstance<py::bytes>(path) &&
      !py::isinstance(path, py::module_::import("os").attr("PathLike"))) {
    throw py::type_error("read takes a path (str, bytes or os.PathLike)");
  }
  const std::unique_ptr<kep::analysis::Recording> recording = OpenSource(path, RequestOf(options));
  std::vector<std::int64_t> read;
  {
    py::gil_scoped_release release;
    kep::readers::ReadingSource& readings = recording->Readings();
    // One Reading is reused for the whole pass, and only its number is kept. The loop ends when
    // Next returns false; RaiseIfFailed then decides whether the values gathered are returned.
    for (kep::readers::Reading reading; readings.Next(reading);) {
      read.push_back(ValueOf(reading));
    }
  }
  RaiseIfFailed(*recording);
  return ToArray(std::move(read));
}

// Used by both CheckTableSettings and TableRows, so that a check made beforehand refuses the same
// arguments as the real call.
kep::analysis::Settings TableSettings(py::handle age, py::handle db, py::handle windowMs,
                                      py::handle segment, bool hrv, py::handle correct) {
  kep::analysis::Settings settings = SettingsOf(age, db, windowMs, segment, correct);
  settings.hrv = hrv;
  return settings;
}

// Needs no recording: the columns follow from the segment, hrv and correct settings, so the caller
// can know them before a file is read.
py::list TableColumns(py::handle segment, bool hrv, py::handle correct) {
  kep::analysis::Settings settings;
  settings.segmentMs = SegmentMsOf(segment);
  settings.hrv = hrv;
  settings.correct = CorrectOf(correct);
  py::list columns;
  // The full qualification matters, since the unqualified name would find this function rather
  // than the one in the analysis.
  for (const kep::analysis::Column& column : kep::analysis::TableColumns(settings)) {
    columns.append(py::make_tuple(column.name, kep::analysis::ColumnTypeName(column.type)));
  }
  return columns;
}

// Every setting and read option of a table checked, as table_rows would check them, before any
// recording is opened (where the call is made, also for work done elsewhere).
void CheckTableSettings(py::handle age, py::handle db, py::handle windowMs, py::handle segment,
                        bool hrv, py::handle correct, const py::tuple& options) {
  (void)TableSettings(age, db, windowMs, segment, hrv, correct);
  // The settings built above are thrown away; only the exceptions raised while converting them
  // count. The read options get the same treatment here.
  CheckReadRequest(RequestOf(options));
}

// Makes a new Python object from a cell, so the GIL must be held.
py::object CellObject(const kep::analysis::Cell& cell) {
  using Kind = kep::analysis::Cell::Kind;
  switch (cell.kind) {
    case Kind::kInteger:
      return py::int_(cell.integer);
    case Kind::kUnsigned:
      return py::int_(cell.whole);
    case Kind::kReal:
      return py::float_(cell.real);
    case Kind::kBoolean:
      return py::bool_(cell.boolean);
    case Kind::kText:
      // Text may hold a path whose bytes are not valid UTF-8. Decoding it as the file system does
      // lets os.fsencode give the same bytes back. The call returns a new reference, hence the
      // steal.
      return py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(
          cell.text.data(), static_cast<Py_ssize_t>(cell.text.size())));
    // Leads to None below. There is no default case, so a compiler that warns about unhandled
    // enumerators points here when a kind is added.
    case Kind::kEmpty:
      break;
  }
  return py::none();
}

// The table rows of one recording, each a list of cells (None for an empty one); raises as
// kepstress.analyze does for a recording that cannot be read.
py::list TableRows(py::handle source, py::handle age, py::handle db, py::handle windowMs,
                   py::handle segment, bool hrv, py::handle correct, const py::tuple& options,
                   bool found) {
  const kep::analysis::Settings settings = TableSettings(age, db, windowMs, segment, hrv, correct);
  const AnalysedSource analysed = AnalyzeSource(source, settings, options, found);
  std::vector<kep::analysis::Row> rows;
  {
    // Building the rows yields plain C++ data and can go on beside other Python threads; the cells
    // become Python objects only after the block.
    py::gil_scoped_release release;
    rows = kep::analysis::TableRows(analysed.recording->Describe(), settings, analysed.summary,
                                    analysed.recording->Input(), PythonWords());
  }
  py::list out;
  for (const kep::analysis::Row& row : rows) {
    py::list cells;
    for (const kep::analysis::Cell& cell : row) {
      cells.append(CellObject(cell));
    }
    out.append(std::move(cells));
  }
  return out;
}

// The texts reach Python callers through list_inputs, so changing one changes what they see. They
// are literals, so the pointer stays valid.
const char* SkipReasonName(kep::analysis::SkippedFile::Reason reason) {
  using Reason = kep::analysis::SkippedFile::Reason;
  switch (reason) {
    case Reason::kRecordHeader:
      return "record header";
    case Reason::kFolder:
      return "folder";
    case Reason::kNotRegular:
      return "not a regular file";
    case Reason::kEmpty:
      return "empty";
    case Reason::kNotRecording:
      return "no interval in its first lines";
    case Reason::kSignalFile:
      return "signal file of a record";
    case Reason::kUnrecognised:
      return "binary, no record header beside it";
    case Reason::kOutsideFolder:
      return "RECORDS line out of its folder";
    case Reason::kListedAgain:
      return "listed again";
    case Reason::kFolderAgain:
      // The last reason breaks out to the final return, which gives the function a result on every
      // path.
      break;
  }
  return "folder already listed";
}

// The reverse of the os.fsencode call in ListInputs: a path given by the user comes back as text
// that names the same file, even if its bytes are not valid UTF-8.
py::object PathText(const std::string& bytes) {
  return py::reinterpret_steal<py::object>(
      PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
}

// The annotators by the tool's rule (analysis::ParseAnnotators): a text as --annotator takes it
// ("atr" or "atr,qrs"), or a sequence of names.
std::vector<std::string> AnnotatorsOf(py::handle annotator) {
  // Stays empty when the argument is neither a text nor a sequence of names; that case, a refused
  // name and an empty list all end in the same ValueError below.
  std::optional<std::vector<std::string>> names;
  if (py::isinstance<py::str>(annotator)) {
    names = kep::analysis::ParseAnnotators(annotator.cast<std::string>());
  } else if (!py::isinstance<py::bytes>(annotator) && py::isinstance<py::iterable>(annotator)) {
    names.emplace();
    for (const py::handle name : annotator) {
      // The type is tested before the cast, because casting something that is not a str would
      // raise a cast error instead of the message below.
      if (!py::isinstance<py::str>(name) ||
          !kep::analysis::IsAnnotatorName(name.cast<std::string>())) {
        // One bad name refuses the whole argument: for ("atr", 5) the "atr" already stored is
        // dropped, and the error shows the complete sequence.
        names.reset();
        break;
      }
      names->push_back(name.cast<std::string>());
    }
  }
  if (!names || names->empty()) {
    throw py::value_error(
        "annotator: annotator names (letters, digits, '_') as 'atr', 'atr,qrs' or a sequence "
        "such as ('atr', 'qrs'), not " +
        std::string(py::repr(annotator)));
  }
  return *names;
}

// The recordings that paths (files and folders) stand for: (inputs as (path, errno, found), skipped
// files as (path, reason), two names of one file as (path, first name)).
py::tuple ListInputs(const py::list& paths, py::handle annotator) {
  const std::vector<std::string> annotators = AnnotatorsOf(annotator);
  const py::object fsencode = py::module_::import("os").attr("fsencode");
  std::vector<std::string> given;
  for (const py::handle path : paths) {
    // Takes str, bytes and os.PathLike and raises TypeError for anything else. It calls into
    // Python, so the paths are converted here, before the GIL is released.
    given.push_back(fsencode(path).cast<std::string>());
  }
  kep::analysis::ListOptions options;
  options.annotators = annotators;
  kep::analysis::InputList list;
  {
    // Looking through folders can wait on the disk, so other Python threads may run meanwhile; the
    // names and options are plain C++ values by now.
    py::gil_scoped_release release;
    list = kep::analysis::ListInputs(given, options);
  }
  py::list inputs;
  py::list skipped;
  py::list same;
  for (const kep::analysis::ListedInput& input : list.inputs) {
    // The flag has the same meaning as the found argument of TableRows, where it limits reading to
    // regular files.
    inputs.append(py::make_tuple(PathText(input.path), input.listErrno, input.found));
  }
  for (const kep::analysis::SkippedFile& file : list.skipped) {
    skipped.append(py::make_tuple(PathText(file.path), SkipReasonName(file.reason)));
  }
  for (const kep::analysis::SameFile& file : list.sameFiles) {
    same.append(py::make_tuple(PathText(file.path), PathText(file.first)));
  }
  return py::make_tuple(inputs, skipped, same);
}

}  // namespace

// Looks the codes up in an array of names with one indexing step in NumPy: codes 0, 2, 0 give
// names[0], names[2], names[0]. The rows refer to shared strings instead of holding copies. A code
// must be below kKindCount, or NumPy raises IndexError.
py::object KindNames(const std::vector<std::uint8_t>& kinds) {
  py::array_t<std::uint8_t> codes(static_cast<py::ssize_t>(kinds.size()));
  std::copy(kinds.begin(), kinds.end(), codes.mutable_data());
  // Filled in the order of the enumerator values, since a name's position must equal its code.
  py::tuple names(kep::artefacts::kKindCount);
  for (std::size_t kind = 0; kind < kep::artefacts::kKindCount; ++kind) {
    names[kind] = py::str(kep::artefacts::KindName(static_cast<kep::artefacts::Kind>(kind)));
  }
  const py::module_ numpy = py::module_::import("numpy");
  return numpy.attr("array")(names, "object").attr("__getitem__")(codes);
}

py::object StatusNames(const std::vector<std::uint8_t>& accepted) {
  // Two shared strings, one reference a value: 8 bytes a row instead of a fixed-width text.
  py::array_t<std::uint8_t> codes(static_cast<py::ssize_t>(accepted.size()));
  std::copy(accepted.begin(), accepted.end(), codes.mutable_data());
  const py::module_ numpy = py::module_::import("numpy");
  // The order carries the meaning: 0 picks "rejected" and 1 picks "accepted", as TraceColumns::Add
  // stores them. Codes 1, 0, 1 give accepted, rejected, accepted.
  const py::object names = numpy.attr("array")(py::make_tuple("rejected", "accepted"), "object");
  return names.attr("__getitem__")(codes);
}

py::object TextArray(const std::vector<std::string>& texts) {
  py::list list;
  for (const std::string& text : texts) {
    list.append(py::str(text));
  }
  // The object type is asked for explicitly; left to itself, NumPy would make a fixed-width text
  // array as wide as the longest entry.
  return py::module_::import("numpy").attr("array")(list, "object");
}

py::dict InSchemaOrder(const py::dict& made, const std::vector<kep::analysis::Field>& fields,
                       const kep::analysis::Shape& shape) {
  py::dict columns;
  for (const std::string& name : kep::analysis::ColumnNames(fields, shape)) {
    // A field present in the shape but missing from made raises KeyError, while an entry in made
    // that the schema does not give for this shape is left out silently.
    columns[py::str(name)] = made[py::str(name)];
  }
  return columns;
}

namespace {

// analyze_many's sliding table: (name, type) of its columns in order, as the tool's sliding table.
py::list SlidingTableColumns(py::handle correct) {
  kep::analysis::Shape shape;
  shape.corrected = CorrectOf(correct);
  // The table covers several recordings, so fields that depend on there being many inputs are
  // judged present; Present then filters the list with this shape.
  shape.manyInputs = true;
  py::list columns;
  for (const kep::analysis::Field& field : kep::analysis::SlidingFields()) {
    if (kep::analysis::Present(field, shape)) {
      columns.append(py::make_tuple(field.name, kep::analysis::ColumnTypeName(field.type)));
    }
  }
  return columns;
}

// The description of one output's fields: "report", "segment", "trace" or "sliding".
py::list SchemaFields(const std::string& output) {
  // Points at the chosen list without copying it. An unknown output throws in the last branch, so
  // the loop below does not meet a null pointer.
  const std::vector<kep::analysis::Field>* fields = nullptr;
  if (output == "report") {
    fields = &kep::analysis::ReportFields();
  } else if (output == "segment") {
    fields = &kep::analysis::SegmentFields();
  } else if (output == "trace") {
    fields = &kep::analysis::TraceFields();
  } else if (output == "sliding") {
    fields = &kep::analysis::SlidingFields();
  } else {
    throw py::value_error("output must be 'report', 'segment', 'trace' or 'sliding'");
  }
  py::list list;
  // Not filtered by a shape, unlike SlidingTableColumns: fields that appear only under certain
  // settings are described too.
  for (const kep::analysis::Field& field : *fields) {
    py::dict entry;
    entry["name"] = field.name;
    entry["type"] = kep::analysis::ColumnTypeName(field.type);
    entry["unit"] = field.unit;
    entry["meaning"] = field.meaning;
    entry["series"] = field.series;
    entry["null_when"] = field.nullWhen;
    list.append(entry);
  }
  return list;
}

}  // namespace

// No argument names or defaults are registered, so Python must pass the arguments by position, in
// the order of the C++ parameters. Reordering a function's parameters therefore changes the
// interface, and the docstring has to follow.
void BindAnalysis(py::module_& module) {
  module.def("sliding_table_columns", &SlidingTableColumns,
             "sliding_table_columns(correct) -> list\n\n"
             "The (name, type) columns of analyze_many's sliding table.");
  module.def("schema_fields", &SchemaFields,
             "schema_fields(output) -> list\n\n"
             "The description of an output's fields, in order; see kepstress.fields.");
  module.def("table_columns", &TableColumns,
             "table_columns(segment, hrv, correct) -> list\n\n"
             "The table's (name, kind) columns; see kepstress.analyze_many.");
  module.def("table_rows", &TableRows,
             "table_rows(source, age, db, window_ms, segment, hrv, correct, options) -> list\n\n"
             "One recording's table rows; see kepstress.analyze_many.");
  module.def("check_table_settings", &CheckTableSettings,
             "check_table_settings(age, db, window_ms, segment, hrv, correct, options) -> None\n\n"
             "Raises as table_rows would for settings or read options that do not fit.");
  module.def("list_inputs", &ListInputs,
             "list_inputs(paths, annotator) -> (inputs, skipped, same)\n\n"
             "The recordings that files and folders stand for; see kepstress.analyze_many.");
  module.def("from_beats", &FromBeats,
             "from_beats(samples, fs) -> numpy.ndarray\n\nSee kepstress.from_beats.");
  module.def("read", &Read, "read(path, options) -> numpy.ndarray\n\nSee kepstress.read.");
  module.def("analyze_json", &AnalyzeJson,
             "analyze_json(source, age, db, window_ms, segment, options, correct) -> str\n\n"
             "The tool's JSON report as text; see kepstress.analyze.");
  module.def("trace", &Trace,
             "trace(source, age, db, window_ms, segment, options, correct, columns) -> dict\n\n"
             "See kepstress.trace.");
  module.def("hrv", &Hrv, "hrv(source, options, correct) -> dict\n\nSee kepstress.hrv.");
  module.def("correct", &Correct, "correct(source, options) -> dict\n\nSee kepstress.correct.");
}

}  // namespace kep::python
