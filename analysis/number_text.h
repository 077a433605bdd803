#pragma once

#include <string>

namespace kep::analysis {

// Appends a real number as every text output writes it (JSON, the table, the trace and the
// sliding rows): the fewest significant digits that read back as the same double (fmt's
// shortest form), and ".0" after a whole number so that a real reads as a real ("-3.0", "1e+16",
// "0.1"). The value is finite: the writers leave out a value that does not exist.
void AppendReal(std::string& out, double value);

}  // namespace kep::analysis
