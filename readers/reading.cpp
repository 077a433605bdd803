/*
 * Hands out stored readings in order and converts a reading's milliseconds to numbers. Value
 * yields a sign and a magnitude; of the two conversions to a signed 64-bit integer, one clamps
 * what does not fit and the other returns nothing.
 */
#include "readers/reading.h"

#include <string_view>
#include <utility>

namespace kep::readers {

bool ReadingList::Next(Reading& reading) {
  if (m_next == m_readings.size()) {
    return false;
  }
  reading = m_readings[m_next++];
  return true;
}

MsValue Reading::Value() const {
  MsValue value;
  if (rri) {
    value.magnitude = *rri;
    return value;
  }
  std::string_view digits = ms;
  if (!digits.empty() && digits.front() == '-') {
    value.negative = true;
    digits.remove_prefix(1);
  }
  for (const char digit : digits) {
    const auto next = static_cast<std::uint64_t>(digit - '0');
    // Tested before multiplying, because the product could wrap round. A number too large stays at
    // UINT64_MAX, which Exact refuses.
    if (value.magnitude > (UINT64_MAX - next) / 10) {
      value.magnitude = UINT64_MAX;
      break;
    }
    value.magnitude = value.magnitude * 10 + next;
  }
  return value;
}

std::int64_t MsValue::Clamped() const {
  constexpr auto kMax = static_cast<std::uint64_t>(INT64_MAX);
  if (negative) {
    return magnitude > kMax ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }
  return magnitude > kMax ? INT64_MAX : static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> MsValue::Exact() const {
  constexpr auto kMax = static_cast<std::uint64_t>(INT64_MAX);
  if (magnitude == UINT64_MAX || magnitude > kMax + (negative ? 1 : 0)) {
    return std::nullopt;
  }
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

void SetMilliseconds(Reading& reading, MillisecondsText ms) {
  // Has to run before the move below, which may leave ms empty.
  reading.rri = ToInterval(ms);
  reading.ms = std::move(ms);
}

}  // namespace kep::readers
