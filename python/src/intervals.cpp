/*
 * Turns Python numbers and sequences into RR intervals, or into arrays whose memory can be read
 * without the GIL. IntervalArray normalises the input and RawValuesOf then describes its memory
 * for the visitors in the header. The scalar and array paths call each other: a NumPy scalar is
 * read as a one-element array, and an object array is converted element by element with
 * IntervalOf.
 */
#include "python/src/intervals.h"

#include <string>

namespace kep::python {
namespace {

std::string TypeName(py::handle value) {
  return py::str(py::type::handle_of(value).attr("__name__"));
}

[[noreturn]] void ThrowNotANumber(py::handle value) {
  throw py::type_error("an RR interval must be an int or a float, not " + TypeName(value));
}

std::optional<std::uint32_t> IntervalOfInt(py::handle value) {
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (overflow != 0) {
    return std::nullopt;  // beyond 64 bits either way: rejected
  }
  // A genuine -1 has no error pending and goes on to be rejected as negative.
  if (number == -1 && PyErr_Occurred() != nullptr) {
    throw py::error_already_set();
  }
  return IntervalFromInteger(number);
}

// A NumPy scalar goes the way of a one-element array, so that its dtype decides as it would in
// an array (numpy.bool_ and numpy.str_ raise TypeError, numpy.float32 is read exactly).
std::optional<std::uint32_t> IntervalOfNumpyScalar(py::handle value) {
  // The named array owns the memory that RawValuesOf points into, so it has to live through the
  // visit.
  const py::array array = IntervalArray(py::module_::import("numpy").attr("atleast_1d")(value));
  std::optional<std::uint32_t> result;
  VisitIntervals(RawValuesOf(array), [&](std::optional<std::uint32_t> rri) { result = rri; });
  return result;
}

py::array ObjectIntervals(const py::array& objects) {
  // Rejected values are kept as -1, which reads back as rejected.
  py::array_t<std::int64_t> out(objects.shape(0));
  auto values = out.mutable_unchecked<1>();
  py::ssize_t i = 0;
  for (const py::handle item : objects) {
    const std::optional<std::uint32_t> rri = IntervalOf(item);
    // The largest interval, 4294967295, fits int64 beside the -1 mark; int32 could not hold it.
    values(i++) = rri ? static_cast<std::int64_t>(*rri) : -1;
  }
  return std::move(out);
}

bool IsSupportedFloat(std::size_t itemsize) {
  return itemsize == sizeof(float) || itemsize == sizeof(double) || itemsize == sizeof(long double);
}

}  // namespace

std::optional<std::uint32_t> IntervalOf(py::handle value) {
  PyObject* object = value.ptr();
  // Tested before PyLong_Check, which is also true for a bool.
  if (PyBool_Check(object)) {
    ThrowNotANumber(value);
  }
  // numpy.float64 derives from Python's float, so it is read here and not as a NumPy scalar.
  if (PyFloat_Check(object)) {
    return IntervalFromFloating(PyFloat_AS_DOUBLE(object));
  }
  if (PyLong_Check(object)) {
    return IntervalOfInt(value);
  }
  if (py::isinstance(value, py::module_::import("numpy").attr("generic"))) {
    return IntervalOfNumpyScalar(value);
  }
  ThrowNotANumber(value);
}

namespace {

// What an array holds, in plain words.
std::string KindName(const py::dtype& dtype) {
  switch (dtype.kind()) {
    case 'U':
    case 'S':
      return "a string array";
    case 'b':
      return "a boolean array";
    case 'c':
      return "a complex array";
    case 'M':
    case 'm':
      return "a date or time array";
    case 'V':
      return "a structured or void array";
    default:
      return "an array of " + dtype.attr("name").cast<std::string>();
  }
}

}  // namespace

py::array IntervalArray(py::handle values) {
  const py::module_ numpy = py::module_::import("numpy");
  py::array array = numpy.attr("asarray")(values);
  // asarray makes a zero-dimensional array of a lone number or None, which is a wrong type and not
  // a wrong shape.
  if (array.ndim() == 0) {
    throw py::type_error("expected a sequence or a one-dimensional array of RR intervals, not " +
                         TypeName(values));
  }
  if (array.ndim() != 1) {
    throw py::value_error("expected a one-dimensional array of RR intervals, not " +
                          std::to_string(array.ndim()) + " dimensions");
  }
  const py::dtype dtype = array.dtype();
  const char kind = dtype.kind();
  const auto itemsize = static_cast<std::size_t>(dtype.itemsize());
  if (kind == 'O') {
    return ObjectIntervals(array);
  }
  // VisitValues has no two-byte floating type and would take these for long double. The result is
  // in native byte order, so the step below is not needed.
  if (kind == 'f' && itemsize == 2) {
    return array.attr("astype")(numpy.attr("float32"));  // half floats widen exactly
  }
  // An empty list passes: NumPy gives it the type float64.
  if (!(kind == 'i' || kind == 'u' || (kind == 'f' && IsSupportedFloat(itemsize)))) {
    throw py::type_error("RR intervals must be integers or floats, not " + KindName(dtype));
  }
  // VisitValues copies the bytes as they lie. A big-endian int16 of 800 (0x0320) read on a
  // little-endian machine would come out as 8195 (0x2003).
  if (!dtype.attr("isnative").cast<bool>()) {
    return array.attr("astype")(dtype.attr("newbyteorder")("="));
  }
  return array;
}

RawValues RawValuesOf(const py::array& array) {
  RawValues raw;
  raw.data = static_cast<const char*>(array.data());
  // The stride need not equal the item size: for int64 values a[::2] has 16 and a[::-1] has -8,
  // with data at the first element of the view.
  raw.stride = array.strides(0);
  raw.count = static_cast<std::size_t>(array.shape(0));
  raw.kind = array.dtype().kind();
  raw.itemsize = static_cast<std::size_t>(array.dtype().itemsize());
  return raw;
}

}  // namespace kep::python
