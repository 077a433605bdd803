#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <optional>

#include "analysis/analysis.h"
#include "analysis/recording.h"
#include "readers/frequency.h"
#include "readers/input_reader.h"
#include "readers/wfdb_reader.h"

namespace kep::cli {

using kep::readers::ColumnChoice;
using kep::readers::Comma;
using kep::readers::ReadOptions;
using kep::readers::Unit;

// --plot's name for standard output: the figure goes there instead of the report.
constexpr const char* kFigureToOutput = "-";

// --table's name for standard output.
constexpr const char* kTableToOutput = "-";

// Exit statuses, as documented in --help.
constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;  // unreadable or malformed input, or output that failed
constexpr int kExitUsage = 2;     // the command line itself is wrong

struct Options {
  std::vector<std::string> files;  // none: the demonstration set; "-" is standard input
  analysis::Settings settings;
  analysis::OpenOptions open;  // how each input is read
  bool json = false;
  bool trace = false;
  std::string plot;   // SVG figure to write, empty for none
  std::string table;  // CSV table of every input instead of the reports, empty for none
  std::vector<std::string> annotators{"atr"};  // which file of a WFDB database's record
  std::size_t jobs = 1;                        // inputs analysed at once
  bool progress = false;                       // the bar also when not on a terminal
  bool quiet = false;                          // no notes, only errors
  // --sliding: the live monitor's figures over a window of this many ms, a CSV row per value (or
  // per --every); 0 for none.
  std::int64_t slidingMs = 0;
  std::uint64_t everyMs = 0;
};

// Either options to run with, or text to print and a status to exit with (help, version, or a
// one-line usage error for standard error).
struct CommandLine {
  bool run = false;
  Options options;
  int exitStatus = kExitOk;
  std::string out;
  std::string err;
};

[[nodiscard]] CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace kep::cli
