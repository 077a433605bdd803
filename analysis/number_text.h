#pragma once

#include <cstdint>
#include <string>

namespace kep::analysis {

// Appends a real number as every text output writes it (JSON, the table, the trace and the
// sliding rows): the fewest significant digits that read back as the same double (fmt's
// shortest form), and ".0" after a whole number so that a real reads as a real ("-3.0", "1e+16",
// "0.1"). The value is finite: the writers leave out a value that does not exist.
void AppendReal(std::string& out, double value);

// Appends a time in whole ms as seconds, exact at any magnitude: the ms as up to three decimals,
// ".0" for whole seconds ("0.8", "1.61", "16.0", "4611686018427387.61"). Where a double holds
// the time exactly this is the text AppendReal writes for ms / 1000.
void AppendSeconds(std::string& out, std::uint64_t ms);
void AppendSeconds(std::string& out, std::int64_t ms);

}  // namespace kep::analysis
