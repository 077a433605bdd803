#include "readers/frequency.h"

#include <numeric>

#include "readers/text.h"

namespace kep::readers {
namespace {

// Both terms of the conversion stay at or below this, so 2 * r * numerator + denominator fits in
// 64 bits for any remainder r below the denominator.
constexpr std::uint64_t kTermLimit = std::uint64_t{1} << 31;
constexpr int kMaxDecimals = 6;  // 1000 * 10^6 is below kTermLimit

}  // namespace

ParsedFrequency ParseFrequency(std::string_view text) {
  ParsedFrequency parsed;
  const std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  const auto digitsOrNothing = [](std::string_view part) {
    return part.empty() || AllDigits(part);
  };
  if (whole.size() + fraction.size() == 0 || !digitsOrNothing(whole) ||
      !digitsOrNothing(fraction)) {
    return parsed;
  }
  while (!fraction.empty() && fraction.back() == '0') {
    fraction.remove_suffix(1);
  }
  while (!whole.empty() && whole.front() == '0') {
    whole.remove_prefix(1);
  }
  std::uint64_t mantissa = 0;
  bool tooLarge = false;
  for (const std::string_view part : {whole, fraction}) {
    for (const char c : part) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      tooLarge = tooLarge || mantissa > kTermLimit;
      if (tooLarge) {
        break;
      }
    }
  }
  if (!tooLarge && mantissa == 0) {
    return parsed;
  }
  if (tooLarge || fraction.size() > static_cast<std::size_t>(kMaxDecimals)) {
    parsed.problem = FrequencyProblem::kTooPrecise;
    return parsed;
  }
  parsed.frequency = Frequency{mantissa, static_cast<int>(fraction.size()), std::string(text)};
  return parsed;
}

double FrequencyHz(const Frequency& frequency) {
  double scale = 1;
  for (int i = 0; i < frequency.decimals; ++i) {
    scale *= 10;
  }
  return static_cast<double>(frequency.mantissa) / scale;
}

TicksToMs::TicksToMs(const Frequency& frequency) {
  std::int64_t scale = 1000;
  for (int i = 0; i < frequency.decimals; ++i) {
    scale *= 10;
  }
  const auto mantissa = static_cast<std::int64_t>(frequency.mantissa);
  const std::int64_t common = std::gcd(scale, mantissa);
  m_numerator = scale / common;
  m_denominator = mantissa / common;
}

bool TicksToMs::Convert(std::int64_t ticks, std::int64_t& ms) const {
  // ticks = q * d + r with 0 <= r < d; then ticks * n / d = q * n + r * n / d, and only the
  // second term needs rounding: floor((2 r n + d) / (2 d)) rounds it half up.
  std::int64_t quotient = ticks / m_denominator;
  std::int64_t remainder = ticks % m_denominator;
  if (remainder < 0) {
    remainder += m_denominator;
    --quotient;
  }
  const auto n = static_cast<std::uint64_t>(m_numerator);
  const auto d = static_cast<std::uint64_t>(m_denominator);
  const auto rounded =
      static_cast<std::int64_t>((2 * static_cast<std::uint64_t>(remainder) * n + d) / (2 * d));
  std::int64_t whole = 0;
  return !__builtin_mul_overflow(quotient, m_numerator, &whole) &&
         !__builtin_add_overflow(whole, rounded, &ms);
}

}  // namespace kep::readers
