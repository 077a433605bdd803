#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

namespace kep::python {

namespace py = pybind11;

// Python values become RR intervals as the Java bridge hands them to the engine: a whole number
// that fits an unsigned 32-bit interval passes as it is; a negative value, one beyond 32 bits, NaN,
// an infinity or a non-integer is rejected (the engine's -1), never wrapped into range. A value
// that is not a number at all (None, str, bool, ...) raises TypeError.

inline constexpr double kIntervalLimit = 4294967296.0;  // 2^32, exact in every floating type

template <typename T>
std::optional<std::uint32_t> IntervalFromInteger(T value) {
  if constexpr (std::is_signed_v<T>) {
    if (value < 0) {
      return std::nullopt;
    }
  }
  if (static_cast<std::uint64_t>(value) > UINT32_MAX) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

template <typename T>
std::optional<std::uint32_t> IntervalFromFloating(T value) {
  // Written so that NaN fails the range test.
  if (!(value >= T(0) && value < T(kIntervalLimit)) || std::trunc(value) != value) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// One Python scalar as an interval; raises TypeError for a value that is not a number.
[[nodiscard]] std::optional<std::uint32_t> IntervalOf(py::handle value);

// The values of a one-dimensional array in a form that can be read without the GIL.
struct RawValues {
  const char* data = nullptr;
  py::ssize_t stride = 0;
  std::size_t count = 0;
  char kind = 'i';  // 'i' signed, 'u' unsigned, 'f' floating
  std::size_t itemsize = 8;
};

// Any sequence or array as a one-dimensional NumPy array of integers or floats, native byte
// order; object elements are converted one by one with IntervalOf (rejected ones become -1).
// Raises TypeError for a scalar or a non-numeric element type, ValueError for more dimensions.
[[nodiscard]] py::array IntervalArray(py::handle values);

// IntervalArray's array before object elements are converted: an object array stays as it is.
[[nodiscard]] py::array NumericArray(py::handle values);

// Describes an array returned by IntervalArray; the array must outlive the result.
[[nodiscard]] RawValues RawValuesOf(const py::array& array);

// Calls visit(value) with the values from `first` to `end` in order, in the array's own type;
// needs no GIL.
template <typename Visit>
void VisitValues(const RawValues& raw, Visit&& visit, std::size_t first = 0,
                 std::size_t end = static_cast<std::size_t>(-1)) {
  end = end < raw.count ? end : raw.count;
  const auto each = [&](auto zero) {
    using T = decltype(zero);
    for (std::size_t i = first; i < end; ++i) {
      T value;
      std::memcpy(&value, raw.data + static_cast<py::ssize_t>(i) * raw.stride, sizeof value);
      visit(value);
    }
  };
  const std::size_t size = raw.itemsize;
  if (raw.kind == 'f') {
    // IntervalArray admits only these three widths (long double may equal double).
    if (size == sizeof(float)) {
      each(float{});
    } else if (size == sizeof(double)) {
      each(double{});
    } else {
      each(static_cast<long double>(0));
    }
    return;
  }
  const bool isSigned = raw.kind == 'i';
  switch (size) {
    case 1:
      return isSigned ? each(std::int8_t{}) : each(std::uint8_t{});
    case 2:
      return isSigned ? each(std::int16_t{}) : each(std::uint16_t{});
    case 4:
      return isSigned ? each(std::int32_t{}) : each(std::uint32_t{});
    default:
      return isSigned ? each(std::int64_t{}) : each(std::uint64_t{});
  }
}

template <typename T>
std::optional<std::uint32_t> IntervalFrom(T value) {
  if constexpr (std::is_floating_point_v<T>) {
    return IntervalFromFloating(value);
  } else {
    return IntervalFromInteger(value);
  }
}

// How long a value took in whole ms, for the time of the values after it, as the analysis takes
// a value read from a file: rounded, a negative one, NaN and infinities none, a huge one
// saturated at the top of the 64-bit range.
template <typename T>
std::uint64_t TookMsFrom(T value) {
  if constexpr (std::is_floating_point_v<T>) {
    if (!(value >= T(0)) || std::isinf(value)) {
      return 0;
    }
    const T rounded = std::round(value);
    return rounded >= T(18446744073709551616.0) ? UINT64_MAX : static_cast<std::uint64_t>(rounded);
  } else if constexpr (std::is_signed_v<T>) {
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
  } else {
    return static_cast<std::uint64_t>(value);
  }
}

// The values of recordings and monitors (kepstress.analyze, trace, hrv, sliding, correct and
// Monitor) are read by one rule, the text reader's for a number written in a file: a float is
// taken as the shortest decimal that reads back as it (what Python's repr prints) and rounded to
// whole ms on its digits, halves away from zero; in seconds its digits are scaled by 1000 first.
// A whole number stays as it is. The result must lie in the signed 64-bit range of whole ms;
// NaN, an infinity and a value beyond that range fit no rule.

enum class ValueUnit { kMilliseconds, kSeconds };

enum class ValueFault { kNone, kNaN, kInfinite, kBeyondRange, kNotWhole };

struct ValueMs {
  std::int64_t ms = 0;
  bool rounded = false;  // the value had a fraction of a ms
  ValueFault fault = ValueFault::kNone;
};

// Why a value fits no rule, in words: "NaN is not an interval".
[[nodiscard]] std::string FaultText(ValueFault fault);

// One Python scalar (int, float or NumPy number) by that rule; raises TypeError for a value that
// is not a number.
[[nodiscard]] ValueMs ScalarValue(py::handle value, ValueUnit unit);

// A sequence or array of values read by the rule, as whole ms.
struct MsValues {
  py::array_t<std::int64_t> ms;
  std::uint64_t rounded = 0;  // how many had a fraction of a ms
};

// Raises ValueError naming the first value that fits no rule (its index and value), TypeError
// for a value that is not a number, as IntervalArray does for the array's shape and type. An
// int64 array in ms is used as it is, without a copy.
[[nodiscard]] MsValues MsArray(py::handle values, ValueUnit unit);

// Whole numbers (sample indices, say) of a sequence or array, by the same rule in ms; a fraction
// fits no rule here. Messages name the list `name`.
[[nodiscard]] py::array_t<std::int64_t> WholeArray(py::handle values, const char* name);

// The unit argument of the value entry points: None or "ms" for ms, "s" for seconds.
[[nodiscard]] ValueUnit ValueUnitOf(const std::optional<std::string>& unit);

// Calls visit(std::optional<uint32_t>) for every value in order; needs no GIL.
template <typename Visit>
void VisitIntervals(const RawValues& raw, Visit&& visit) {
  VisitValues(raw, [&](auto value) { visit(IntervalFrom(value)); });
}

}  // namespace kep::python
