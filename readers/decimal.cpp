/*
 * Parses and rounds decimal numbers as digit strings, so that values are rounded exactly as
 * written, without binary floating point. ParseDecimal splits a text into sign and digits,
 * RoundScaled turns that into whole milliseconds as text, and ToInterval makes a 32-bit number of
 * it where it fits. WholeMilliseconds is the short way for text of digits alone. ParseReal and
 * ParseInt accept only what ParseDecimal accepts.
 */
#include "readers/decimal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "readers/text.h"

namespace kep::readers {
namespace {

std::string_view WithoutLeadingZeros(std::string_view digits) {
  // The result is never empty: "007" gives "7", and "000" gives "0".
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

// Adds one to a string of decimal digits in place.
void Increment(std::string& digits) {
  // Carries from the right: "199" becomes "200". If all digits were nines the loop runs out, and
  // "999", by then "000", gets its leading 1 below.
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
  // More digits mean a larger number, and at equal length the order of the characters is that of
  // the values. Comparing text alone would put "9" above "10".
  if (a.size() != b.size()) {
    return a.size() > b.size();
  }
  return a > b;
}

}  // namespace

std::optional<Decimal> ParseDecimal(std::string_view text, char point) {
  Decimal value;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    value.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // With ',' as point, "-0,85" gives negative, "0" and "85". A second point stays in the fraction
  // and fails the digit test, as does a second sign in the integer part.
  const std::size_t at = text.find(point);
  const std::string_view integer = text.substr(0, at);
  const std::string_view fraction =
      at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
  if (!AllDigits(integer) || (at != std::string_view::npos && !AllDigits(fraction))) {
    return std::nullopt;
  }
  value.integerDigits = integer;
  value.fractionDigits = fraction;
  return value;
}

bool IsBelowTen(const Decimal& value) {
  // Judged by the integer part: "09.99" is below ten, "10" is not, and a negative value always is.
  return value.negative || WithoutLeadingZeros(value.integerDigits).size() == 1;
}

// Multiplies by ten to the power of shift and rounds halves away from zero. "0.8125" with shift 3
// gives "0812" and a deciding 5, hence "813"; "-812.5" with shift 0 gives "-813". A negative shift
// counts as 0, and a result of zero carries no minus, so "-0.4" gives "0".
MillisecondsText RoundScaled(const Decimal& value, int shift) {
  if (shift <= 0 && value.fractionDigits.empty()) {  // the common case of whole ms
    std::string result(WithoutLeadingZeros(value.integerDigits));
    if (value.negative && result != "0") {
      result.insert(result.begin(), '-');
    }
    return result;
  }
  // Move `shift` fraction digits (zero-padded) into the integer part; the next one decides.
  std::string fraction(value.fractionDigits);
  const auto moved = static_cast<std::size_t>(std::max(shift, 0));
  if (fraction.size() < moved + 1) {
    // Pads to one digit more than is moved, so that fraction[moved] exists: for shift 3, "8"
    // becomes "8000", which gives 800 and a deciding 0.
    fraction.resize(moved + 1, '0');
  }
  std::string whole = std::string(value.integerDigits) + fraction.substr(0, moved);
  if (fraction[moved] >= '5') {
    Increment(whole);
  }
  std::string result(WithoutLeadingZeros(whole));
  if (value.negative && result != "0") {
    result.insert(result.begin(), '-');
  }
  return result;
}

bool RoundsAway(const Decimal& value, int shift) {
  const auto kept = static_cast<std::size_t>(std::max(shift, 0));
  const std::string_view fraction = value.fractionDigits;
  // True if RoundScaled with the same shift drops a digit other than 0: with shift 3, "0.8125"
  // does and "0.8120" does not.
  return fraction.size() > kept && fraction.find_first_not_of('0', kept) != std::string_view::npos;
}

std::optional<std::uint32_t> ToInterval(const MillisecondsText& ms) {
  constexpr std::string_view kLargest = "4294967295";
  const std::string_view digits = WithoutLeadingZeros(ms);
  // Rejects a minus sign and anything above 32 bits. The limit is checked on the text, so at most
  // ten digits reach the loop and its 64-bit sum cannot overflow.
  if (!AllDigits(ms) || GreaterThan(digits, kLargest)) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char digit : digits) {
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  return static_cast<std::uint32_t>(value);
}

bool WholeMilliseconds(std::string_view text, MillisecondsText& ms,
                       std::optional<std::uint32_t>& interval) {
  // On false, ms and interval are left as they were. True says only that the text was digits: for
  // a number too large for 32 bits, ms is set and interval is empty.
  if (!AllDigits(text)) {
    return false;
  }
  const std::string_view digits = WithoutLeadingZeros(text);
  ms.assign(digits.data(), digits.size());
  constexpr std::size_t kDigitsThatFit = 9;  // any 9 digits fit in 32 bits
  if (digits.size() > kDigitsThatFit) {
    interval = ToInterval(ms);
    return true;
  }
  std::uint32_t value = 0;
  for (const char digit : digits) {
    value = value * 10 + static_cast<std::uint32_t>(digit - '0');
  }
  interval = value;
  return true;
}

std::optional<double> ParseReal(std::string_view text) {
  // The stream below would also take leading blanks, exponents or just the front of a text such as
  // "12abc"; this check rules them out first.
  if (!ParseDecimal(text)) {
    return std::nullopt;
  }
  std::istringstream in{std::string(text)};
  // The classic locale keeps '.' as the point whatever global locale the host program has set.
  in.imbue(std::locale::classic());
  double value = 0;
  in >> value;
  if (in.fail() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> ParseInt(std::string_view text) {
  const std::optional<Decimal> value = ParseDecimal(text);
  // ParseDecimal would let "5.0" through; a point is refused here even when its fraction is zero.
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
  // The sign is applied in long long, where 2147483648 can be held and negated before it is
  // narrowed to the smallest int.
  return static_cast<int>(value->negative ? -magnitude : magnitude);
}

}  // namespace kep::readers
