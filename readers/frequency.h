#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kep::readers {

// A positive frequency in Hz as written in decimal: mantissa / 10^decimals, kept exact so that
// converting times to ms rounds exactly as the decimal value says.
struct Frequency {
  std::uint64_t mantissa = 0;
  int decimals = 0;
  std::string text;  // as written
};

enum class FrequencyProblem { kNotPositiveNumber, kTooPrecise };

struct ParsedFrequency {
  std::optional<Frequency> frequency;
  FrequencyProblem problem = FrequencyProblem::kNotPositiveNumber;  // when there is none
};

// Accepts digits with an optional fraction (`360`, `128.5`, `360.`, `.5`) whose value is above 0.
// kTooPrecise: a positive number beyond the exact conversion below (more than 6 digits after the
// point once trailing zeros are dropped, or more than 2^31 without the point).
[[nodiscard]] ParsedFrequency ParseFrequency(std::string_view text);

// The frequency in Hz, mantissa / 10^decimals rounded once: 10^decimals is exact (at most 10^6),
// and the quotient is IEEE division's, so the same bits everywhere.
[[nodiscard]] double FrequencyHz(const Frequency& frequency);

// Converts tick counts at a frequency to whole ms, ticks * 1000 / F rounded to the nearest ms,
// halves up (towards +infinity), exactly.
class TicksToMs {
 public:
  explicit TicksToMs(const Frequency& frequency);

  // False when the result does not fit in 64 bits.
  bool Convert(std::int64_t ticks, std::int64_t& ms) const;

 private:
  std::int64_t m_numerator = 1;    // ms = ticks * m_numerator / m_denominator, in lowest terms
  std::int64_t m_denominator = 1;  // both at most 2^31, so the remainder steps below fit
};

}  // namespace kep::readers
