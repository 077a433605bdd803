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

// The window as a duration ("5m", "30s", "24h", whole seconds), within the monitor's range.
std::int64_t WindowMsOf(py::handle window) {
  const std::uint64_t ms = DurationArgument(window, "window");
  if (ms < static_cast<std::uint64_t>(monitor::kMinWindowMs) ||
      ms > static_cast<std::uint64_t>(monitor::kMaxWindowMs)) {
    throw py::value_error("window: from 10 s to 24 h, not " + std::to_string(ms) + " ms");
  }
  return static_cast<std::int64_t>(ms);
}

monitor::Settings SettingsOf(py::handle window, py::handle age, py::handle db, bool spectrum) {
  return {WindowMsOf(window), Int32Argument(age, "age"), Int32Argument(db, "db"), spectrum};
}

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

class PyMonitor {
 public:
  explicit PyMonitor(const monitor::Settings& settings) : m_monitor(settings) {}

  int Add(py::handle value) {
    EnsureIdle();
    int result = monitor::kRejected;
    VisitValues(RawValuesOf(Values(py::make_tuple(value))), [&](auto v) { result = AddOne(v); });
    return result;
  }

  py::array_t<std::int32_t> AddMany(py::handle values) {
    EnsureIdle();
    const py::array array = Values(values);
    const RawValues raw = RawValuesOf(array);
    py::array_t<std::int32_t> results(static_cast<py::ssize_t>(raw.count));
    std::int32_t* out = results.mutable_data();
    m_busy = true;
    {
      py::gil_scoped_release release;
      VisitValues(raw, [&](auto v) { *out++ = AddOne(v); });
    }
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
  static py::array Values(py::handle values) { return IntervalArray(values); }

  template <typename T>
  int AddOne(T value) {
    return m_monitor.Add(IntervalFrom(value).value_or(0), TookMsFrom(value));
  }

  void EnsureIdle() const {
    if (m_busy) {
      throw std::runtime_error(
          "this Monitor is in use by add_many on another thread; guard it with a lock");
    }
  }

  monitor::Monitor m_monitor;
  bool m_busy = false;
};

py::dict Sliding(py::handle source, py::handle window, py::handle age, py::handle db, bool spectrum,
                 py::handle every, const py::tuple& options, py::handle correct) {
  analysis::SlidingSettings settings;
  settings.monitor = SettingsOf(window, age, db, spectrum);
  settings.everyMs = every.is_none() ? 0 : DurationArgument(every, "every");
  settings.correct = CorrectOf(correct);
  const std::unique_ptr<analysis::Recording> recording = OpenSource(source, RequestOf(options));
  std::vector<std::uint8_t> kinds;  // with correction: the kind of each row's interval
  std::vector<std::string> readMs;  // with correction: the values read it came from
  std::vector<std::uint64_t> position;
  std::vector<double> timeS;
  std::vector<std::int64_t> valueMs;
  std::vector<std::uint8_t> accepted;
  std::vector<std::vector<double>> figures(monitor::kFigureCount);
  std::vector<std::vector<std::int64_t>> wholes(monitor::kFigureCount);
  const double none = std::numeric_limits<double>::quiet_NaN();
  {
    py::gil_scoped_release release;
    // A source that fails is reported below (with correction, with no rows).
    (void)analysis::Slide(recording->Readings(), settings, [&](const analysis::SlidingRow& row) {
      if (row.correction != nullptr) {
        kinds.push_back(static_cast<std::uint8_t>(analysis::KindOf(*row.correction, row.number)));
        readMs.push_back(analysis::ReadValuesText(*row.correction, row.number));
      }
      const readers::Location& at = row.reading.at;
      const bool line = at.kind == readers::Location::Kind::kLine;
      position.push_back(line ? at.line : at.annotation);
      // An annotation carries its own time, as in the trace.
      timeS.push_back(line ? static_cast<double>(row.figures.timeMs) / 1000.0
                           : static_cast<double>(at.timeMs) / 1000.0);
      valueMs.push_back(std::strtoll(row.reading.ms.c_str(), nullptr, 10));
      accepted.push_back(row.accepted ? 1 : 0);
      const auto named = monitor::NamedFigures(row.figures);
      for (std::size_t i = 0; i < named.size(); ++i) {
        if (named[i].whole) {
          wholes[i].push_back(static_cast<std::int64_t>(*named[i].whole));
        } else {
          figures[i].push_back(analysis::SlidingValue(named[i], row.figures).value_or(none));
        }
      }
    });
  }
  RaiseIfFailed(*recording);
  py::dict made;
  const bool annotations = recording->Positions() == readers::Location::Kind::kAnnotation;
  made[annotations ? "annotation" : "line"] = ToArray(std::move(position));
  made["time_s"] = ToArray(std::move(timeS));
  made["value_ms"] = ToArray(std::move(valueMs));
  made["status"] = StatusNames(accepted);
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
  analysis::Shape shape;
  shape.corrected = settings.correct;
  shape.annotations = annotations;
  shape.python = true;
  return InSchemaOrder(made, analysis::SlidingFields(), shape);
}

}  // namespace

void BindMonitor(py::module_& module) {
  py::class_<PyMonitor>(module, "Monitor", R"doc(
Monitor(window: str | int = "5m", age: int = 35, db: int = 0, spectrum: bool = True)

The live monitor: HRV measures, stress score and (with spectrum) the Lomb-Scargle spectral
measures and coherence over the last `window` of accepted intervals, updated with every value at
a cost that does not grow with the window.

window: 10 s to 24 h, as "30s", "5m", "1h" or whole seconds. A value is accepted in 350..1550 ms
and judged as Analyzer.add_rri judges it; every value takes its time, rejected ones too (a
negative value, NaN and infinities none, nor one that would carry the time past 2**62 - 1 ms,
such as any value beyond 64 bits). After a value at time t the window holds the accepted
intervals that ended in (t - window, t]. The time-domain measures, score and index are bit for
bit those of kepstress.hrv and of a fresh Analyzer fed the window's intervals.

Use one Monitor from one thread at a time: add_many releases the GIL, and another call on the
same Monitor meanwhile raises RuntimeError. Distinct Monitors are independent.
)doc")
      .def(py::init([](py::handle window, py::handle age, py::handle db, bool spectrum) {
             return std::make_unique<PyMonitor>(SettingsOf(window, age, db, spectrum));
           }),
           py::arg("window") = "5m", py::arg("age") = 35, py::arg("db") = 0,
           py::arg("spectrum") = true)
      .def("add", &PyMonitor::Add, py::arg("value"), R"doc(
add(value: int | float) -> int

Adds one value in ms. Returns the covered time of the window in ms after it, or -1 if the value
was rejected.
)doc")
      .def("add_many", &PyMonitor::AddMany, py::arg("values"), R"doc(
add_many(values: ArrayLike) -> numpy.ndarray

Adds every value of a one-dimensional sequence or array in order, as add would, and returns
add's results as an int32 array; the GIL is released meanwhile.
)doc")
      .def("current", &PyMonitor::Current, R"doc(
current() -> dict

The figures over the window after the last value: time_ms, count, covered_ms, coverage,
mean_rr_ms, sdnn_ms, rmssd_ms, sdsd_ms, pnn50_pct, pnn20_pct, mean_hr_bpm, sd1_ms, sd2_ms, score,
raw_score, index, vlf_ms2, lf_ms2, hf_ms2, lf_nu, hf_nu, lf_hf, lf_peak_hz, hf_peak_hz and
coherence; None where a figure does not exist (the spectral ones with the spectrum off).
)doc")
      .def("reset", &PyMonitor::Reset, "reset() -> None\n\nEmpties the window; time starts at 0.")
      .def_property_readonly(
          "window_ms", [](const PyMonitor& self) { return self.Settings().windowMs; },
          "The window in ms.")
      .def_property_readonly(
          "spectrum", [](const PyMonitor& self) { return self.Settings().spectrum; },
          "Whether the spectral measures and the coherence are formed.")
      .def_property_readonly("time_ms", &PyMonitor::TimeMs, "The time of every value so far, ms.")
      .def("__repr__", [](const PyMonitor& self) {
        return "Monitor(window_ms=" + std::to_string(self.Settings().windowMs) +
               ", age=" + std::to_string(self.Settings().age) +
               ", db=" + std::to_string(self.Settings().dbSelector) +
               ", spectrum=" + (self.Settings().spectrum ? "True" : "False") + ")";
      });
  module.def("sliding", &Sliding,
             "sliding(source, window, age, db, spectrum, every, options, correct) -> dict\n\n"
             "See kepstress.sliding.");
}

}  // namespace kep::python
