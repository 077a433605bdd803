/*
 * Wraps the engine's analyzer for Python, one engine object to each Analyzer. Every method first
 * calls EnsureIdle, because AddRRIs works with the GIL released and another thread could otherwise
 * reach the engine half way through a change. Methods that add intervals also reserve room
 * beforehand, so that running out of memory becomes a Python exception. BindAnalyzer publishes the
 * class with its documentation and two engine constants.
 */
#include "python/src/analyzer.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/front_end.h"
#include "engine/stress_index.h"
#include "python/src/arguments.h"
#include "python/src/intervals.h"

namespace kep::python {

Analyzer::Analyzer(int windowMs) : m_engine(windowMs) {}

// The flag is set, cleared and tested with the GIL held, so a thread that gets here sees whether
// AddRRIs is still at work. It refuses rather than waits.
void Analyzer::EnsureIdle() const {
  if (m_busy) {
    throw std::runtime_error(
        "this Analyzer is in use by add_rris on another thread; guard it with a lock");
  }
}

// The engine ends the process when the series cannot grow. Growing it here first turns that
// into MemoryError.
void Analyzer::ReserveFor(std::size_t more) {
  // Has to run before intervals go to the engine, with at least as many as may be added. pybind11
  // translates std::bad_alloc into MemoryError.
  if (!kep::engine::ReserveFor(m_engine, more)) {
    throw std::bad_alloc();
  }
}

void Analyzer::Initialize(int windowMs) {
  EnsureIdle();
  m_engine.Initialize(windowMs);
}

int Analyzer::AddRRI(py::handle rri) {
  EnsureIdle();
  const std::optional<std::uint32_t> interval = IntervalOf(rri);
  // An interval that cannot be held as an unsigned 32-bit number is rejected here and never
  // reaches the engine; the engine applies its own range to the rest.
  if (!interval) {
    return CKEPStressAnalyzer::kRejected;
  }
  ReserveFor(1);
  return m_engine.AddRRI(*interval);
}

py::array_t<std::int32_t> Analyzer::AddRRIs(py::handle rris) {
  EnsureIdle();
  // Conversion and type checks cover the whole input before the first interval is added, so a
  // TypeError leaves the series as it was. `values` stays in scope to hold the array that `raw`
  // describes.
  const py::array values = IntervalArray(rris);
  const RawValues raw = RawValuesOf(values);
  py::array_t<std::int32_t> results(static_cast<py::ssize_t>(raw.count));
  // Fetched while the GIL is held; the loop then writes through the plain pointer without touching
  // the Python object.
  std::int32_t* out = results.mutable_data();
  // Room for all values is reserved at once, rejected ones included. It comes before m_busy is
  // set, so a failure here leaves the Analyzer idle.
  ReserveFor(raw.count);
  // Set before the GIL is released: from that moment another thread can call a method on this
  // object.
  m_busy = true;
  {
    py::gil_scoped_release release;
    // Writes one result per interval, rejected ones too, so result i belongs to input i and `out`
    // ends exactly at the end of the array.
    VisitIntervals(raw, [&](std::optional<std::uint32_t> interval) {
      *out++ = interval ? m_engine.AddRRI(*interval) : CKEPStressAnalyzer::kRejected;
    });
  }
  // Cleared only after the block has taken the GIL back, when the engine is at rest again.
  m_busy = false;
  return results;
}

int Analyzer::AddDemoData(int set) {
  EnsureIdle();
  // Reserves for the full set whatever the number, although a number other than 0 adds nothing.
  ReserveFor(kep::engine::kDemonstrationSet.size());
  return m_engine.AddDummyData(set);
}

double Analyzer::RMSSD() {
  EnsureIdle();
  return m_engine.CalcRMSSD();
}

double Analyzer::Score(int age, int db) {
  // Calls must keep their order: the engine remembers this score, and Index gives the band of the
  // last one.
  EnsureIdle();
  return m_engine.CalcStressScore(age, db);
}

int Analyzer::Index() {
  EnsureIdle();
  return m_engine.GetStressIndex();
}

py::array_t<std::uint32_t> Analyzer::Series() {
  EnsureIdle();
  const std::vector<unsigned>& series = m_engine.m_rris;
  // A copy, because later additions may move the vector's memory and Initialize empties it, while
  // the caller's array must stay valid.
  py::array_t<std::uint32_t> copy(static_cast<py::ssize_t>(series.size()));
  std::copy(series.begin(), series.end(), copy.mutable_data());
  return copy;
}

std::size_t Analyzer::Count() {
  EnsureIdle();
  return m_engine.m_rris.size();
}

std::uint64_t Analyzer::TotalMs() {
  EnsureIdle();
  // Summed as 64 bits, unlike the result of add_rri, which stops at 2147483647.
  return kep::engine::StoredTotalMs(m_engine);
}

int Analyzer::WindowMs() {
  EnsureIdle();
  return m_engine.m_windowMs;
}

void BindAnalyzer(py::module_& module) {
  // Taken from the engine, so Python code can use the same limits without numbers of its own.
  const auto& edges = kep::engine::kIndexBandEdges;
  py::tuple edgeTuple(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    edgeTuple[i] = edges[i];
  }
  module.attr("INDEX_BAND_EDGES") = edgeTuple;
  module.attr("ACCEPTED_RANGE_MS") =
      py::make_tuple(CKEPStressAnalyzer::kMinRRI, CKEPStressAnalyzer::kMaxRRI);
  py::class_<Analyzer>(module, "Analyzer", R"doc(
Analyzer(window_ms: int = 30000)

One stress measurement: the engine's analyzer, with results bit for bit those of the C++ class.

RR intervals (ms between heart beats) enter with add_rri or add_rris. Values outside 350..1550 ms
are rejected (-1). Once the total of the stored intervals reaches window_ms, every accepted
interval is followed by one pass that removes intervals more than three standard deviations from
the mean. The window is a threshold, not a sliding window: the series grows until initialize().

An interval is any int or float (or NumPy number). A negative value, one beyond 32 bits, NaN, an
infinity or a non-integer is rejected as the Java bridge would reject it, never wrapped into
range; a value that is not a number (None, str, bool) raises TypeError. window_ms, age, db and
set must be ints within the 32-bit range (TypeError, OverflowError otherwise).

Use one Analyzer from one thread at a time, or guard it with a lock of your own: add_rris
releases the GIL, and another call on the same Analyzer meanwhile raises RuntimeError. Distinct
Analyzers are independent.
)doc")
      .def(py::init([](py::handle windowMs) {
             // The argument arrives as a plain handle so that Int32Argument does the checking and
             // can name it in the error, in place of pybind11's own conversion.
             return std::make_unique<Analyzer>(Int32Argument(windowMs, "window_ms"));
           }),
           py::arg("window_ms") = CKEPStressAnalyzer::kDefaultWindowMs)
      .def(
          "initialize",
          [](Analyzer& self, py::handle windowMs) {
            self.Initialize(Int32Argument(windowMs, "window_ms"));
          },
          py::arg("window_ms"), R"doc(
initialize(window_ms: int) -> None

Starts a new measurement: empties the series, sets the window (ms; 0 or below filters after
every interval) and forgets the statistics and the score.
)doc")
      .def("add_rri", &Analyzer::AddRRI, py::arg("rri"), R"doc(
add_rri(rri: int | float) -> int

Adds one RR interval in ms. Returns -1 if it was rejected, otherwise the total of the stored
intervals in ms after any outlier pass (saturated at 2147483647, as the engine reports it).
)doc")
      .def("add_rris", &Analyzer::AddRRIs, py::arg("rris"), R"doc(
add_rris(rris: ArrayLike) -> numpy.ndarray

Adds every interval of a one-dimensional sequence or array in order, as add_rri would, and
returns add_rri's results as an int32 array. Integer and float arrays are read without copying;
the GIL is released while the engine works. A value that is not a number raises TypeError before
any interval is added.
)doc")
      .def(
          "add_demo_data",
          [](Analyzer& self, py::handle set) {
            return self.AddDemoData(Int32Argument(set, "set"));
          },
          py::arg("set") = 0, R"doc(
add_demo_data(set: int = 0) -> int

Adds the engine's demonstration set 0 (35 intervals) without resetting; another set number adds
nothing. Returns 0.
)doc")
      .def("rmssd", &Analyzer::RMSSD, R"doc(
rmssd() -> float

Root mean square of the successive differences of the stored series in ms, or -1.0 with fewer
than three intervals.
)doc")
      .def(
          "score",
          [](Analyzer& self, py::handle age, py::handle db) {
            return self.Score(Int32Argument(age, "age"), Int32Argument(db, "db"));
          },
          py::arg("age"), py::arg("db") = 0, R"doc(
score(age: int, db: int = 0) -> float

Stress score of the stored series for the age (years), clamped to [-3, 3], against the norms of
db (1: HeartMath, any other value: KEP); 9999.0 with fewer than three intervals.
)doc")
      .def("index", &Analyzer::Index, R"doc(
index() -> int

Band of the last score: 1 (relaxed) to 5 (stressed); -3 without a valid score (none computed,
fewer than three intervals, or an interval accepted since).
)doc")
      .def_property_readonly("series", &Analyzer::Series,
                             "The stored intervals in ms, in arrival order (a uint32 copy).")
      .def_property_readonly("count", &Analyzer::Count, "Number of stored intervals.")
      .def_property_readonly("total_ms", &Analyzer::TotalMs,
                             "Exact total of the stored intervals in ms (not saturated).")
      .def_property_readonly("window_ms", &Analyzer::WindowMs, "The window in ms.")
      .def("__repr__", [](Analyzer& self) {
        // Goes through the checked methods, so even printing an Analyzer raises RuntimeError while
        // add_rris runs on another thread.
        return "Analyzer(window_ms=" + std::to_string(self.WindowMs()) +
               ", count=" + std::to_string(self.Count()) +
               ", total_ms=" + std::to_string(self.TotalMs()) + ")";
      });
}

}  // namespace kep::python
