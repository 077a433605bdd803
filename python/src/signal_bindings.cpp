/*
 * Reads a signal record into a Python dict, with a NumPy array for each signal asked for and its
 * annotations, start and warnings beside them. BindSignals registers ReadSignal, which settles the
 * format, opens the reader, has Kept turn the caller's choice into flags, and then streams the
 * chunks into vectors indexed as the record numbers its signals. The streaming runs without the
 * GIL, so work on Python objects stays before or after it. The reader's problems are looked at
 * after the stream and before the dict is built: a fatal one raises, the others become warnings.
 * OwningArray and StartOf convert the finished values.
 */
#include "python/src/signal_bindings.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/signal_recording.h"
#include "python/src/recording.h"
#include "readers/format.h"
#include "readers/message_text.h"
#include "readers/signal.h"

namespace kep::python {
namespace {

// Values moved into a NumPy array that owns them: no copy beyond the one the conversion to
// physical units made.
py::array_t<double> OwningArray(std::vector<double>&& values) {
  // The vector moves to the heap so that it can outlive this call. The capsule becomes the array's
  // base object and deletes the vector once no array refers to it any more; without a base,
  // pybind11 would copy the data instead.
  auto* held = new std::vector<double>(std::move(values));
  const py::capsule owner(held, [](void* data) { delete static_cast<std::vector<double>*>(data); });
  return py::array_t<double>(static_cast<py::ssize_t>(held->size()), held->data(), owner);
}

// A record without a start gives None. One with only a time of day gives datetime.time, since
// datetime.datetime cannot be made without a date, so callers have to expect three kinds of value.
py::object StartOf(const std::optional<readers::RecordStart>& start) {
  if (!start) {
    return py::none();
  }
  const py::module_ datetime = py::module_::import("datetime");
  const double whole = static_cast<double>(static_cast<long>(start->second));
  const auto microseconds = static_cast<long>((start->second - whole) * 1e6 + 0.5);
  const auto seconds = static_cast<long>(whole);
  if (start->hasDate) {
    return datetime.attr("datetime")(start->year, start->month, start->day, start->hour,
                                     start->minute, seconds, microseconds);
  }
  return datetime.attr("time")(start->hour, start->minute, seconds, microseconds);
}

// The signals to keep: every one, or those named by label or index.
std::vector<bool> Kept(const std::vector<readers::SignalInfo>& signals, const py::handle& asked,
                       const std::string& path) {
  // With None asked for, every flag starts true and stands; otherwise all start false and each
  // choice sets one. An empty list thus keeps nothing, and a signal named twice, by label and by
  // index, is kept once. The result follows the record's order, not the caller's.
  std::vector<bool> kept(signals.size(), asked.is_none());
  if (asked.is_none()) {
    return kept;
  }
  for (const py::handle item : asked) {
    // str() lets an integer index and a label take the same way through FindLead.
    const std::string choice = py::str(item).cast<std::string>();
    const std::optional<std::size_t> found = readers::FindLead(signals, choice);
    if (!found) {
      analysis::LeadProblem problem;
      for (const readers::SignalInfo& signal : signals) {
        problem.labels.push_back(signal.label);
      }
      problem.asked = choice;
      RaiseReadError(path, 0, analysis::DescribeLeadProblem(problem, "signals=[LABEL or N, ...]"));
    }
    kept[*found] = true;
  }
  return kept;
}

// "'wfdb-signal', 'edf' or 'ecg-text'"
std::string SignalFormatNames() {
  // Taken from the format table, so that the error texts follow it when a signal format is added.
  std::vector<std::string> names;
  for (const readers::FormatDescriptor& d : readers::Formats()) {
    if (d.yields == readers::Yields::kSignals) {
      names.push_back("'" + std::string(d.name) + "'");
    }
  }
  return readers::JoinAsProse(names, "or");
}

py::dict ReadSignal(const py::handle& source, const std::optional<std::string>& format,
                    const py::handle& asked) {
  // os.fsencode takes str, bytes and os.PathLike and gives the file system's own bytes, so a name
  // that is not valid text still opens.
  const py::object os = py::module_::import("os");
  const std::string path = os.attr("fsencode")(source).cast<std::string>();
  std::optional<readers::Format> signalFormat;
  if (format) {
    const readers::FormatDescriptor* named = readers::FormatNamed(*format);
    // A known format that does not yield signals is refused like an unknown name, with ValueError.
    // Content that is not recognised as a signal record is a fault of the file and raises
    // ReadError below.
    if (named == nullptr || named->yields != readers::Yields::kSignals) {
      throw py::value_error("format must be None or a signal format (" + SignalFormatNames() +
                            "), not '" + *format + "'");
    }
    signalFormat = named->format;
  } else {
    signalFormat = analysis::SignalFormatOfFile(path);
  }
  if (!signalFormat) {
    RaiseReadError(path, 0, "not a signal record (" + SignalFormatNames() + ")");
  }
  std::unique_ptr<readers::SignalSource> reader = analysis::OpenSignal(path, *signalFormat);
  const readers::SignalRecord& record = reader->Record();
  const std::vector<bool> kept = Kept(record.signals, asked, path);
  // One vector for each signal of the record, kept or not, so that chunk.signal indexes values and
  // kept directly; those not asked for stay empty.
  std::vector<std::vector<double>> values(record.signals.size());
  {
    // Nothing in this block may touch a Python object or raise a Python error: other threads can
    // run Python meanwhile. The GIL is back at the closing brace, before RaiseReadError can be
    // called.
    py::gil_scoped_release release;
    for (std::size_t s = 0; s < values.size(); ++s) {
      if (kept[s]) {
        values[s].reserve(static_cast<std::size_t>(record.signals[s].expectedSamples));
      }
    }
    for (readers::SignalChunk chunk; reader->Next(chunk);) {
      if (kept[chunk.signal]) {
        values[chunk.signal].insert(values[chunk.signal].end(), chunk.values,
                                    chunk.values + chunk.count);
      }
    }
  }
  py::list problems;
  for (const readers::SignalProblem& problem : reader->Problems()) {
    if (problem.fatal) {
      RaiseReadError(path, problem.line, problem.message);
    }
    problems.append(problem.message);
  }
  py::list signals;
  for (std::size_t s = 0; s < values.size(); ++s) {
    if (!kept[s]) {
      continue;
    }
    const readers::SignalInfo& info = record.signals[s];
    py::dict signal;
    signal["label"] = info.label;
    // The position in the whole record, not among the kept signals: asking only for the third
    // signal gives index 2.
    signal["index"] = s;
    signal["rate_hz"] = info.rateHz;
    signal["unit"] = info.unit;
    signal["calibrated"] = info.calibrated;
    signal["values"] = OwningArray(std::move(values[s]));
    signals.append(signal);
  }
  py::list annotations;
  for (const readers::SignalAnnotation& annotation : record.annotations) {
    py::dict entry;
    entry["onset_s"] = annotation.onsetSeconds;
    entry["duration_s"] =
        annotation.durationSeconds ? py::cast(*annotation.durationSeconds) : py::none();
    entry["text"] = annotation.text;
    annotations.append(entry);
  }
  py::dict result;
  result["format"] = std::string(readers::Describe(*signalFormat).name);
  result["name"] = record.name;
  result["start"] = StartOf(record.start);
  result["signals"] = signals;
  result["annotations"] = annotations;
  result["warnings"] = problems;
  return result;
}

}  // namespace

void BindSignals(py::module_& module) {
  module.def("read_signal", &ReadSignal, py::arg("path"), py::arg("format"), py::arg("signals"),
             "read_signal(path, format, signals) -> dict\n\nSee kepstress.read_signal.");
}

}  // namespace kep::python
