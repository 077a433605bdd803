#pragma once

#include <cstdio>

#include "cli/command_line.h"

namespace kep::cli {

// Analyses every input of the options and prints its report to `out`, errors and notes to `err`.
// Returns the exit status: kExitBadInput if any input failed or the output could not be written.
[[nodiscard]] int Run(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace kep::cli
