/*
 * Exposes the live monitor to Python in two forms: a stateful Monitor class fed one value or one
 * array at a time, and a sliding function that runs a whole recording through analysis::Slide and
 * returns its rows as columns. Both build their settings in SettingsOf, so window, age and db are
 * read alike. Python arguments are converted while the GIL is held; the long loops then run
 * without it on plain buffers and vectors, and the Python results are handed back once it is held
 * again. In the class, m_busy marks such a stretch, and the calls that feed, read out or reset the
 * window test it first.
 */
#include "python/src/monitor_bindings.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/correction.h"
#include "analysis/schema.h"
#include "analysis/sliding.h"
#include "monitor/monitor.h"
#include "python/src/analysis_bindings.h"
#include "python/src/arguments.h"
#include "python/src/intervals.h"
#include "python/src/recording.h"

namespace kep::python {
namespace {

// Goes through the same duration reader as a caller's text, so it must stay within the monitor's
// range.
constexpr const char* kDefaultWindow = "5m";

// The window as a duration ("5m", "30s", "24h", whole ms), within the monitor's range.
std::int64_t WindowMsOf(py::handle window) {
  // The limits go in unsigned, hence the casts; a result within them fits the signed return type.
  return static_cast<std::int64_t>(
      DurationArgument(window, "window",
                       {static_cast<std::uint64_t>(monitor::kMinWindowMs),
                        static_cast<std::uint64_t>(monitor::kMaxWindowMs)}));
}

// window or window_ms, whichever was given (not both), or the default window.
py::object GivenWindow(py::handle window, py::handle windowMs, const py::object& unset) {
  // Whether an argument was given is decided by identity with the sentinel, not by value. So
  // window=None counts as given and goes on to the duration reader instead of picking the default.
  const bool hasWindow = !window.is(unset);
  const bool hasWindowMs = !windowMs.is(unset);
  if (hasWindow && hasWindowMs) {
    throw py::type_error("give the window once: window or window_ms");
  }
  if (hasWindowMs) {
    // A Python bool is an int and has __index__, so it has to be refused by name, or
    // window_ms=True would read as 1. The index check lets NumPy integers through and stops floats
    // and texts such as "5m".
    if (PyBool_Check(windowMs.ptr()) || PyIndex_Check(windowMs.ptr()) == 0) {
      throw py::type_error("window_ms must be whole ms (int)");
    }
    // Borrowing takes a reference of its own, so the result outlives the argument handle. The
    // range is checked later, in WindowMsOf.
    return py::reinterpret_borrow<py::object>(windowMs);
  }
  return hasWindow ? py::reinterpret_borrow<py::object>(window) : py::str(kDefaultWindow);
}

// The braces fill the fields in declaration order and evaluate left to right, so with several bad
// arguments the window is the one reported.
monitor::Settings SettingsOf(py::handle window, py::handle age, py::handle db, bool spectrum) {
  return {WindowMsOf(window), Int32Argument(age, "age"), Int32Argument(db, "db"), spectrum};
}

// Wraps one monitor::Monitor for Python. The flag beside it is a plain bool because it is read and
// written only with the GIL held.
class PyMonitor {
 public:
  explicit PyMonitor(const monitor::Settings& settings) : m_monitor(settings) {}

  // A value ends in one of three ways: beyond 64 bits it is rejected with a result, any other
  // fault raises and leaves the monitor as it was, and the rest goes to AddOne.
  int Add(py::handle value) {
    EnsureIdle();
    const ValueMs read = ScalarValue(value, ValueUnit::kMilliseconds);
    if (read.fault == ValueFault::kBeyondRange) {
      // A value of 0 lies below the accepted range, which is what brings the rejection about.
      return m_monitor.Add(0, 0);  // beyond 64 bits: rejected, and it takes no time
    }
    if (read.fault != ValueFault::kNone) {
      throw py::value_error("value = " + std::string(py::repr(value)) + ": " +
                            FaultText(read.fault));
    }
    return AddOne(read.ms);
  }

  // The whole input is converted before the first value is added, so a bad element raises with the
  // window unchanged.
  py::array_t<std::int32_t> AddMany(py::handle values) {
    EnsureIdle();
    // This local has to live until the loop ends: raw only points into its array.
    const MsValues read = MsArray(values, ValueUnit::kMilliseconds);
    const RawValues raw = RawValuesOf(read.ms);
    py::array_t<std::int32_t> results(static_cast<py::ssize_t>(raw.count));
    // The pointer is fetched while the GIL is held; the loop then writes through it without
    // touching the array object.
    std::int32_t* out = results.mutable_data();
    // Set before the GIL is released, so that no other thread can run in between and find the
    // monitor apparently idle.
    m_busy = true;
    {
      py::gil_scoped_release release;
      VisitValues(raw, [&](std::int64_t ms) { *out++ = AddOne(ms); });
    }
    // The block above has ended, so the GIL is held again and the flag can be cleared without a
    // race.
    m_busy = false;
    return results;
  }

  py::dict Current() {
    EnsureIdle();
    return FiguresDict(m_monitor.Current());
  }

  void Reset() {
    EnsureIdle();
    m_monitor.Reset();
  }

  [[nodiscard]] const monitor::Settings& Settings() const { return m_monitor.GetSettings(); }
  [[nodiscard]] std::uint64_t TimeMs() const { return m_monitor.TimeMs(); }

 private:
  // A value in whole ms takes its time; a negative one none.
  int AddOne(std::int64_t ms) {
    // The value and its time are passed separately: 800 goes on as (800, 800), -20 as (0, 0), and
    // 5000000000, too large for 32 bits, as (0, 5000000000), rejected but with its time counted.
    // Without the range test 4294968096 would wrap to 800 and be accepted.
    const bool fits = ms >= 0 && ms <= static_cast<std::int64_t>(UINT32_MAX);
    return m_monitor.Add(fits ? static_cast<std::uint32_t>(ms) : 0,
                         ms > 0 ? static_cast<std::uint64_t>(ms) : 0);
  }

  // Call with the GIL held, before touching m_monitor. pybind11 turns the exception into a
  // RuntimeError.
  void EnsureIdle() const {
    if (m_busy) {
      throw std::runtime_error(
          "this Monitor is in use by add_many on another thread; guard it with a lock");
    }
  }

  monitor::Monitor m_monitor;
  bool m_busy = false;
};

// `found`: a path found in a folder (analyze_many), read only if it is a regular file.
py::dict Sliding(py::handle source, py::handle window, py::handle age, py::handle db, bool spectrum,
                 py::handle every, const py::tuple& options, py::handle correct, bool found) {
  // The work has three stages: read the arguments and open the source, collect the rows into C++
  // vectors without the GIL, then build the dict. Bad settings therefore raise before the source
  // is opened.
  analysis::SlidingSettings settings;
  settings.monitor = SettingsOf(window, age, db, spectrum);
  settings.everyMs = every.is_none() ? 0 : DurationArgument(every, "every");
  settings.correct = CorrectOf(correct);
  ReadRequest request = RequestOf(options);
  // The options tuple does not carry this flag, so it is added to the request afterwards.
  request.regularFileOnly = found;
  // Declared outside the block that releases the GIL, so it is destroyed with the GIL held. That
  // matters because a recording made from values owns a NumPy array.
  const std::unique_ptr<analysis::Recording> recording = OpenSource(source, request);
  std::vector<std::uint8_t> kinds;  // with correction: the kind of each row's interval
  std::vector<std::string> readMs;  // with correction: the values read it came from
  std::vector<std::uint64_t> position;
  std::vector<double> timeS;
  std::vector<std::int64_t> valueMs;
  std::vector<std::uint8_t> accepted;
  // Both tables have a slot for each figure so that one index serves both; a given figure fills
  // its slot in only one of them.
  std::vector<std::vector<double>> figures(monitor::kFigureCount);
  std::vector<std::vector<std::int64_t>> wholes(monitor::kFigureCount);
  const double none = std::numeric_limits<double>::quiet_NaN();
  {
    // Nothing up to the end of this block may touch a Python object.
    py::gil_scoped_release release;
    // A source that fails is reported below (with correction, with no rows).
    (void)analysis::Slide(recording->Readings(), settings, [&](const analysis::SlidingRow& row) {
      if (row.correction != nullptr) {
        kinds.push_back(static_cast<std::uint8_t>(analysis::KindOf(*row.correction, row.number)));
        readMs.push_back(analysis::ReadValuesText(*row.correction, row.number));
      }
      const readers::Location& at = row.reading.at;
      const bool line = at.kind == readers::Location::Kind::kLine;
      // One column serves both kinds of position; its key, line or annotation, is chosen after the
      // loop.
      position.push_back(line ? at.line : at.annotation);
      // An annotation carries its own time, as in the trace.
      timeS.push_back(line ? static_cast<double>(row.figures.timeMs) / 1000.0
                           : static_cast<double>(at.timeMs) / 1000.0);
      valueMs.push_back(row.reading.Value().Clamped());
      accepted.push_back(row.accepted ? 1 : 0);
      const auto named = monitor::NamedFigures(row.figures);
      for (std::size_t i = 0; i < named.size(); ++i) {
        // Whether a figure is whole must not change from row to row, because the loop over names
        // below picks the table from default figures.
        if (named[i].whole) {
          wholes[i].push_back(static_cast<std::int64_t>(*named[i].whole));
        } else {
          // A missing figure still adds an entry, NaN, which keeps the columns the same length.
          figures[i].push_back(analysis::SlidingValue(named[i], row.figures).value_or(none));
        }
      }
    });
  }
  // Raises before the dict is built, so rows collected ahead of a failure are dropped.
  RaiseIfFailed(*recording);
  py::dict made;
  const bool annotations = recording->Positions() == readers::Location::Kind::kAnnotation;
  made[annotations ? "annotation" : "line"] = ToArray(std::move(position));
  made["time_s"] = ToArray(std::move(timeS));
  made["value_ms"] = ToArray(std::move(valueMs));
  made["status"] = StatusNames(accepted);
  // Only the names and the whole flags of these default figures are used, so the columns exist
  // even when there are no rows.
  const auto names = monitor::NamedFigures(monitor::Figures{});
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Counts as int64; the index stays a float, NaN without a score (a frame makes it a
    // nullable integer).
    const py::str column(analysis::WindowColumn(names[i].name));
    if (names[i].whole) {
      made[column] = ToArray(std::move(wholes[i]));
    } else {
      made[column] = ToArray(std::move(figures[i]));
    }
  }
  if (settings.correct) {
    made["artefact"] = KindNames(kinds);
    made["read_ms"] = TextArray(readMs);
  }
  // The shape tells InSchemaOrder which variant this is: with or without the correction columns,
  // and with annotation or line as the position.
  analysis::Shape shape;
  shape.corrected = settings.correct;
  shape.annotations = annotations;
  shape.python = true;
  return InSchemaOrder(made, analysis::SlidingFields(), shape);
}

// current()'s docstring, the figures named in their one order (monitor::NamedFigures).
const std::string& CurrentDoc() {
  // Built on the first call and kept, so the reference and the c_str() handed to the binding stay
  // valid. The names are joined as "a, b and c".
  static const std::string doc = [] {
    std::string names;
    const auto figures = monitor::NamedFigures(monitor::Figures{});
    for (std::size_t i = 0; i < figures.size(); ++i) {
      names += (i == 0                    ? ""
                : i + 1 == figures.size() ? " and "
                                          : ", ") +
               std::string(figures[i].name);
    }
    return "current() -> dict\n\nThe figures over the window after the last value, in this "
           "order: " +
           names +
           "; None where a figure does not exist (the spectral ones with the "
           "spectrum off); index -3 without a score, as the engine gives it. All are the "
           "window's: rmssd_ms is the window's RMSSD (kepstress.sliding names it "
           "window.rmssd_ms).";
  }();
  return doc;
}

}  // namespace

// The loop stores floats or None; the assignments after it store ints. Where a name is already in
// the dict, assigning replaces the value and keeps its place, so they have to come second.
py::dict FiguresDict(const monitor::Figures& figures) {
  py::dict out;
  for (const monitor::NamedFigure& figure : monitor::NamedFigures(figures)) {
    out[figure.name] = figure.value ? py::object(py::float_(*figure.value)) : py::none();
  }
  // Counts, times and the index as ints.
  out["time_ms"] = py::int_(figures.timeMs);
  out["count"] = py::int_(figures.count);
  out["covered_ms"] = py::int_(figures.coveredMs);
  out["index"] = py::int_(figures.index);
  return out;
}

// Pass the very object that served as the default of both arguments; an equal one would not be
// recognised.
monitor::Settings MonitorSettingsOf(py::handle window, py::handle windowMs, const py::object& unset,
                                    py::handle age, py::handle db, bool spectrum) {
  return SettingsOf(GivenWindow(window, windowMs, unset), age, db, spectrum);
}

// One sentinel serves as the default of both arguments and is captured by the constructor, which
// keeps the identity test in GivenWindow true.
void BindMonitor(py::module_& module) {
  // The default of window and window_ms: neither given, unlike None, which no window is.
  const py::object unset = py::module_::import("builtins").attr("object")();
  py::class_<PyMonitor>(module, "Monitor", R"doc(
Monitor(window: str | int = "5m", age: int = 35, db: int = 0, spectrum: bool = True, *,
        window_ms: int | None = None)

The live monitor: HRV measures, stress score and (with spectrum) the Lomb-Scargle spectral
measures and coherence over the last `window` of accepted intervals, updated with every value at
a cost that does not grow with the window.

window: 10 s to 24 h, as whole ms (an int, as the C API and Java take it: 300000) or a text
("30s", "5m", "1h"); window_ms, the same as an int, is what the repr writes (give one of the
two). A value is read as kepstress.analyze reads values (a float rounded to whole ms by the text
reader's rule) and accepted in 350..1550 ms; every value takes its time, rejected ones too (a
negative value none, nor one that would carry the time past 2**62 - 1 ms, such as any value
beyond 64 bits). After a value at time t the window holds the accepted intervals that ended in
(t - window, t]. The time-domain measures, score and index are bit for bit those of
kepstress.hrv and of a fresh Analyzer fed the window's intervals.

Use one Monitor from one thread at a time: add_many releases the GIL, and another call on the
same Monitor meanwhile raises RuntimeError. Distinct Monitors are independent.
)doc")
      .def(py::init([unset](py::handle window, py::handle age, py::handle db, bool spectrum,
                            py::handle windowMs) {
             // The keyword-only window_ms comes last in the lambda but second in
             // MonitorSettingsOf. The settings are made first, so a bad argument raises before a
             // monitor exists.
             return std::make_unique<PyMonitor>(
                 MonitorSettingsOf(window, windowMs, unset, age, db, spectrum));
           }),
           py::arg("window") = unset, py::arg("age") = 35, py::arg("db") = 0,
           py::arg("spectrum") = true, py::kw_only(), py::arg("window_ms") = unset)
      .def("add", &PyMonitor::Add, py::arg("value"), R"doc(
add(value: int | float) -> int

Adds one value in ms. Returns the covered time of the window in ms after it, or -1 if the value
was rejected. A value beyond the signed 64-bit range of whole ms is rejected and takes no time;
NaN and infinities raise ValueError, a value that is no number TypeError.
)doc")
      .def("add_many", &PyMonitor::AddMany, py::arg("values"), R"doc(
add_many(values: ArrayLike) -> numpy.ndarray

Adds every value of a one-dimensional sequence or array in order, as add would, and returns
add's results as an int32 array; the GIL is released meanwhile. The values are read as a list
first, as kepstress.analyze reads them: one that fits no rule (NaN, an infinity, beyond the signed
64-bit range of whole ms) raises ValueError naming it before any value is added.
)doc")
      .def("current", &PyMonitor::Current, CurrentDoc().c_str())
      .def("reset", &PyMonitor::Reset, "reset() -> None\n\nEmpties the window; time starts at 0.")
      .def_property_readonly(
          "window_ms", [](const PyMonitor& self) { return self.Settings().windowMs; },
          "The window in ms.")
      .def_property_readonly(
          "spectrum", [](const PyMonitor& self) { return self.Settings().spectrum; },
          "Whether the spectral measures and the coherence are formed.")
      .def_property_readonly("time_ms", &PyMonitor::TimeMs, "The time of every value so far, ms.")
      .def("__repr__", [](const PyMonitor& self) {
        // With the defaults this gives Monitor(window_ms=300000, age=35, db=0, spectrum=True),
        // which Python can evaluate back.
        return "Monitor(window_ms=" + std::to_string(self.Settings().windowMs) +
               ", age=" + std::to_string(self.Settings().age) +
               ", db=" + std::to_string(self.Settings().dbSelector) +
               ", spectrum=" + (self.Settings().spectrum ? "True" : "False") + ")";
      });
  // Bound without argument names, so callers must pass all nine arguments by position, in the
  // order of the docstring.
  module.def("sliding", &Sliding,
             "sliding(source, window, age, db, spectrum, every, options, correct, found) -> "
             "dict\n\n"
             "See kepstress.sliding.");
}

}  // namespace kep::python
