#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kep::readers {

// A number as written in an input file, kept as digits so that scaling and rounding are exact.
// The digits are views of the text it was parsed from, which must outlive it.
struct Decimal {
  bool negative = false;
  std::string_view integerDigits;   // one or more digits, leading zeros kept
  std::string_view fractionDigits;  // digits after the point, possibly none
};

// Accepts only [+-]?[0-9]+(P[0-9]+)? where P is `point` ('.' or a decimal comma): no exponent,
// hex, nan, inf, blanks or other suffixes, so that a typo is reported rather than read as some
// other value.
[[nodiscard]] std::optional<Decimal> ParseDecimal(std::string_view text, char point = '.');

// True for any value below 10, negative values included (used to recognise seconds).
[[nodiscard]] bool IsBelowTen(const Decimal& value);

// A whole number of milliseconds of any size, as decimal text without leading zeros ("0", "812",
// "-4", "99999999999999999999").
using MillisecondsText = std::string;

// value * 10^shift rounded to the nearest integer, halves away from zero. Works on the digits, so
// 0.8125 with shift 3 gives exactly 813, which binary floating point would not guarantee.
[[nodiscard]] MillisecondsText RoundScaled(const Decimal& value, int shift);

// True when value * 10^shift is not a whole number, so that RoundScaled rounds it: a digit other
// than 0 lies beyond the first `shift` fraction digits.
[[nodiscard]] bool RoundsAway(const Decimal& value, int shift);

// The value as the unsigned 32-bit interval the engine takes, or nothing if it is negative or does
// not fit: such a value is implausible and must never be wrapped into range.
[[nodiscard]] std::optional<std::uint32_t> ToInterval(const MillisecondsText& ms);

// The common case of a value written as digits alone, one value a line: into ms and interval what
// RoundScaled(*ParseDecimal(text), 0) and ToInterval give, without forming either on the way
// (ms keeps its storage); false, changing nothing, for any other text.
[[nodiscard]] bool WholeMilliseconds(std::string_view text, MillisecondsText& ms,
                                     std::optional<std::uint32_t>& interval);

// A number written as ParseDecimal accepts it (no exponent, nan or inf), as the nearest double;
// none for other text. Independent of the C locale, which may make a comma the point.
[[nodiscard]] std::optional<double> ParseReal(std::string_view text);

// A whole number in the int range, written as [+-]?[0-9]+ (no octal, hex or trailing text).
[[nodiscard]] std::optional<int> ParseInt(std::string_view text);

}  // namespace kep::readers
