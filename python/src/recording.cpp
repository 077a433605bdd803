/*
 * Turns a Python source and its read options into an analysis::Recording, and the engine's
 * problems into Python exceptions. OpenSource sends paths to OpenPath and everything else to
 * OpenValues, which wraps the numbers in an ArrayReadings. RequestOf only collects the options and
 * checks their types; for paths, OpenOptionsOf then turns the words into the readers' settings and
 * rejects combinations that do not fit. A problem in opening raises at once, whereas one met while
 * reading stays in the source until RaiseIfFailed is called after the loop. FromBeats stands apart
 * and turns beat positions into intervals.
 */
#include "python/src/recording.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "analysis/wfdb_input.h"
#include "python/src/intervals.h"
#include "readers/format.h"
#include "readers/hrm_reader.h"
#include "readers/message_text.h"
#include "readers/wfdb_reader.h"

namespace kep::python {
namespace {

// What a pipe, socket or device found in a folder is, where it is not read.
constexpr const char* kNotRegularFile = "not a regular file (a pipe, socket or device)";

// Text that may hold a path's bytes as the file system gave them, as os.fsdecode makes it: any
// byte that is not UTF-8 becomes a surrogate escape, so every path the OS can open round-trips.
py::str FsText(const std::string& bytes) {
  // The length is passed along, so the bytes need not end at the first NUL.
  PyObject* text =
      PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
  // Null means that Python has already set its exception, which is passed on as it is.
  if (text == nullptr) {
    throw py::error_already_set();
  }
  // The decode call returned a new reference, so it is taken over; borrowing here would leak it.
  return py::reinterpret_steal<py::str>(text);
}

// Without an error number there is no OSError to form, so the reason goes out as a RuntimeError.
// With one, Python picks the subclass and the text itself: ENOENT becomes FileNotFoundError
// carrying the path, and the reason is not used.
[[noreturn]] void RaiseOSError(const std::string& path, int error, const std::string& reason) {
  if (error == 0) {
    throw std::runtime_error(reason);
  }
  errno = error;
  PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, FsText(path).ptr());
  throw py::error_already_set();
}

// The Python arguments' words for what the readers suggest.
std::string HintText(kep::readers::ReadHint hint) {
  // Each text brings its own leading punctuation because it is appended directly to the reader's
  // message.
  switch (hint) {
    case kep::readers::ReadHint::kChooseColumn:
      return "; choose the column with column=NAME or column=N";
    case kep::readers::ReadHint::kChooseComma:
      return ": comma='decimal' or comma='delimiter' says which";
    case kep::readers::ReadHint::kIgnoreCrc:
      return "; ignore_crc=True reads it all the same";
    case kep::readers::ReadHint::kNone:
      break;
  }
  return {};
}

using python::RaiseReadError;  // the overload below beside the one of the header

[[noreturn]] void RaiseReadError(const std::string& path, const kep::readers::ReadError& error) {
  // Four arguments select the function of the header. Without the using declaration above, this
  // two-argument overload would hide it from unqualified calls in this namespace.
  RaiseReadError(path, error.line, error.message + HintText(error.hint), error.where);
}

[[noreturn]] void RaiseMissingFrequency(const std::string& path,
                                        const kep::analysis::MissingFrequency& missing) {
  using Kind = kep::analysis::MissingFrequency::Kind;
  // The cases need no break since the calls in them do not return. Only an invalid header leaves
  // the switch, for the raise at the end.
  switch (missing.kind) {
    case Kind::kStandardInput:
    case Kind::kNoHeader:
      // The line is 0 in all of these calls because the trouble lies with the header, not with a
      // line of the file that was asked for.
      RaiseReadError(path, 0,
                     "no record header " + missing.headerPath + " (" +
                         std::strerror(missing.errorNumber) +
                         "); give the sampling frequency with fs=HZ");
    case Kind::kHeaderUnreadable:
      RaiseReadError(path, 0, "cannot read: " + missing.reason, missing.headerPath);
    case Kind::kHeaderNotRegular:
      RaiseReadError(path, 0, std::string("cannot read: ") + kNotRegularFile, missing.headerPath);
    case Kind::kHeaderInvalid:
      break;
  }
  const std::string line = missing.line != 0 ? ":" + std::to_string(missing.line) : "";
  RaiseReadError(path, 0, missing.message, missing.headerPath + line);
}

[[noreturn]] void RaiseOpenProblem(const std::string& path,
                                   const kep::analysis::OpenProblem& problem) {
  using Kind = kep::analysis::OpenProblem::Kind;
  // Failures of the system become OSError, or RuntimeError without an error number; the others
  // become ReadError. Only a missing frequency leaves the switch, and its details are sorted out
  // by RaiseMissingFrequency.
  switch (problem.kind) {
    case Kind::kCannotOpen:
    case Kind::kCannotReadAgain:
      RaiseOSError(path, problem.errorNumber, problem.reason);
    case Kind::kMalformed:
      // The one case that carries a reader's error, so it goes through the overload that adds the
      // hint and the line.
      RaiseReadError(path, problem.error);
    case Kind::kUtf16Text:
      RaiseReadError(path, 0, "UTF-16 text: save it as UTF-8");
    case Kind::kNotRegular:
      RaiseReadError(path, 0, kNotRegularFile);
    case Kind::kNoAnnotations:
      RaiseReadError(path, 0,
                     "not a WFDB annotation file: no beat annotation in it; if it is a list of "
                     "intervals, give format='list'");
    case Kind::kSignalFile:
      RaiseReadError(path, 0, kep::analysis::DescribeSignalFileInput(problem.reason, "analyse"));
    case Kind::kSignal:
      RaiseReadError(path, 0, problem.signal.message);
    case Kind::kNoLead:
      RaiseReadError(path, 0, kep::analysis::DescribeLeadProblem(problem.lead, "lead=LABEL or N"));
    case Kind::kLeadRate:
      // Takes the first label, so a problem of this kind must come with at least one.
      RaiseReadError(path, 0,
                     kep::analysis::DescribeLeadRate(problem.lead.labels.front(), problem.rateHz));
    case Kind::kBeatsOut:
      RaiseOSError(path, problem.errorNumber, problem.reason);
    case Kind::kNoFrequency:
      break;
  }
  RaiseMissingFrequency(path, problem.frequency);
}

// The match is exact: 'MS' or an empty text raises instead of falling back to automatic detection.
kep::readers::Unit UnitOf(const std::optional<std::string>& unit) {
  if (!unit) {
    return kep::readers::Unit::kAuto;
  }
  if (*unit == "ms") {
    return kep::readers::Unit::kMilliseconds;
  }
  if (*unit == "s") {
    return kep::readers::Unit::kSeconds;
  }
  throw py::value_error("unit must be None, 'ms' or 's', not '" + *unit + "'");
}

// The Python type decides the meaning: 2 is the second column, while "2" is a column whose header
// reads 2.
kep::readers::ColumnChoice ColumnOf(const py::object& column) {
  kep::readers::ColumnChoice choice;
  if (column.is_none()) {
    return choice;
  }
  if (py::isinstance<py::str>(column)) {
    choice.kind = kep::readers::ColumnChoice::Kind::kName;
    choice.name = column.cast<std::string>();
    return choice;
  }
  // True would otherwise pass as column 1, since a bool is an int in Python.
  if (PyBool_Check(column.ptr()) || !PyIndex_Check(column.ptr())) {
    throw py::type_error("column must be None, a header name (str) or a 1-based index (int)");
  }
  // Turns any integer type, NumPy's included, into a plain int. An __index__ that raises gives
  // null, and its exception is passed on.
  const py::object whole = py::reinterpret_steal<py::object>(PyNumber_Index(column.ptr()));
  if (!whole) {
    throw py::error_already_set();
  }
  int overflow = 0;
  // Overflow is reported through the flag, without a Python exception. So 2**70 gets the message
  // about a table's size, and -2**70 joins 0 and -1 in the message about counting from 1.
  const long long index = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
  if (overflow > 0) {
    throw py::value_error("column index beyond any table: " + py::str(whole).cast<std::string>());
  }
  if (overflow < 0 || index < 1) {
    throw py::value_error("column index counts from 1");
  }
  choice.kind = kep::readers::ColumnChoice::Kind::kIndex;
  // The index is at least 1 here, so the cast to unsigned loses nothing.
  choice.index = static_cast<std::size_t>(index);
  return choice;
}

// An empty result means only that no frequency was given; a text that does not parse raises.
// FromBeats relies on this when it dereferences the result.
std::optional<kep::readers::Frequency> FrequencyOf(const std::optional<std::string>& fs) {
  if (!fs) {
    return std::nullopt;
  }
  const kep::readers::ParsedFrequency parsed = kep::readers::ParseFrequency(*fs);
  if (!parsed.frequency) {
    throw py::value_error("fs: not a positive number of Hz that converts exactly: '" + *fs + "'");
  }
  return parsed.frequency;
}

// None and 'all' mean the same here.
kep::readers::BeatSelection BeatsOf(const std::optional<std::string>& beats) {
  if (!beats || *beats == "all") {
    return kep::readers::BeatSelection::kAll;
  }
  if (*beats == "normal") {
    return kep::readers::BeatSelection::kNormal;
  }
  throw py::value_error("beats must be None, 'all' or 'normal', not '" + *beats + "'");
}

// None leaves the choice to the reader; as with the unit, the words must match exactly.
kep::readers::Comma CommaOf(const std::optional<std::string>& comma) {
  if (!comma) {
    return kep::readers::Comma::kAuto;
  }
  if (*comma == "decimal") {
    return kep::readers::Comma::kDecimal;
  }
  if (*comma == "delimiter") {
    return kep::readers::Comma::kDelimiter;
  }
  throw py::value_error("comma must be None, 'decimal' or 'delimiter', not '" + *comma + "'");
}

std::optional<kep::readers::Format> FormatOf(const std::optional<std::string>& format) {
  if (!format) {
    return std::nullopt;
  }
  if (const kep::readers::FormatDescriptor* named = kep::readers::FormatNamed(*format)) {
    return named->format;
  }
  // The choices in the message come from the readers' own list, so a new format shows up here
  // without an edit.
  std::vector<std::string> choices{"None"};
  for (const std::string& name : kep::readers::FormatNames()) {
    choices.push_back("'" + name + "'");
  }
  throw py::value_error("format must be " + kep::readers::JoinAsProse(choices, "or") + ", not '" +
                        *format + "'");
}

// The reading options as Python's keyword arguments name them, each with those it goes with.
std::string OptionGroupText(kep::readers::Option option) {
  using kep::readers::Option;
  // Options of one group share a sentence in ConflictText, so a new option belongs with those read
  // by the same formats.
  switch (option) {
    case Option::kUnit:
    case Option::kColumn:
    case Option::kComma:
      return "unit, column and comma";
    case Option::kFs:
    case Option::kBeats:
      return "fs and beats";
    case Option::kIgnoreCrc:
      break;
  }
  return "ignore_crc";
}

std::string ConflictText(const kep::analysis::OptionConflict& conflict) {
  // Handled first because the general sentence would name unit and comma too, although only the
  // column is in conflict.
  if (conflict.option == kep::readers::Option::kColumn &&
      conflict.format == kep::readers::Format::kList) {
    return "column chooses a column of a table, not of format 'list'";
  }
  const std::string group = OptionGroupText(conflict.option);
  // A group without a space is a single name and takes the singular verb: "ignore_crc reads", but
  // "fs and beats read".
  const bool one = group.find(' ') == std::string::npos;
  return group + (one ? " reads " : " read ") + kep::readers::FormatsTaking(conflict.option) +
         ", not format '" + std::string(kep::readers::Describe(conflict.format).name) + "'";
}

// Each word is converted before the combination is checked, so a misspelt option is reported ahead
// of a conflict. CheckOptions needs the filled settings and therefore comes last.
kep::analysis::OpenOptions OpenOptionsOf(const ReadRequest& request) {
  kep::analysis::OpenOptions options;
  options.format = FormatOf(request.format);
  options.text.unit = UnitOf(request.unit);
  options.text.column = ColumnOf(request.column);
  options.text.comma = CommaOf(request.comma);
  options.fs = FrequencyOf(request.fs);
  options.beats = BeatsOf(request.beats);
  options.ignoreCrc = request.ignoreCrc;
  options.regularFileOnly = request.regularFileOnly;
  options.lead = request.lead.value_or("");
  if (const auto conflict = kep::analysis::CheckOptions(options)) {
    throw py::value_error(ConflictText(*conflict));
  }
  return options;
}

std::unique_ptr<kep::analysis::Recording> OpenPath(const std::string& path,
                                                   const ReadRequest& request) {
  // Must run before the GIL is released: it examines the Python column object and may raise.
  const kep::analysis::OpenOptions options = OpenOptionsOf(request);
  // "-" names a file here, as Python's open() takes it, not standard input.
  const std::string opened = path == "-" ? "./-" : path;
  // Declared outside the block so that the outcome survives it and exceptions are raised with the
  // GIL held again.
  kep::analysis::Opened result;
  {
    py::gil_scoped_release release;
    result = kep::analysis::OpenRecording(opened, path, options);
  }
  // The problem is reported under the path as the caller wrote it, "-" and not "./-".
  if (result.problem) {
    RaiseOpenProblem(path, *result.problem);
  }
  // A member is not moved implicitly on return, and a unique_ptr cannot be copied, so the move has
  // to be spelled out.
  return std::move(result.recording);
}

// Values handed over as numbers, read by the value rule (MsArray) into whole ms, one reading each
// as it is asked for. An int64 array in ms is read where it is, without a copy, and without the
// GIL; it is released with the GIL held, when the recording is.
class ArrayReadings final : public kep::readers::ReadingSource {
 public:
  explicit ArrayReadings(py::array_t<std::int64_t> ms)
      : m_ms(std::move(ms)), m_raw(RawValuesOf(m_ms)) {}

  bool Next(kep::readers::Reading& reading) override {
    // Stays true once the end is reached, so further calls keep returning false.
    if (m_next == m_raw.count) {
      return false;
    }
    std::int64_t ms = 0;
    // The stride is in bytes and need not be 8: in a view of every second element it is 16, and
    // element 3 starts at byte 48. Copying the bytes also works where the address is not aligned
    // for an int64.
    std::memcpy(&ms, m_raw.data + static_cast<py::ssize_t>(m_next) * m_raw.stride, sizeof ms);
    ++m_next;
    reading.at = kep::readers::Location::Line(m_next);
    kep::readers::SetMilliseconds(reading, std::to_string(ms));
    // Written on each call because the caller may hand in the same Reading again.
    reading.leftOutMs = 0;
    return true;
  }
  [[nodiscard]] const std::optional<kep::readers::ReadError>& Error() const override {
    return m_error;
  }

 private:
  // Keeps the buffer alive that m_raw points into. It must stay declared before m_raw, since
  // members are initialised in declaration order and m_raw is made from it.
  py::array_t<std::int64_t> m_ms;
  RawValues m_raw;
  std::size_t m_next = 0;
  std::optional<kep::readers::ReadError> m_error;  // never set
};

std::unique_ptr<kep::analysis::Recording> OpenValues(py::handle values,
                                                     const ReadRequest& request) {
  // Of the request, only the unit matters for values.
  const ValueUnit unit = ValueUnitOf(request.unit);
  MsValues read = MsArray(values, unit);
  // The array holds whole ms by now, so the original unit and whether rounding took place are
  // recorded in the source.
  kep::analysis::Source source;
  source.name = "<values>";
  source.seconds = unit == ValueUnit::kSeconds;
  source.rounded = read.rounded;
  return kep::analysis::Recording::FromSource(std::move(source),
                                              std::make_unique<ArrayReadings>(std::move(read.ms)));
}

// Checks the type only; which words are allowed is decided later by the function for each option.
// The name serves the error message.
std::optional<std::string> OptionalText(py::handle value, const char* name) {
  if (value.is_none()) {
    return std::nullopt;
  }
  if (!py::isinstance<py::str>(value)) {
    throw py::type_error(std::string(name) + " must be None or a str");
  }
  return value.cast<std::string>();
}

}  // namespace

void RaiseReadError(const std::string& path, std::size_t line, const std::string& message,
                    const std::string& where) {
  // Looked up when raising, so the errors module is not needed until a read fails.
  const py::object error = py::module_::import("kepstress.errors").attr("ReadError");
  // Python unpacks the tuple into constructor arguments, so its order must match ReadError's:
  // path, line, message, where. The texts go through FsText because they may quote path bytes that
  // are not UTF-8.
  PyErr_SetObject(error.ptr(),
                  py::make_tuple(FsText(path), line, FsText(message), FsText(where)).ptr());
  throw py::error_already_set();
}

ReadRequest RequestOf(const py::tuple& options) {
  // Six options are the minimum; lead and ignore_crc may be left off from the end and then keep
  // the defaults of ReadRequest.
  if (options.size() < 6 || options.size() > 8) {
    throw py::type_error(
        "expected the read options format, unit, column, comma, fs, beats and optionally lead "
        "and ignore_crc");
  }
  ReadRequest request;
  request.format = OptionalText(options[0], "format");
  request.unit = OptionalText(options[1], "unit");
  // Kept as a Python object, since ColumnOf has to tell a str from an int later.
  request.column = options[2];
  request.comma = OptionalText(options[3], "comma");
  if (!options[4].is_none()) {
    // A number of Hz as written: 360, 128.5 or "360".
    request.fs = py::str(options[4]).cast<std::string>();
  }
  request.beats = OptionalText(options[5], "beats");
  // Index 0 is not None, so it counts as given and becomes "0".
  if (options.size() >= 7 && !options[6].is_none()) {
    // A signal record's lead: a label, or an index from 0.
    request.lead = py::str(options[6]).cast<std::string>();
  }
  if (options.size() == 8) {
    // Only a real bool will do; 0 and 1 are refused.
    if (!py::isinstance<py::bool_>(options[7])) {
      throw py::type_error("ignore_crc must be a bool");
    }
    request.ignoreCrc = options[7].cast<bool>();
  }
  return request;
}

std::unique_ptr<kep::analysis::Recording> OpenSource(py::handle source,
                                                     const ReadRequest& request) {
  const py::object os = py::module_::import("os");
  // Paths are tested first because a str or bytes is also a sequence and could otherwise be taken
  // for a list of values.
  if (py::isinstance<py::str>(source) || py::isinstance<py::bytes>(source) ||
      py::isinstance(source, os.attr("PathLike"))) {
    // The path's bytes as the OS takes them, whatever their encoding.
    return OpenPath(os.attr("fsencode")(source).cast<std::string>(), request);
  }
  return OpenValues(source, request);
}

// Each interval is the time between two neighbouring beats: samples 0, 360 and 540 at 360 Hz give
// 1000 and 500 ms.
py::array_t<std::int64_t> FromBeats(py::handle samples, py::handle fs) {
  if (fs.is_none()) {
    throw py::type_error("from_beats needs the sampling frequency fs in Hz");
  }
  // The frequency is read before the samples, so a bad fs is the first thing reported.
  const kep::readers::TicksToMs toMs(*FrequencyOf(py::str(fs).cast<std::string>()));
  const py::array_t<std::int64_t> beats = WholeArray(samples, "samples");
  const auto at = beats.unchecked<1>();
  const py::ssize_t count = at.shape(0);
  // One interval fewer than beats; the maximum keeps an empty input from asking for a length of
  // -1.
  py::array_t<std::int64_t> intervals(std::max<py::ssize_t>(count - 1, 0));
  auto out = intervals.mutable_unchecked<1>();
  // Starts at the first sample, although it ends no interval, so that a negative one is caught
  // there too.
  for (py::ssize_t k = 0; k < count; ++k) {
    const std::string named = "samples[" + std::to_string(k) + "] = " + std::to_string(at(k));
    if (at(k) < 0) {
      throw py::value_error(named + ": a sample index counts from 0");
    }
    if (k == 0) {
      continue;
    }
    // Only a step backwards is refused; two beats on the same sample pass this test.
    if (at(k) < at(k - 1)) {
      throw py::value_error(named + " comes before samples[" + std::to_string(k - 1) +
                            "] = " + std::to_string(at(k - 1)) + ": beats must be in time order");
    }
    std::int64_t ms = 0;
    // False means the result does not fit, and ms must not be used then.
    if (!kep::readers::BeatIntervalMs(toMs, at(k - 1), at(k), ms)) {
      throw py::value_error(named + ": the interval is beyond the 64-bit range of whole ms");
    }
    out(k - 1) = ms;
  }
  return intervals;
}

// Runs the conversion that OpenPath uses and drops the result, so wrong options can be raised
// before a file is touched.
void CheckReadRequest(const ReadRequest& request) {
  (void)OpenOptionsOf(request);
}

// Call it after the readings have been consumed and with the GIL held; a source that failed
// part-way looks like one that ended until its error is asked for.
void RaiseIfFailed(kep::analysis::Recording& recording) {
  if (const std::optional<kep::readers::ReadError>& error = recording.Readings().Error()) {
    RaiseReadError(recording.Describe().name, *error);
  }
}

const analysis::ReportWords& PythonWords() {
  // Static, so the returned reference stays valid for callers that keep it.
  static const analysis::ReportWords words{"fs"};
  return words;
}

}  // namespace kep::python
