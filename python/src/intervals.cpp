#include "python/src/intervals.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

#include "readers/decimal.h"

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
  py::array array = NumericArray(values);
  if (array.dtype().kind() == 'O') {
    return ObjectIntervals(array);
  }
  return array;
}

py::array NumericArray(py::handle values) {
  const py::module_ numpy = py::module_::import("numpy");
  py::array array = numpy.attr("asarray")(values);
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
    return array;
  }
  if (kind == 'f' && itemsize == 2) {
    return array.attr("astype")(numpy.attr("float32"));  // half floats widen exactly
  }
  if (!(kind == 'i' || kind == 'u' || (kind == 'f' && IsSupportedFloat(itemsize)))) {
    throw py::type_error("RR intervals must be integers or floats, not " + KindName(dtype));
  }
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

namespace kep::python {
namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;  // exact in every floating type
// Room for the fixed notation of any value below 2^63 of the widest floating type: 19 integer
// digits, a point and the fraction digits of its smallest subnormal.
constexpr std::size_t kShortestBufferSize = 5120;

// The shortest fixed-notation decimal that reads back as `value` in its own type: [-]digits, and
// a point and more digits only where there is a fraction.
template <typename T>
std::string_view ShortestDigits(T value, char (&buffer)[kShortestBufferSize]) {
  const std::to_chars_result end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return {buffer, static_cast<std::size_t>(end.ptr - buffer)};
}

// The decimal text of a whole number of ms as an int64, or false when it does not fit.
bool ToMs(const std::string& text, std::int64_t& ms) {
  const std::from_chars_result end = std::from_chars(text.data(), text.data() + text.size(), ms);
  return end.ec == std::errc() && end.ptr == text.data() + text.size();
}

template <typename T>
ValueMs ReadInteger(T value, ValueUnit unit) {
  ValueMs read;
  if constexpr (!std::is_signed_v<T>) {
    if (static_cast<std::uint64_t>(value) > static_cast<std::uint64_t>(INT64_MAX)) {
      read.fault = ValueFault::kBeyondRange;
      return read;
    }
  }
  read.ms = static_cast<std::int64_t>(value);
  if (unit == ValueUnit::kSeconds && __builtin_mul_overflow(read.ms, 1000, &read.ms)) {
    read.fault = ValueFault::kBeyondRange;
  }
  return read;
}

template <typename T>
ValueMs ReadFloating(T value, ValueUnit unit) {
  ValueMs read;
  if (std::isnan(value)) {
    read.fault = ValueFault::kNaN;
    return read;
  }
  if (std::isinf(value)) {
    read.fault = ValueFault::kInfinite;
    return read;
  }
  const int shift = unit == ValueUnit::kSeconds ? 3 : 0;
  // Beyond 2^63 in either unit no rounding brings the value into range; this also bounds the
  // integer digits written below.
  if (!(std::fabs(value) < T(kTwoTo63))) {
    read.fault = ValueFault::kBeyondRange;
    return read;
  }
  if (shift == 0 && std::trunc(value) == value) {  // a whole number of ms reads as itself
    read.ms = static_cast<std::int64_t>(value);
    return read;
  }
  char buffer[kShortestBufferSize];
  const std::optional<readers::Decimal> decimal =
      readers::ParseDecimal(ShortestDigits(value, buffer));
  // to_chars writes [-]digits[.digits] in fixed notation, which ParseDecimal always takes.
  read.rounded = readers::RoundsAway(*decimal, shift);
  if (!ToMs(readers::RoundScaled(*decimal, shift), read.ms)) {
    read.fault = ValueFault::kBeyondRange;
  }
  return read;
}

template <typename T>
ValueMs ReadValue(T value, ValueUnit unit) {
  if constexpr (std::is_floating_point_v<T>) {
    return ReadFloating(value, unit);
  } else {
    return ReadInteger(value, unit);
  }
}

// How a list is read: its name in messages ("values[3] = nan: ..."), and whether a value must be a
// whole number as it is (sample indices), a fraction then fitting no rule.
struct ListRule {
  const char* name = "values";
  ValueUnit unit = ValueUnit::kMilliseconds;
  bool wholeOnly = false;
};

ValueFault FaultOf(const ValueMs& read, const ListRule& rule) {
  return read.fault == ValueFault::kNone && rule.wholeOnly && read.rounded ? ValueFault::kNotWhole
                                                                           : read.fault;
}

[[noreturn]] void RaiseAt(const ListRule& rule, std::size_t index, py::handle item,
                          const std::string& why, bool typeError = false) {
  const std::string text = std::string(rule.name) + "[" + std::to_string(index) +
                           "] = " + std::string(py::repr(item)) + ": " + why;
  if (typeError) {
    throw py::type_error(text);
  }
  throw py::value_error(text);
}

ValueMs ReadInt(py::handle value, ValueUnit unit) {
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (overflow != 0) {
    ValueMs read;
    read.fault = ValueFault::kBeyondRange;
    return read;
  }
  if (number == -1 && PyErr_Occurred() != nullptr) {
    throw py::error_already_set();
  }
  return ReadInteger(static_cast<std::int64_t>(number), unit);
}

// Object arrays (Python ints beyond 64 bits, mixed types) value by value, with the GIL.
MsValues ObjectMs(const py::array& objects, const ListRule& rule) {
  MsValues values;
  values.ms = py::array_t<std::int64_t>(objects.shape(0));
  auto out = values.ms.mutable_unchecked<1>();
  std::size_t i = 0;
  for (const py::handle item : objects) {
    ValueMs read;
    try {
      read = ScalarValue(item, rule.unit);
    } catch (py::type_error& error) {
      RaiseAt(rule, i, item, error.what(), true);
    }
    if (const ValueFault fault = FaultOf(read, rule); fault != ValueFault::kNone) {
      RaiseAt(rule, i, item, FaultText(fault));
    }
    values.rounded += read.rounded ? 1 : 0;
    out(static_cast<py::ssize_t>(i++)) = read.ms;
  }
  return values;
}

MsValues ReadList(py::handle values, const ListRule& rule) {
  const py::module_ numpy = py::module_::import("numpy");
  py::array array = numpy.attr("asarray")(values);
  const char kind = array.dtype().kind();
  if ((kind == 'U' || kind == 'S') && array.ndim() == 1 && !py::isinstance<py::array>(values)) {
    // NumPy turns the list [800, "810"] into text throughout: read it element by element, to
    // name the text.
    array = numpy.attr("asarray")(values, "object");
  }
  array = NumericArray(array);
  if (array.dtype().kind() == 'O') {
    return ObjectMs(array, rule);
  }
  const RawValues raw = RawValuesOf(array);
  MsValues read;
  if (rule.unit == ValueUnit::kMilliseconds && raw.kind == 'i' &&
      raw.itemsize == sizeof(std::int64_t)) {
    read.ms = py::reinterpret_borrow<py::array_t<std::int64_t>>(array);
    return read;
  }
  read.ms = py::array_t<std::int64_t>(static_cast<py::ssize_t>(raw.count));
  std::int64_t* out = read.ms.mutable_data();
  std::size_t index = 0;
  ValueFault fault = ValueFault::kNone;
  {
    py::gil_scoped_release release;
    VisitValues(raw, [&](auto value) {
      if (fault != ValueFault::kNone) {
        return;
      }
      const ValueMs one = ReadValue(value, rule.unit);
      fault = FaultOf(one, rule);
      if (fault == ValueFault::kNone) {
        out[index++] = one.ms;
        read.rounded += one.rounded ? 1 : 0;
      }
    });
  }
  if (fault != ValueFault::kNone) {
    // The value as Python shows it.
    RaiseAt(rule, index, array.attr("__getitem__")(index).attr("item")(), FaultText(fault));
  }
  return read;
}

}  // namespace

std::string FaultText(ValueFault fault) {
  switch (fault) {
    case ValueFault::kNaN:
      return "NaN is not an interval";
    case ValueFault::kInfinite:
      return "an infinity is not an interval";
    case ValueFault::kNotWhole:
      return "not a whole number";
    case ValueFault::kBeyondRange:
    case ValueFault::kNone:
      break;
  }
  return "beyond the 64-bit range of whole ms";
}

ValueMs ScalarValue(py::handle value, ValueUnit unit) {
  PyObject* object = value.ptr();
  if (PyBool_Check(object)) {
    ThrowNotANumber(value);
  }
  if (PyFloat_Check(object)) {
    return ReadFloating(PyFloat_AS_DOUBLE(object), unit);
  }
  if (PyLong_Check(object)) {
    return ReadInt(value, unit);
  }
  if (py::isinstance(value, py::module_::import("numpy").attr("generic"))) {
    // As a one-element array, so that its dtype decides as it would in an array.
    const py::array array = NumericArray(py::module_::import("numpy").attr("atleast_1d")(value));
    ValueMs read;
    VisitValues(RawValuesOf(array), [&](auto number) { read = ReadValue(number, unit); });
    return read;
  }
  ThrowNotANumber(value);
}

MsValues MsArray(py::handle values, ValueUnit unit) {
  return ReadList(values, {"values", unit, false});
}

py::array_t<std::int64_t> WholeArray(py::handle values, const char* name) {
  return ReadList(values, {name, ValueUnit::kMilliseconds, true}).ms;
}

ValueUnit ValueUnitOf(const std::optional<std::string>& unit) {
  if (!unit || *unit == "ms") {
    return ValueUnit::kMilliseconds;
  }
  if (*unit == "s") {
    return ValueUnit::kSeconds;
  }
  throw py::value_error("unit must be None, 'ms' or 's', not '" + *unit + "'");
}

}  // namespace kep::python
