#include "analysis/number_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace kep::analysis {

void AppendReal(std::string& out, double value) {
  const std::size_t start = out.size();
  fmt::format_to(std::back_inserter(out), "{}", value);
  if (out.find_first_of(".e", start) == std::string::npos) {
    out += ".0";
  }
}

void AppendSeconds(std::string& out, std::uint64_t ms) {
  out += std::to_string(ms / 1000);
  out += '.';
  std::string fraction = std::to_string(1000 + ms % 1000).substr(1);  // three digits
  fraction.erase(std::max<std::size_t>(1, fraction.find_last_not_of('0') + 1));
  out += fraction;
}

void AppendSeconds(std::string& out, std::int64_t ms) {
  if (ms < 0) {
    out += '-';
    // Through the magnitude as unsigned, so that the most negative value has one too.
    AppendSeconds(out, 0 - static_cast<std::uint64_t>(ms));
  } else {
    AppendSeconds(out, static_cast<std::uint64_t>(ms));
  }
}

}  // namespace kep::analysis
