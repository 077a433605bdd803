#pragma once

#include <string>

namespace kep::analysis {

// Appends the shortest text that reads back as the same finite double, as std::to_chars(value)
// writes it: the fewest significant digits, in fixed or scientific notation, whichever is shorter
// (fixed on a tie).
void AppendShortest(std::string& out, double value);

// The same built on printf and strtod alone, for a standard library without a floating-point
// std::to_chars (Emscripten's); AppendShortest uses it there.
void AppendShortestByPrintf(std::string& out, double value);

}  // namespace kep::analysis
