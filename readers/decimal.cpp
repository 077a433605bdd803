#include "decimal.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace kep_readers {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

// Adds one to a string of decimal digits in place.
void Increment(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

// Compares two digit strings without leading zeros by numeric value.
bool GreaterThan(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return a.size() > b.size();
  }
  return a > b;
}

}  // namespace

std::optional<Decimal> ParseDecimal(std::string_view text) {
  Decimal value;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    value.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  const std::string_view integer = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (!AllDigits(integer) || (point != std::string_view::npos && !AllDigits(fraction))) {
    return std::nullopt;
  }
  value.integerDigits = integer;
  value.fractionDigits = fraction;
  return value;
}

bool IsBelowTen(const Decimal& value) {
  return value.negative || WithoutLeadingZeros(value.integerDigits).size() == 1;
}

MillisecondsText RoundScaled(const Decimal& value, int shift) {
  // Move `shift` fraction digits (zero-padded) into the integer part; the next one decides.
  std::string fraction = value.fractionDigits;
  const auto moved = static_cast<std::size_t>(std::max(shift, 0));
  if (fraction.size() < moved + 1) {
    fraction.resize(moved + 1, '0');
  }
  std::string whole = value.integerDigits + fraction.substr(0, moved);
  if (fraction[moved] >= '5') {
    Increment(whole);
  }
  std::string result(WithoutLeadingZeros(whole));
  if (value.negative && result != "0") {
    result.insert(result.begin(), '-');
  }
  return result;
}

std::optional<std::uint32_t> ToInterval(const MillisecondsText& ms) {
  const std::string largest = std::to_string(std::numeric_limits<std::uint32_t>::max());
  if (!AllDigits(ms) || GreaterThan(WithoutLeadingZeros(ms), largest)) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(std::stoull(ms));
}

std::optional<int> ParseInt(std::string_view text) {
  const std::optional<Decimal> value = ParseDecimal(text);
  if (!value || text.find('.') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view digits = WithoutLeadingZeros(value->integerDigits);
  if (digits.size() > 10) {  // longer than any int
    return std::nullopt;
  }
  // The magnitude of the smallest int is one more than that of the largest.
  const long long largest = std::numeric_limits<int>::max();
  const long long magnitude = std::stoll(std::string(digits));
  if (magnitude > (value->negative ? largest + 1 : largest)) {
    return std::nullopt;
  }
  return static_cast<int>(value->negative ? -magnitude : magnitude);
}

}  // namespace kep_readers
