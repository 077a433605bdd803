/*
 * Gives Python the decoding of single ECG frames and a stateful stream that turns frames into
 * beats, intervals and figures. DecodePmdEcg stands alone and keeps nothing between calls.
 * PyEcgStream feeds each frame to its stream::EcgStream, which writes what became final into
 * m_update, and UpdateDict then copies that into a new dict. Both ways in take their bytes through
 * BytesOf, and BindStream registers them with the service's constants.
 */
#include "python/src/stream_bindings.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "python/src/monitor_bindings.h"
#include "readers/pmd_ecg.h"
#include "stream/ecg_stream.h"
#include "stream/saved_stream.h"

namespace kep::python {
namespace {

namespace py = pybind11;

// The bytes of any object with the buffer protocol (bytes, bytearray, memoryview, a NumPy uint8
// array), without a copy.
py::buffer_info BytesOf(const py::buffer& frame) {
  // The buffer_info holds the exporter's buffer until it is destroyed, so callers keep it in a
  // local variable for as long as they use its ptr.
  py::buffer_info info = frame.request();
  // A stride other than 1 means the bytes do not lie one after another, as in a NumPy slice a[::2]
  // or a[::-1]; reading size bytes from ptr would then take the wrong ones or leave the array.
  if (info.ndim != 1 || info.itemsize != 1 || info.strides[0] != 1) {
    throw py::type_error("frame_bytes must be bytes, bytearray or a contiguous array of bytes");
  }
  return info;
}

py::tuple DecodePmdEcg(const py::buffer& frame) {
  const py::buffer_info info = BytesOf(frame);
  const readers::DecodedPmdFrame decoded = readers::DecodePmdEcgFrame(
      static_cast<const std::uint8_t*>(info.ptr), static_cast<std::size_t>(info.size));
  // The problem is read only when there is no frame. It becomes a ValueError here, whereas
  // EcgStream reports a refused frame under "skipped" and goes on.
  if (!decoded.frame) {
    throw py::value_error(readers::DescribePmdFrameProblem(*decoded.problem));
  }
  const auto& samples = decoded.frame->samplesUv;
  // Made without a base object, the array copies the samples; it has to, as decoded is gone when
  // the function returns.
  py::array_t<std::int32_t> microvolts(static_cast<py::ssize_t>(samples.size()), samples.data());
  // The time stamp is passed on as the frame carries it, in the device's epoch. The caller adds
  // PMD_EPOCH_UNIX_NS to compare it with the stream's times, which count from 1970.
  return py::make_tuple(py::int_(decoded.frame->timeStampNs), microvolts);
}

// A chest strap's stream: frames in, what became final out (stream/ecg_stream.h).
class PyEcgStream {
 public:
  explicit PyEcgStream(const stream::StreamSettings& settings) : m_stream(settings) {}

  py::dict AddFrame(const py::buffer& frame) {
    // The view stays in a named variable so that the bytes remain held until the stream has taken
    // the frame.
    const py::buffer_info info = BytesOf(frame);
    m_stream.AddFrame(static_cast<const std::uint8_t*>(info.ptr),
                      static_cast<std::size_t>(info.size), m_update);
    return UpdateDict();
  }

  // Goes through the same m_update and UpdateDict as a frame, so a caller can handle the last dict
  // with the code that handles the others.
  py::dict Finish() {
    m_stream.Finish(m_update);
    return UpdateDict();
  }

  [[nodiscard]] py::dict Current() const { return FiguresDict(m_stream.Monitor().Current()); }
  [[nodiscard]] double RateHz() const { return m_stream.EstimatedRateHz(); }

 private:
  // Copies one field of each item into a new array of type T, which the caller names because it
  // fixes the dtype Python sees. No items give an array of length 0 with that dtype, not None.
  template <typename T, typename Item, typename Field>
  static py::array_t<T> ArrayOf(const std::vector<Item>& items, Field field) {
    py::array_t<T> array(static_cast<py::ssize_t>(items.size()));
    T* out = array.mutable_data();
    for (const Item& item : items) {
      *out++ = static_cast<T>(field(item));
    }
    return array;
  }

  // Every key is set on every call, also for a refused frame or an update without beats, so
  // callers need not test for keys. The arrays and lists are copies: a dict kept by the caller
  // does not change when the next frame overwrites m_update.
  py::dict UpdateDict() const {
    using stream::TimedBeat;
    using stream::TimedInterval;
    const stream::TimedEvents& events = m_update.events;
    py::dict out;
    // The two branches are of different types, str and None, so the first is wrapped as py::object
    // to give the conditional a common one.
    out["skipped"] = m_update.refused
                         ? py::object(py::str(stream::DescribeFrameRefusal(*m_update.refused)))
                         : py::none();
    out["times_ns"] = ArrayOf<std::int64_t>(m_update.timesNs, [](std::int64_t t) { return t; });
    out["samples_uv"] = ArrayOf<std::int32_t>(m_update.samplesUv, [](std::int32_t v) { return v; });
    // Both beat arrays run over the same list, so entry i of each is the same beat; the same holds
    // for intervals_ms and left_out_ms.
    out["beats_ns"] =
        ArrayOf<std::int64_t>(events.beats, [](const TimedBeat& b) { return b.timeNs; });
    out["beat_samples"] =
        ArrayOf<std::int64_t>(events.beats, [](const TimedBeat& b) { return b.sample; });
    out["intervals_ms"] =
        ArrayOf<std::int64_t>(events.intervals, [](const TimedInterval& i) { return i.ms; });
    out["left_out_ms"] = ArrayOf<std::uint64_t>(events.intervals,
                                                [](const TimedInterval& i) { return i.leftOutMs; });
    py::array_t<bool> accepted(static_cast<py::ssize_t>(m_update.accepted.size()));
    for (std::size_t i = 0; i < m_update.accepted.size(); ++i) {
      accepted.mutable_data()[i] = m_update.accepted[i];
    }
    out["accepted"] = accepted;
    py::list figures;
    for (const monitor::Figures& after : m_update.figures) {
      figures.append(FiguresDict(after));
    }
    out["figures"] = figures;
    py::list breaks;
    for (const stream::StreamBreak& broken : events.breaks) {
      py::dict item;
      item["kind"] = stream::BreakName(broken.kind);
      item["sample"] = broken.sample;
      item["before_ns"] = broken.beforeNs;
      item["after_ns"] = broken.afterNs;
      breaks.append(item);
    }
    out["breaks"] = breaks;
    // Holds rows alone. The caller writes SAVED_STREAM_HEADER once and then appends each update's
    // rows, those of finish() included.
    std::string saved;
    m_update.AppendSavedRows(saved);
    out["saved"] = saved;
    return out;
  }

  stream::EcgStream m_stream;
  // Kept as a member and passed to the stream on each call, so it holds only the latest update.
  // UpdateDict has to run before the next AddFrame or Finish.
  stream::StreamUpdate m_update;
};

template <std::size_t N>
py::bytes Bytes(const std::array<std::uint8_t, N>& command) {
  // The size is passed explicitly because a command may contain zero bytes, at which a conversion
  // from a C string would stop.
  return py::bytes(reinterpret_cast<const char*>(command.data()), command.size());
}

}  // namespace

void BindStream(py::module_& module) {
  module.def("decode_pmd_ecg", &DecodePmdEcg, py::arg("frame_bytes"),
             R"(decode_pmd_ecg(frame_bytes) -> (int, numpy.ndarray)

One ECG data frame of a chest strap's measurement service (PMD), as a notification of its data
characteristic delivers it: the time stamp of the frame's last sample in ns since
2000-01-01T00:00:00Z (PMD_EPOCH_UNIX_NS after 1970) and the samples in microvolts (int32).
Delta-compressed frames, other frame types and measurements other than ECG raise ValueError, as
does a frame cut short; the message names the byte concerned.)");
  module.attr("PMD_SERVICE_UUID") = readers::kPmdServiceUuid;
  module.attr("PMD_CONTROL_POINT_UUID") = readers::kPmdControlPointUuid;
  module.attr("PMD_DATA_UUID") = readers::kPmdDataUuid;
  module.attr("PMD_START_ECG") = Bytes(readers::kPmdStartEcg);
  module.attr("PMD_STOP_ECG") = Bytes(readers::kPmdStopEcg);
  module.attr("PMD_EPOCH_UNIX_NS") = py::int_(readers::kPmdEpochUnixNs);
  module.attr("SAVED_STREAM_HEADER") = stream::kSavedStreamHeader;

  // A fresh object() equals nothing a caller can pass by accident, so an argument left out can be
  // told from an explicit None. The very object used as the default of window and window_ms goes
  // to MonitorSettingsOf, since only its identity marks it; a second object() would not match.
  const py::object unset = py::module_::import("builtins").attr("object")();
  py::class_<PyEcgStream>(module, "EcgStream", R"doc(
EcgStream(window: str | int = "5m", age: int = 35, db: int = 0, spectrum: bool = True, *,
          window_ms: int | None = None)

A chest strap's raw ECG, live: the notifications of its measurement service's data
characteristic in (after PMD_START_ECG was written to its control point), and after each what
became final: the beats found in the signal and timed from the frames' time stamps, their
intervals with the monitor's figures after each (the monitor as Monitor takes its settings), and
the breaks of the stream (a frame lost, a time stamp going back), across which nothing is found
and no interval formed. A saved copy of the stream (SAVED_STREAM_HEADER, then every update's
"saved" rows) analysed later gives the same beats and figures. Use one EcgStream from one thread
at a time.
)doc")
      .def(py::init([unset](py::handle window, py::handle age, py::handle db, bool spectrum,
                            py::handle windowMs) {
             // The arguments arrive as plain handles, without conversion by pybind11, so window
             // can be a str or an int and MonitorSettingsOf does the judging. What it throws
             // leaves the constructor, and no stream is made.
             stream::StreamSettings settings;
             settings.monitor = MonitorSettingsOf(window, windowMs, unset, age, db, spectrum);
             return std::make_unique<PyEcgStream>(settings);
           }),
           py::arg("window") = unset, py::arg("age") = 35, py::arg("db") = 0,
           py::arg("spectrum") = true, py::kw_only(), py::arg("window_ms") = unset)
      .def("add_frame", &PyEcgStream::AddFrame, py::arg("frame_bytes"), R"doc(
add_frame(frame_bytes) -> dict

One notification's value. Returns what became final: "skipped" (None, or why the frame was
skipped: the stream goes on), "times_ns" and "samples_uv" (the frame's samples: ns since 1970,
int32 µV), "beats_ns" and "beat_samples" (the beats: ns since 1970, sample counted from the
stream's first), "intervals_ms", "left_out_ms" (time before each interval that none covers: a
break's), "accepted" (by the monitor, 350..1550 ms), "figures" (a dict as Monitor.current after
each interval), "breaks" (dicts of kind "gap" or "backward", the sample after it, before_ns and
after_ns) and "saved" (the frame's rows of a saved stream).)doc")
      .def("finish", &PyEcgStream::Finish, R"doc(
finish() -> dict

The end of the stream: the beats still pending, as add_frame gives them.)doc")
      .def("current", &PyEcgStream::Current, R"doc(
current() -> dict

The monitor's figures after the last interval, as Monitor.current.)doc")
      .def_property_readonly("rate_hz", &PyEcgStream::RateHz,
                             "Samples per second as the frames' time stamps show them.");
}

}  // namespace kep::python
