#include "python/src/recording.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "analysis/wfdb_input.h"
#include "python/src/intervals.h"
#include "readers/format.h"
#include "readers/hrm_reader.h"
#include "readers/wfdb_reader.h"

namespace kep::python {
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
  if (PyBool_Check(column.ptr()) || !PyIndex_Check(column.ptr())) {
    throw py::type_error("column must be None, a header name (str) or a 1-based index (int)");
  }
  const long long index = column.cast<long long>();
  if (index < 1) {
    throw py::value_error("column index counts from 1");
  }
  choice.kind = kep::readers::ColumnChoice::Kind::kIndex;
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

// The format the request forces, if any; rejects options that the format does not read, as the
// tool does.
std::optional<kep::readers::Format> ForcedFormat(const ReadRequest& request) {
  const bool textOptions = request.unit || !request.column.is_none();
  const bool wfdbOptions = request.fs || request.beats;
  std::optional<kep::readers::Format> format;
  if (request.format) {
    const std::string& name = *request.format;
    if (name == "list" || name == "table") {
      format = kep::readers::Format::kText;
    } else if (name == "wfdb") {
      format = kep::readers::Format::kWfdb;
    } else if (name == "hrm") {
      format = kep::readers::Format::kHrm;
    } else {
      throw py::value_error("format must be None, 'list', 'table', 'wfdb' or 'hrm', not '" + name +
                            "'");
    }
  }
  if (format && *format != kep::readers::Format::kText && textOptions) {
    throw py::value_error("unit and column read lists and tables, not format '" + *request.format +
                          "'");
  }
  if (format && *format != kep::readers::Format::kWfdb && wfdbOptions) {
    throw py::value_error("fs and beats read WFDB annotation files, not format '" +
                          *request.format + "'");
  }
  return format;
}

// Every reading of a source, or kepstress.ReadError naming the file and where.
std::vector<kep::readers::Reading> ReadAll(const std::string& path,
                                           kep::readers::ReadingSource& source) {
  std::vector<kep::readers::Reading> readings;
  {
    py::gil_scoped_release release;
    for (kep::readers::Reading reading; source.Next(reading);) {
      readings.push_back(std::move(reading));
    }
  }
  if (const std::optional<kep::readers::ReadError>& error = source.Error()) {
    RaiseReadError(path, error->line, error->message);
  }
  return readings;
}

Recording ReadText(const std::string& path, const std::string& content,
                   const ReadRequest& request) {
  kep::readers::ReadOptions options;
  options.unit = UnitOf(request.unit);
  options.column = ColumnOf(request.column);
  kep::readers::ReadResult read;
  {
    py::gil_scoped_release release;
    read = kep::readers::ReadIntervals(content, options);
  }
  if (read.error) {
    RaiseReadError(path, read.error->line, read.error->message);
  }
  Recording recording;
  recording.source =
      kep::analysis::Source{path, read.seconds, read.secondsDetected, options.column};
  recording.readings = std::move(read.readings);
  return recording;
}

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

kep::readers::BeatSelection BeatsOf(const std::optional<std::string>& beats) {
  if (!beats || *beats == "all") {
    return kep::readers::BeatSelection::kAll;
  }
  if (*beats == "normal") {
    return kep::readers::BeatSelection::kNormal;
  }
  throw py::value_error("beats must be None, 'all' or 'normal', not '" + *beats + "'");
}

Recording ReadAnnotations(const std::string& path, const std::string& content,
                          const ReadRequest& request) {
  const kep::readers::BeatSelection beats = BeatsOf(request.beats);
  const kep::analysis::WfdbFrequency fs =
      kep::analysis::FindWfdbFrequency(path, path, FrequencyOf(request.fs));
  if (!fs.frequency) {
    RaiseReadError(path, 0, fs.error);
  }
  kep::readers::MemorySource bytes(content);
  kep::readers::WfdbReadings source(bytes, *fs.frequency, beats);
  Recording recording;
  recording.readings = ReadAll(path, source);
  recording.source.name = path;
  const kep::readers::WfdbAnnotationReader& decoder = source.Decoder();
  kep::analysis::RecordingInput input{"wfdb", *fs.frequency, fs.origin,
                                      beats == kep::readers::BeatSelection::kNormal,
                                      decoder.LeftOut()};
  if (decoder.OwnTimeResolution()) {
    input.frequency = decoder.TimeResolution();
    input.frequencyFrom = "the file's time resolution";
  }
  recording.input = input;
  return recording;
}

Recording ReadHrm(const std::string& path, const std::string& content) {
  kep::readers::MemorySource bytes(content);
  kep::readers::HrmReadings source(bytes);
  Recording recording;
  recording.readings = ReadAll(path, source);
  recording.source.name = path;
  recording.input = kep::analysis::RecordingInput{"hrm", {}, {}, false, 0};
  return recording;
}

}  // namespace

Recording ReadRecording(const std::string& path, const ReadRequest& request) {
  const std::optional<kep::readers::Format> forced = ForcedFormat(request);
  Loaded loaded;
  {
    py::gil_scoped_release release;
    loaded = Load(path);
  }
  if (loaded.error != 0) {
    RaiseOSError(path, loaded.error);
  }
  const std::string_view probe =
      std::string_view(loaded.content).substr(0, kep::readers::kFormatProbeBytes);
  switch (forced ? *forced : kep::readers::RecogniseFormat(path, probe)) {
    case kep::readers::Format::kWfdb:
      return ReadAnnotations(path, loaded.content, request);
    case kep::readers::Format::kHrm:
      return ReadHrm(path, loaded.content);
    case kep::readers::Format::kText:
      break;
  }
  return ReadText(path, loaded.content, request);
}

Recording RecordingOfValues(py::handle values) {
  const py::array array = IntervalArray(values);
  Recording recording;
  recording.source.name = "<values>";
  recording.readings.reserve(static_cast<std::size_t>(array.shape(0)));
  std::size_t position = 0;
  VisitValues(RawValuesOf(array), [&](auto value) {
    recording.readings.push_back(kep::readers::Reading{
        kep::readers::Location::Line(++position), MillisecondsText(value), IntervalFrom(value)});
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

}  // namespace kep::python
