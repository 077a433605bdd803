#include "python/src/stream_bindings.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <string>

#include "readers/pmd_ecg.h"

namespace kep::python {
namespace {

namespace py = pybind11;

// The bytes of any object with the buffer protocol (bytes, bytearray, memoryview, a NumPy uint8
// array), without a copy.
py::buffer_info BytesOf(const py::buffer& frame) {
  py::buffer_info info = frame.request();
  if (info.ndim != 1 || info.itemsize != 1 || info.strides[0] != 1) {
    throw py::type_error("frame_bytes must be bytes, bytearray or a contiguous array of bytes");
  }
  return info;
}

py::tuple DecodePmdEcg(const py::buffer& frame) {
  const py::buffer_info info = BytesOf(frame);
  const readers::DecodedPmdFrame decoded = readers::DecodePmdEcgFrame(
      static_cast<const std::uint8_t*>(info.ptr), static_cast<std::size_t>(info.size));
  if (!decoded.frame) {
    throw py::value_error(readers::DescribePmdFrameProblem(*decoded.problem));
  }
  const auto& samples = decoded.frame->samplesUv;
  py::array_t<std::int32_t> microvolts(static_cast<py::ssize_t>(samples.size()), samples.data());
  return py::make_tuple(py::int_(decoded.frame->timeStampNs), microvolts);
}

template <std::size_t N>
py::bytes Bytes(const std::array<std::uint8_t, N>& command) {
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
}

}  // namespace kep::python
