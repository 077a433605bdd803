#include "analysis/shortest_double.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace kep::analysis {

void AppendShortestByPrintf(std::string& out, double value) {
  char text[400];  // the exact digits of the largest double, in fixed notation
  // The fewest significant digits that read back as the value; 17 always do.
  int digits = 1;
  for (; digits < 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
    if (std::strtod(text, nullptr) == value) {
      break;
    }
  }
  std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
  // text is [-]d[.ddd]e[+-]xx: split it into sign, digits and exponent.
  std::string mantissa;
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) {
    ++p;
  }
  for (; *p != 'e'; ++p) {
    if (*p != '.') {
      mantissa += *p;
    }
  }
  const int exponent = std::atoi(p + 1);
  std::string fixed;
  const int count = static_cast<int>(mantissa.size());
  if (exponent >= count - 1) {
    // A whole number: fixed notation writes its exact digits (as many as the shortest form's
    // digits and zeros, so the choice of notation is the same).
    std::snprintf(text, sizeof text, "%.0f", negative ? -value : value);
    fixed = text;
  } else if (exponent >= 0) {
    fixed = mantissa.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
            mantissa.substr(static_cast<std::size_t>(exponent) + 1);
  } else {
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
  }
  std::string scientific = mantissa.substr(0, 1);
  if (count > 1) {
    scientific += "." + mantissa.substr(1);
  }
  char exponentText[16];
  std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+',
                exponent < 0 ? -exponent : exponent);
  scientific += exponentText;
  if (negative) {
    out += '-';
  }
  out += fixed.size() <= scientific.size() ? fixed : scientific;
}

void AppendShortest(std::string& out, double value) {
#if defined(__cpp_lib_to_chars) || defined(__GLIBCXX__)
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
#else
  AppendShortestByPrintf(out, value);
#endif
}

}  // namespace kep::analysis
