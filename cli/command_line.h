#pragma once

#include <string>
#include <vector>

#include <optional>

#include "analysis/analysis.h"
#include "readers/frequency.h"
#include "readers/input_reader.h"
#include "readers/wfdb_reader.h"

namespace kep::cli {

using kep::readers::ColumnChoice;
using kep::readers::Comma;
using kep::readers::ReadOptions;
using kep::readers::Unit;

// Exit statuses, as documented in --help.
constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;  // unreadable or malformed input, or output that failed
constexpr int kExitUsage = 2;     // the command line itself is wrong

// Which reader reads the inputs; kAuto recognises each input's format by its name and content.
enum class InputFormat { kAuto, kList, kTable, kWfdb, kHrm };

// How recordings other than lists and tables are read.
struct RecordingOptions {
  InputFormat format = InputFormat::kAuto;
  std::optional<kep::readers::Frequency> fs;  // overrides the WFDB record header's frequency
  kep::readers::BeatSelection beats = kep::readers::BeatSelection::kAll;
};

struct Options {
  std::vector<std::string> files;  // none: the demonstration set; "-" is standard input
  analysis::Settings settings;
  ReadOptions read;  // lists and tables
  RecordingOptions recording;
  bool json = false;
  bool trace = false;
  std::string plot;  // SVG figure to write, empty for none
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
