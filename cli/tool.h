#pragma once

#include <cstdio>

#include "command_line.h"

namespace kep_cli {

// Analyses every input of the options and prints its report to `out`, errors and notes to `err`.
// Returns the exit status: kExitBadInput if any input failed or the output could not be written.
[[nodiscard]] int Run(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace kep_cli
