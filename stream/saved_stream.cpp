/*
 * Formats a sample with integer arithmetic only, so its three decimals are exact.
 */
#include "stream/saved_stream.h"

namespace kep::stream {

void AppendSavedStreamRow(std::int64_t timeNs, std::int32_t microvolts, std::string& text) {
  text += std::to_string(timeNs);
  // The sign is written separately because the whole part of -98 µV is 0, which would lose it.
  text += microvolts < 0 ? ",-" : ",";
  // The magnitude as a wider value: -2^31 has no int32 negation.
  const std::int64_t magnitude =
      microvolts < 0 ? -static_cast<std::int64_t>(microvolts) : microvolts;
  text += std::to_string(magnitude / 1000);
  const auto fraction = static_cast<int>(magnitude % 1000);
  // Pads with zeros: 98 gives .098.
  const char digits[] = {'.', static_cast<char>('0' + fraction / 100),
                         static_cast<char>('0' + fraction / 10 % 10),
                         static_cast<char>('0' + fraction % 10)};
  text.append(digits, sizeof digits);
  text += ",,\n";
}

}  // namespace kep::stream
