/*
 * Exposes R-peak detection to Python in two forms, a single call over a whole signal and a class
 * fed chunk by chunk. The single call treats its source as a record if it looks like a path and as
 * samples otherwise; both routes validate the rate, run the detector with the GIL released and
 * turn its beats into NumPy arrays. The class keeps one detector across calls and gathers the
 * unusable stretches, with a busy flag that turns away overlapping calls. Python objects are
 * touched only while the GIL is held, so arguments are converted before it is released and results
 * built after it is retaken.
 */
#include "python/src/beats_bindings.h"

#include <pybind11/numpy.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "beats/detector.h"
#include "python/src/recording.h"
#include "readers/signal.h"
#include "readers/wfdb_signal.h"

namespace kep::python {
namespace {

namespace py = pybind11;

using Samples = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Gives one contiguous run of doubles, so that callers can pass data() and size() straight to the
// detector. Integers, lists and strided views such as x[::2] are converted into a new array; a
// contiguous float64 array is used in place. ensure clears the Python error when it fails, hence
// the TypeError raised here.
Samples SamplesOf(py::handle samples) {
  Samples array = Samples::ensure(samples);
  if (!array) {
    throw py::type_error("samples must be a sequence or array of numbers");
  }
  // A bare number becomes an array of 0 dimensions and is refused here as well.
  if (array.ndim() != 1) {
    throw py::value_error("samples must be one-dimensional: one lead");
  }
  return array;
}

// Shared by detect_beats and the BeatDetector constructor, so both accept the same rates. None is
// tested first to say that fs is needed, not that it has the wrong type.
beats::DetectorOptions OptionsAt(py::handle fs) {
  if (fs.is_none()) {
    throw py::type_error("fs (samples a second) is needed for an array of samples");
  }
  if (PyBool_Check(fs.ptr()) || PyNumber_Check(fs.ptr()) == 0) {
    throw py::type_error("fs must be a number of samples a second");
  }
  beats::DetectorOptions options;
  options.rateHz = fs.cast<double>();
  if (beats::CheckOptions(options) != beats::OptionsError::kNone) {
    // The limits are cast to int because std::to_string writes a double with six decimals,
    // 50.000000 for 50.
    throw py::value_error("fs of " + py::str(fs).cast<std::string>() + " Hz: from " +
                          std::to_string(static_cast<int>(beats::kMinRateHz)) + " to " +
                          std::to_string(static_cast<int>(beats::kMaxRateHz)));
  }
  return options;
}

// The beats' sample indices, and with `offsets` also their offsets from them in samples.
py::object Result(const std::vector<beats::Beat>& found, bool offsets) {
  // Both arrays have exactly found.size() elements, which the unchecked writes below rely on.
  py::array_t<std::int64_t> samples(static_cast<py::ssize_t>(found.size()));
  py::array_t<double> fractions(static_cast<py::ssize_t>(found.size()));
  auto sample = samples.mutable_unchecked<1>();
  auto fraction = fractions.mutable_unchecked<1>();
  for (std::size_t i = 0; i < found.size(); ++i) {
    sample(static_cast<py::ssize_t>(i)) = found[i].sample;
    fraction(static_cast<py::ssize_t>(i)) = found[i].offset;
  }
  if (offsets) {
    return py::make_tuple(samples, fractions);
  }
  return std::move(samples);
}

py::list Stretches(const std::vector<beats::Stretch>& stretches) {
  py::list out;
  for (const beats::Stretch& s : stretches) {
    out.append(py::make_tuple(s.begin, s.end, beats::StretchName(s.kind)));
  }
  return out;
}

// The path's bytes as the file system takes them.
std::optional<std::string> PathOf(py::handle source) {
  // An empty result means that the source is to be read as samples. A str or bytes is itself a
  // sequence, so this test has to come before any conversion to an array.
  const py::module_ os = py::module_::import("os");
  if (!py::isinstance<py::str>(source) && !py::isinstance<py::bytes>(source) &&
      !py::hasattr(source, "__fspath__")) {
    return std::nullopt;
  }
  return os.attr("fsencode")(source).cast<std::string>();
}

// A WFDB signal record's chosen lead through the detector; the record's rate.
beats::Decided DetectRecord(const std::string& path, py::handle lead, double& rateHz) {
  std::unique_ptr<readers::WfdbSignalReader> reader = readers::WfdbSignalReader::Open(path);
  if (!reader || reader->Stopped()) {
    const std::string message =
        reader && !reader->Problems().empty() ? reader->Problems().back().message : "cannot open";
    RaiseReadError(path, reader && !reader->Problems().empty() ? reader->Problems().back().line : 0,
                   message);
  }
  const auto& signals = reader->Record().signals;
  std::optional<std::size_t> chosen;
  if (lead.is_none()) {
    chosen = readers::DefaultLead(signals);
  } else if (PyIndex_Check(lead.ptr()) != 0 && !PyBool_Check(lead.ptr())) {
    const auto index = lead.cast<long long>();
    // An index does not count from the end as in Python: -1 leaves chosen empty and ends in the
    // ValueError below. A str of digits such as "0" is looked up as a label, not as an index.
    if (index >= 0 && static_cast<std::size_t>(index) < signals.size()) {
      chosen = static_cast<std::size_t>(index);
    }
  } else if (py::isinstance<py::str>(lead)) {
    chosen = readers::FindLead(signals, lead.cast<std::string>());
  } else {
    throw py::type_error("lead must be a label (str) or an index from 0 (int)");
  }
  if (!chosen) {
    std::string labels;
    for (const readers::SignalInfo& signal : signals) {
      labels += (labels.empty() ? "" : ", ") + signal.label;
    }
    throw py::value_error(
        lead.is_none()
            ? "no ECG lead among the record's signals (" + labels + "): choose one with lead="
            : "no lead " + py::str(lead).cast<std::string>() + " among " + labels);
  }
  // The rate is taken from the chosen signal itself and checked while the GIL is still held.
  beats::DetectorOptions options;
  options.rateHz = signals[*chosen].rateHz;
  if (beats::CheckOptions(options) != beats::OptionsError::kNone) {
    throw py::value_error("the lead's rate of " + std::to_string(options.rateHz) +
                          " Hz is outside what the detector takes");
  }
  rateHz = options.rateHz;
  beats::Decided decided;
  {
    // The loop uses C++ objects only. The scope ends before the problems are examined, so the GIL
    // is held again when an error is raised.
    py::gil_scoped_release release;
    beats::Detector detector(options);
    readers::SignalChunk chunk;
    while (reader->Next(chunk)) {
      // The reader hands out chunks of the record's other signals too; they are skipped. The same
      // decided goes to each Add and to Finish, and so gathers the beats of the whole lead.
      if (chunk.signal == *chosen) {
        detector.Add(chunk.values, chunk.count, decided);
      }
    }
    detector.Finish(decided);
  }
  // Reading can also end early because of a fatal problem. The beats found up to then are dropped
  // and the first such problem is raised; others do not stop the result.
  for (const readers::SignalProblem& problem : reader->Problems()) {
    if (problem.fatal) {
      RaiseReadError(path, problem.line, problem.message);
    }
  }
  return decided;
}

// fs and lead each belong to one kind of source, so giving the wrong one raises TypeError instead
// of being ignored. Only the beats are returned; the unusable stretches are left out.
py::object DetectBeats(py::handle source, py::handle fs, py::handle lead, bool offsets) {
  if (const std::optional<std::string> path = PathOf(source)) {
    if (!fs.is_none()) {
      throw py::type_error("fs is the record's own: give it only with an array of samples");
    }
    double rateHz = 0;
    return Result(DetectRecord(*path, lead, rateHz).beats, offsets);
  }
  if (!lead.is_none()) {
    throw py::type_error("lead chooses among a record's signals: an array is one lead");
  }
  const beats::DetectorOptions options = OptionsAt(fs);
  // This local holds the reference that keeps the buffer alive while the detector reads it without
  // the GIL.
  const Samples samples = SamplesOf(source);
  beats::Decided decided;
  {
    py::gil_scoped_release release;
    decided = beats::Detect(samples.data(), static_cast<std::size_t>(samples.size()), options);
  }
  return Result(decided.beats, offsets);
}

// One stream; a call while another on the same detector runs (with the GIL released) raises.
class PyBeatDetector {
 public:
  PyBeatDetector(const beats::DetectorOptions& options, bool offsets)
      : m_detector(options), m_offsets(offsets) {}

  // Samples are converted before the flag is taken, so bad input raises with the stream unchanged.
  py::object Add(py::handle samples) {
    const Samples array = SamplesOf(samples);
    beats::Decided decided;
    {
      const Busy busy(m_busy);
      if (m_finished) {
        throw std::runtime_error("the BeatDetector is finished: reset() starts a new stream");
      }
      // Declared after busy and thus destroyed first: the GIL is retaken before the flag clears,
      // and Keep then runs with it held.
      py::gil_scoped_release release;
      m_detector.Add(array.data(), static_cast<std::size_t>(array.size()), decided);
    }
    Keep(decided);
    return Result(decided.beats, m_offsets);
  }

  // A second call finds m_finished set and returns empty arrays. The flag is needed here too, as
  // an Add on another thread may be running without the GIL.
  py::object Finish() {
    beats::Decided decided;
    {
      const Busy busy(m_busy);
      if (!m_finished) {
        m_detector.Finish(decided);
        m_finished = true;
      }
    }
    Keep(decided);
    return Result(decided.beats, m_offsets);
  }

  // Works in mid-stream as well as after Finish; the rate and the offsets choice stay.
  void Reset() {
    const Busy busy(m_busy);
    m_detector.Reset();
    m_unusable.clear();
    m_finished = false;
  }

  // Builds a new list at each access, so changing it in Python does not alter m_unusable.
  py::list Unusable() const { return Stretches(m_unusable); }
  const beats::Detector& Detector() const { return m_detector; }

 private:
  // Marks the detector as in use for one scope and raises instead of waiting. exchange tests and
  // sets in one step. When the constructor throws, the destructor does not run, so the flag of the
  // call already running stays set.
  struct Busy {
    explicit Busy(std::atomic<bool>& flag) : m_flag(flag) {
      if (m_flag.exchange(true)) {
        throw std::runtime_error("another call on this BeatDetector is running");
      }
    }
    ~Busy() { m_flag = false; }
    std::atomic<bool>& m_flag;
  };

  // Add and Finish report just the stretches newly ended, so they are appended here and cover the
  // whole stream until Reset.
  void Keep(const beats::Decided& decided) {
    m_unusable.insert(m_unusable.end(), decided.unusable.begin(), decided.unusable.end());
  }

  beats::Detector m_detector;
  bool m_offsets;
  bool m_finished = false;
  std::vector<beats::Stretch> m_unusable;
  std::atomic<bool> m_busy{false};
};

}  // namespace

void BindBeats(py::module_& module) {
  module.def("detect_beats", &DetectBeats, py::arg("signal_or_path"), py::arg("fs") = py::none(),
             py::arg("lead") = py::none(), py::kw_only(), py::arg("offsets") = false, R"doc(
detect_beats(signal_or_path, fs=None, lead=None, *, offsets=False) -> numpy.ndarray

The R peaks of one ECG lead as sample indices (int64, from 0). signal_or_path: a one-dimensional
array or sequence of samples in physical units (any unit; NaN marks a missing sample) with fs,
their rate in Hz; or the path of a WFDB signal record's header (NAME.hea, the signal files beside
it), whose rate is its own, read lead by lead: lead= chooses one by label ("MLII") or index from 0,
by default MLII or the first ECG-labelled signal. With offsets=True, a pair: the indices and each
peak's offset from its sample in samples (float64, within [-0.5, 0.5]), so that a peak's time is
(index + offset) / fs. Stretches without usable signal (a flat line, saturation, missing samples)
hold no beats; BeatDetector reports them. Raises kepstress.ReadError for a record that cannot be
read, ValueError for a rate outside 50..5000 Hz or an unknown lead.
)doc");
  py::class_<PyBeatDetector>(module, "BeatDetector", R"doc(
BeatDetector(fs: float, *, offsets: bool = False)

The streaming form of detect_beats: add(samples) takes the next samples (any number) and returns
the beats decided by them, each once, at most max_delay_samples after its sample (about 2.6 s;
most within 0.4 s); finish() ends the stream and returns the rest. The beats of a stream are
exactly those of detect_beats on all its samples, whatever the chunks. unusable lists the
stretches without usable signal that have ended, as (begin, end, kind) with samples [begin, end)
and kind "missing", "flat" or "saturated".

Use one BeatDetector from one thread at a time: add releases the GIL, and another call on the
same detector meanwhile raises RuntimeError.
)doc")
      .def(py::init([](py::handle fs, bool offsets) {
             // A factory is used so that fs passes through OptionsAt first. It returns a pointer
             // because the atomic member makes the class neither copyable nor movable.
             return std::make_unique<PyBeatDetector>(OptionsAt(fs), offsets);
           }),
           py::arg("fs"), py::kw_only(), py::arg("offsets") = false)
      .def("add", &PyBeatDetector::Add, py::arg("samples"),
           "add(samples: ArrayLike) -> numpy.ndarray\n\nTakes the next samples; returns the beats "
           "they decided (int64 indices, or with offsets=True a pair of arrays).")
      .def("finish", &PyBeatDetector::Finish,
           "finish() -> numpy.ndarray\n\nEnds the stream; returns the beats still pending. "
           "add then raises RuntimeError until reset().")
      .def("reset", &PyBeatDetector::Reset, "reset() -> None\n\nStarts an empty stream.")
      .def_property_readonly("unusable", &PyBeatDetector::Unusable,
                             "The stretches without usable signal so far: (begin, end, kind).")
      .def_property_readonly(
          "fs", [](const PyBeatDetector& self) { return self.Detector().Options().rateHz; },
          "The rate in Hz.")
      .def_property_readonly(
          "max_delay_samples",
          [](const PyBeatDetector& self) { return self.Detector().MaxDelaySamples(); },
          "The most samples after its own that a beat is decided.")
      .def_property_readonly(
          "sample_count", [](const PyBeatDetector& self) { return self.Detector().SampleCount(); },
          "Samples taken so far.")
      .def("__repr__", [](const PyBeatDetector& self) {
        // Formatted by Python's own float repr, so a rate of 360 shows as BeatDetector(fs=360.0).
        return "BeatDetector(fs=" +
               py::repr(py::float_(self.Detector().Options().rateHz)).cast<std::string>() + ")";
      });
}

}  // namespace kep::python
