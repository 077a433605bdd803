#include "recording.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "intervals.h"

namespace kepstress {
namespace {

[[noreturn]] void RaiseReadError(const std::string& path, std::size_t line,
                                 const std::string& message) {
  const py::object error = py::module_::import("kepstress.errors").attr("ReadError");
  PyErr_SetObject(error.ptr(), py::make_tuple(path, line, message).ptr());
  throw py::error_already_set();
}

[[noreturn]] void RaiseOSError(const std::string& path, int error) {
  errno = error;
  PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
  throw py::error_already_set();
}

// The file's bytes, or the system's error number; runs without the GIL.
struct Loaded {
  std::string content;
  int error = 0;
};

Loaded Load(const std::string& path) {
  Loaded loaded;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    loaded.error = errno;
    return loaded;
  }
  char block[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    loaded.content.append(block, got);
  }
  loaded.error = std::ferror(file) ? errno : 0;
  std::fclose(file);
  return loaded;
}

kep_readers::Unit UnitOf(const std::optional<std::string>& unit) {
  if (!unit) {
    return kep_readers::Unit::kAuto;
  }
  if (*unit == "ms") {
    return kep_readers::Unit::kMilliseconds;
  }
  if (*unit == "s") {
    return kep_readers::Unit::kSeconds;
  }
  throw py::value_error("unit must be None, 'ms' or 's', not '" + *unit + "'");
}

kep_readers::ColumnChoice ColumnOf(const py::object& column) {
  kep_readers::ColumnChoice choice;
  if (column.is_none()) {
    return choice;
  }
  if (py::isinstance<py::str>(column)) {
    choice.kind = kep_readers::ColumnChoice::Kind::kName;
    choice.name = column.cast<std::string>();
    return choice;
  }
  if (PyBool_Check(column.ptr()) || !PyIndex_Check(column.ptr())) {
    throw py::type_error("column must be None, a header name (str) or a 1-based index (int)");
  }
  const long long index = column.cast<long long>();
  if (index < 1) {
    throw py::value_error("column index counts from 1");
  }
  choice.kind = kep_readers::ColumnChoice::Kind::kIndex;
  choice.index = static_cast<std::size_t>(index);
  return choice;
}

// The whole number of ms a value stands for, as the readers write it.
template <typename T>
std::string MillisecondsText(T value) {
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(value)) {
      return "0";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.0Lf", static_cast<long double>(std::round(value)));
    return std::strcmp(text, "-0") == 0 ? "0" : text;
  } else {
    return std::to_string(value);
  }
}

}  // namespace

Recording ReadRecording(const std::string& path, const ReadRequest& request) {
  if (request.format && *request.format != "list" && *request.format != "table") {
    throw py::value_error("format must be None, 'list' or 'table', not '" + *request.format + "'");
  }
  kep_readers::ReadOptions options;
  options.unit = UnitOf(request.unit);
  options.column = ColumnOf(request.column);
  Loaded loaded;
  kep_readers::ReadResult read;
  {
    py::gil_scoped_release release;
    loaded = Load(path);
    if (loaded.error == 0) {
      read = kep_readers::ReadIntervals(loaded.content, options);
    }
  }
  if (loaded.error != 0) {
    RaiseOSError(path, loaded.error);
  }
  if (read.error) {
    RaiseReadError(path, read.error->line, read.error->message);
  }
  Recording recording;
  recording.source = kep_cli::Source{path, read.seconds, read.secondsDetected, options.column};
  recording.readings = std::move(read.readings);
  return recording;
}

Recording RecordingOfValues(py::handle values) {
  const py::array array = IntervalArray(values);
  Recording recording;
  recording.source.name = "<values>";
  recording.readings.reserve(static_cast<std::size_t>(array.shape(0)));
  std::size_t position = 0;
  VisitValues(RawValuesOf(array), [&](auto value) {
    recording.readings.push_back(kep_readers::Reading{
        kep_readers::Location::Line(++position), MillisecondsText(value), IntervalFrom(value)});
  });
  return recording;
}

Recording RecordingOf(py::handle source, const ReadRequest& request) {
  const py::object os = py::module_::import("os");
  if (py::isinstance<py::str>(source) || py::isinstance(source, os.attr("PathLike"))) {
    return ReadRecording(os.attr("fsdecode")(source).cast<std::string>(), request);
  }
  if (py::isinstance<py::bytes>(source)) {
    throw py::type_error("give a path as str or os.PathLike, not bytes");
  }
  return RecordingOfValues(source);
}

}  // namespace kepstress
