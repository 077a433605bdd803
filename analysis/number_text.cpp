#include "analysis/number_text.h"

#include <fmt/format.h>

#include <iterator>

namespace kep::analysis {

void AppendReal(std::string& out, double value) {
  const std::size_t start = out.size();
  fmt::format_to(std::back_inserter(out), "{}", value);
  if (out.find_first_of(".e", start) == std::string::npos) {
    out += ".0";
  }
}

}  // namespace kep::analysis
